#pragma once

#include <QDialog>
#include <QVector>

class Database;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
struct Session;

// "月支出报警设置": the current account's twelve monthly spending thresholds.
class TForm_bjset final : public QDialog
{
    Q_OBJECT

public:
    TForm_bjset(Database &db, const Session &session, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    void layOutControls();
    void connectControls();

    void loadThresholds();
    void alignRows();
    void selectLine(int row);
    void onSaveClicked();

    Database &m_db;
    const Session &m_session;
    QListWidget *m_months = nullptr;     // LB1
    QListWidget *m_thresholds = nullptr; // LB2
    QLabel *m_editCaption = nullptr;     // Label1
    QLineEdit *m_edit = nullptr;         // NxNumberEdit1
    QLabel *m_hint = nullptr;            // lbl1
    QPushButton *m_save = nullptr;       // TeButton1
    QPushButton *m_close = nullptr;      // btn1
    QVector<int> m_lineMonths;           // the month each line stands for
};
