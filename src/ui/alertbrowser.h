#pragma once

#include <QDialog>

class Database;
class QPushButton;
class QTreeWidget;
struct Session;

// "超支报警浏览": the current account's alert log, one line per logged month; lines can be deleted.
class TForm_bj final : public QDialog
{
    Q_OBJECT

public:
    TForm_bj(Database &db, const Session &session, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum Column { IdColumn, DateColumn, ThresholdColumn, ExcessColumn };

    void createControls();
    void layOutControls();
    void fitColumns();
    void loadAlerts();
    void onDeleteClicked();

    Database &m_db;
    const Session &m_session;
    QTreeWidget *m_list = nullptr;   // lv1
    QPushButton *m_delete = nullptr; // btn_del
    QPushButton *m_close = nullptr;  // btn1
};
