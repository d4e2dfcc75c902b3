#pragma once

#include <QIcon>
#include <QWidget>

class Database;
class DiaryEditor;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
struct Session;

// What the editor holds: the stored entry of the selected node, or a new entry not stored yet
// (or nothing).
enum class DiaryMode { Existing = 1, New = 2 };

// The diary tab of the main window ("我的日记"): the tree of the account's entries under
// "所有日记", the date, the title and the rich-text editor, with new, save, delete and search.
class DiaryTab final : public QWidget
{
    Q_OBJECT
public:
    DiaryTab(Database &db, const Session &session, QWidget *parent = nullptr);

    // Rebuilds the tree of the account's entries, newest first; no node is selected.
    void BuildDiaryTree();
    // When the editor's text was changed, asks whether to save it and saves on OK.
    void ConfirmSaveDiary();
    // Selects and loads the node of an entry; nothing happens for an entry not in the tree.
    void LocateDiaryEntry(qint64 noteId);
    // Stores the entry of the editor as its mode says; false when refused or failed.
    bool SaveDiaryEntry();

    DiaryMode diaryMode() const { return m_mode; }
    // The date picker shows the current date and time (the main window's first showing).
    void setDateToNow();

private:
    void createControls();
    void layOutControls();

    void currentNodeChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void leaveNode(QTreeWidgetItem *previous);
    void LoadDiaryEntry(QTreeWidgetItem *node);
    bool saveEntry(QTreeWidgetItem *node, bool selectNewNode);
    void setEntryOpen(bool open);
    void newEntry();
    void deleteEntry();
    void findEntry();

    bool isEntryNode(const QTreeWidgetItem *node) const;
    QTreeWidgetItem *makeNode(qint64 noteId, const QDate &date, const QString &title) const;

    Database &m_db;
    const Session &m_session;
    DiaryMode m_mode = DiaryMode::New;
    bool m_building = false;

    QTreeWidget *m_tree;
    QTreeWidgetItem *m_root = nullptr;
    QIcon m_entryIcon;
    QDateTimeEdit *m_date;
    QLineEdit *m_title;
    QPushButton *m_delete;
    QPushButton *m_find;
    QToolButton *m_new;
    QToolButton *m_save;
    DiaryEditor *m_editor;
};
