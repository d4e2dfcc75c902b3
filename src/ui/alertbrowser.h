#pragma once

#include <QDialog>

class QPushButton;
class QTreeWidget;

// "超支报警浏览": the current account's alert log, one line per logged month; lines can be deleted.
class TForm_bj final : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_bj(QWidget *parent = nullptr);

    using QDialog::open;
    // Creates the window, shows it modally and destroys it when it closes.
    static void open(QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum Column { IdColumn, DateColumn, ThresholdColumn, ExcessColumn };

    void createControls();
    void layOutControls();
    void FormShow();
    void btn_delClick();

    QTreeWidget *m_list = nullptr;   // lv1
    QPushButton *m_delete = nullptr; // btn_del
    QPushButton *m_close = nullptr;  // btn1
};
