#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The entry form "收入登记" / "支出登记": records one income or expense entry per save and
// stays open for the next one. The kind is Login().EntryKind at construction.
class TForm_Lr final : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_Lr(QWidget *parent = nullptr);

    // What the toolbar buttons do: sets EntryKind, creates the form with its caption,
    // shows it modally and destroys it.
    static void open(int kind, QWidget *parent);
    using QDialog::open;

public slots:
    // The date of now, the labels of the kind, the item list.
    void FormShow();
    // Fills Comb1 with the account's item names of the kind and Comb2 with their identifiers.
    void LoadItems();
    void Comb1Change(int index);
    void btn1Click();
    void btn_saveClick();
    void sButton1Click();

private:
    int m_kind;
    QDateEdit *m_TDTP1;
    QLabel *m_Label2;
    QLabel *m_Label3;
    QComboBox *m_Comb1;
    QComboBox *m_Comb2;
    QLineEdit *m_Te_Je;
    QPlainTextEdit *m_TeMemo1;
};
