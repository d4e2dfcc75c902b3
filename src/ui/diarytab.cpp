/*
 * Drives the diary tab: a tree whose one root holds a node per entry of the current account, and
 * beside it the date, title and DiaryEditor of the entry being written. Each node carries its
 * noteId, title and date in user roles, so saving, deleting and locating work from the node
 * without another query. m_mode tells whether the editor holds an existing entry opened from the
 * tree or a new one; currentNodeChanged saves or offers to save modified text before switching,
 * then loads the chosen entry. LocateDiaryEntry does nothing until BuildDiaryTree has created the
 * root.
 */
#include "ui/diarytab.h"

#include "core/clock.h"
#include "ledger/diary.h"
#include "ledger/session.h"
#include "ui/diaryeditor.h"
#include "ui/diarysearchwindow.h"
#include "ui/messages.h"
#include "ui/newnotewindow.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Roles on column 0 of each entry node, stored next to its display text.
constexpr int kNoteIdRole = Qt::UserRole;
constexpr int kTitleRole = Qt::UserRole + 1;
constexpr int kDateRole = Qt::UserRole + 2;

const QString kErrorCaption = QStringLiteral("错误信息");
const QString kInfoCaption = QStringLiteral("提示信息");
const QString kQuestionCaption = QStringLiteral("询问信息");

} // namespace

DiaryTab::DiaryTab(Database &db, const Session &session, QWidget *parent)
    : QWidget(parent), m_db(db), m_session(session), m_tree(new QTreeWidget(this)),
      m_date(new QDateTimeEdit(this)), m_title(new QLineEdit(this)),
      m_delete(new QPushButton(QStringLiteral("删除日记"), this)),
      m_find(new QPushButton(QStringLiteral("查找日记"), this)), m_new(new QToolButton(this)),
      m_save(new QToolButton(this)), m_editor(new DiaryEditor(this))
{
    setObjectName(QStringLiteral("rztbshtTabSheet5"));
    createControls();
    layOutControls();

    connect(m_tree, &QTreeWidget::currentItemChanged, this, &DiaryTab::currentNodeChanged);
    connect(m_new, &QToolButton::clicked, this, &DiaryTab::newEntry);
    connect(m_save, &QToolButton::clicked, this, &DiaryTab::SaveDiaryEntry);
    connect(m_delete, &QPushButton::clicked, this, &DiaryTab::deleteEntry);
    connect(m_find, &QPushButton::clicked, this, &DiaryTab::findEntry);

    // Nothing is open at start: the editor is read-only and title, date, save and delete are
    // disabled until a node is chosen or a new entry is started.
    setEntryOpen(false);
    m_delete->setEnabled(false);
}

void DiaryTab::createControls()
{
    m_tree->setObjectName(QStringLiteral("tv1"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setUniformRowHeights(true); // 10,000 entries lay out at once
    m_tree->setFixedWidth(265);
    m_entryIcon = style()->standardIcon(QStyle::SP_FileIcon);
    m_entryIcon.addPixmap(style()->standardPixmap(QStyle::SP_FileDialogContentsView), QIcon::Selected);

    m_date->setObjectName(QStringLiteral("dtp2"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    m_date->setToolTip(QStringLiteral("选择日记的日期"));
    m_title->setObjectName(QStringLiteral("sEdit1"));
    m_title->setToolTip(QStringLiteral("在此输入日记标题"));
    m_title->setMaxLength(kDiaryTitleMaxLength);
    m_delete->setObjectName(QStringLiteral("btn1"));
    m_delete->setToolTip(QStringLiteral("删除选中的日记"));
    m_find->setObjectName(QStringLiteral("btn4"));
    m_find->setToolTip(QStringLiteral("查找日记"));

    m_new->setObjectName(QStringLiteral("btn_new"));
    m_new->setText(QStringLiteral("新建"));
    m_new->setToolTip(QStringLiteral("新建一篇日记"));
    m_save->setObjectName(QStringLiteral("btn_save"));
    m_save->setText(QStringLiteral("保存"));
    m_save->setToolTip(QStringLiteral("保存当前日记"));
    QToolBar *bar = m_editor->toolbar();
    // value(0) gives null on an empty toolbar, and inserting before a null action appends; either
    // way new comes before save.
    QAction *first = bar->actions().value(0);
    bar->insertWidget(first, m_new);
    bar->insertWidget(first, m_save);
}

void DiaryTab::layOutControls()
{
    auto *top = new QHBoxLayout;
    auto *dateLabel = new QLabel(QStringLiteral("日期"), this);
    dateLabel->setObjectName(QStringLiteral("sLabel1"));
    auto *titleLabel = new QLabel(QStringLiteral("日记标题"), this);
    titleLabel->setObjectName(QStringLiteral("sLabel2"));
    top->addWidget(dateLabel);
    top->addWidget(m_date);
    top->addWidget(titleLabel);
    top->addWidget(m_title, 1);
    top->addWidget(m_delete);
    top->addWidget(m_find);

    auto *right = new QVBoxLayout;
    right->addLayout(top);
    right->addWidget(m_editor, 1);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(m_tree);
    row->addLayout(right, 1);
}

bool DiaryTab::isEntryNode(const QTreeWidgetItem *node) const
{
    // Only direct children of the root are entries; the root itself and a null current item are
    // not.
    return node && node != m_root && node->parent() == m_root;
}

QTreeWidgetItem *DiaryTab::makeNode(qint64 noteId, const QDate &date, const QString &title) const
{
    auto *node = new QTreeWidgetItem({diaryNodeText(date, title)});
    node->setData(0, kNoteIdRole, noteId);
    node->setData(0, kTitleRole, title);
    node->setData(0, kDateRole, date);
    node->setIcon(0, m_entryIcon);
    return node;
}

void DiaryTab::BuildDiaryTree()
{
    // m_building makes currentNodeChanged ignore the signals raised by clear and setCurrentItem
    // here, so no save prompt or load runs mid-build and the editor is not cleared.
    m_building = true;
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    m_root = new QTreeWidgetItem(m_tree, {QStringLiteral("所有日记")});
    m_root->setIcon(0, style()->standardIcon(QStyle::SP_DirHomeIcon));
    QList<QTreeWidgetItem *> nodes;
    // Nodes made before a failure inside guarded are still added below.
    guarded([&] {
        for (const DiaryHeading &h : diaryHeadings(m_db, m_session.CurrentUserId))
            nodes.append(makeNode(h.noteId, h.date, h.title));
    });
    m_root->addChildren(nodes); // at once: one by one costs a view update each
    m_root->setExpanded(true);
    m_tree->setCurrentItem(nullptr);
    m_tree->setUpdatesEnabled(true);
    m_building = false;
}

void DiaryTab::setEntryOpen(bool open)
{
    m_editor->setEditable(open);
    m_title->setEnabled(open);
    m_date->setEnabled(open);
    m_save->setEnabled(open);
}

void DiaryTab::currentNodeChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (m_building)
        return;
    // The previous entry is saved before the editor is cleared; clearing first would lose the
    // modified text.
    leaveNode(previous);
    setEntryOpen(false);
    m_delete->setEnabled(false);
    m_title->clear();
    m_editor->clear();
    // New is the default, so choosing the root or nothing leaves an empty read-only editor that
    // counts as a new entry.
    m_mode = DiaryMode::New;
    if (!isEntryNode(current))
        return;
    // load leaves the modified mark cleared, so merely opening an entry never triggers a save on
    // leaving it.
    LoadDiaryEntry(current);
    m_mode = DiaryMode::Existing;
    m_delete->setEnabled(true);
    setEntryOpen(true);
}

// A changed entry is saved before another node is shown: an existing one without a question.
// A new entry is offered for saving first (it would otherwise be lost without a word).
void DiaryTab::leaveNode(QTreeWidgetItem *previous)
{
    if (!m_editor->isModified())
        return;
    if (m_mode == DiaryMode::New) {
        if (SystemMessageBox(QStringLiteral("日记已经被修改,是否保存?"), kQuestionCaption,
                             SystemIcon::Question, true) == 1)
            saveEntry(nullptr, false);
        return;
    }
    // An existing entry goes to its own node, with no question and without moving the selection.
    if (isEntryNode(previous))
        saveEntry(previous, false);
}

void DiaryTab::LoadDiaryEntry(QTreeWidgetItem *node)
{
    std::optional<DiaryEntry> entry;
    if (!guarded([&] {
            entry = loadDiaryEntry(m_db, m_session.CurrentUserId, node->data(0, kNoteIdRole).toLongLong());
        }) ||
        !entry)
        return;
    m_date->setDate(entry->date.date()); // the picker keeps its own time of day
    m_title->setText(entry->title);
    m_editor->load(entry->content);
}

bool DiaryTab::SaveDiaryEntry()
{
    // Works on the current node: in New mode, or when the current item is the root or nothing, a
    // new entry is created and selected.
    return saveEntry(m_tree->currentItem(), true);
}

bool DiaryTab::saveEntry(QTreeWidgetItem *node, bool selectNewNode)
{
    // Checked first, so an empty title leaves the modified mark set and nothing is stored.
    if (m_title->text().trimmed().isEmpty()) {
        SystemMessageBox(QStringLiteral("日记标题不能为空!"), kErrorCaption, SystemIcon::Error);
        m_title->setFocus();
        return false;
    }
    // The mark is cleared before the date check: a save refused for its date leaves the text
    // unmarked.
    m_editor->setModified(false);
    // Only an Existing entry with a real entry node updates in place; anything else is stored as a
    // new entry with noteId 0.
    const bool existing = m_mode == DiaryMode::Existing && isEntryNode(node);
    DiaryEntry entry;
    entry.noteId = existing ? node->data(0, kNoteIdRole).toLongLong() : 0;
    entry.userId = m_session.CurrentUserId;
    entry.title = m_title->text();
    entry.date = m_date->dateTime();
    entry.content = m_editor->toRtf();
    DiarySaveResult result;
    if (!guarded([&] { result = saveDiaryEntry(m_db, entry); }))
        return false;

    const QString day = entry.date.toString(QStringLiteral("yyyy-MM-dd"));
    switch (result.error) {
    case DiarySaveError::None:
        break;
    case DiarySaveError::DayTaken:
        if (existing) {
            SystemMessageBox(day + QStringLiteral(" 的日记已经写过了!"), kInfoCaption,
                             SystemIcon::Information);
            // An existing entry moved onto a taken day gets its stored date back in the picker; a
            // new entry keeps the chosen date for the user to change.
            m_date->setDate(node->data(0, kDateRole).toDate());
        } else {
            SystemMessageBox(
                day + QStringLiteral(" 的日记已经写过了!\r\r可以修改这天的日记\r\r新建日记请选择新的日期!"),
                kInfoCaption, SystemIcon::Information);
        }
        return false;
    case DiarySaveError::EmptyTitle:
    case DiarySaveError::TitleTooLong:
        SystemMessageBox(QStringLiteral("日记标题不能为空!"), kErrorCaption, SystemIcon::Error);
        return false;
    case DiarySaveError::Missing:
        SystemMessageBox(QStringLiteral("这篇日记已被删除。"), kErrorCaption, SystemIcon::Error);
        return false;
    }

    if (existing) {
        // The node keeps its place even when the date changed; the next build sorts it.
        node->setText(0, diaryNodeText(entry.date.date(), entry.title));
        node->setData(0, kTitleRole, entry.title);
        node->setData(0, kDateRole, entry.date.date());
        return true;
    }
    // The new node goes at the end of the root. With selectNewNode, selecting it runs
    // currentNodeChanged: the mark is already cleared, so leaveNode does nothing, and the entry is
    // reloaded and opened as Existing.
    QTreeWidgetItem *added = makeNode(result.noteId, entry.date.date(), entry.title);
    m_root->addChild(added);
    if (selectNewNode)
        m_tree->setCurrentItem(added);
    return true;
}

void DiaryTab::ConfirmSaveDiary()
{
    if (!m_editor->isModified())
        return;
    // Only an answer of 1 saves; any other answer leaves the text unsaved.
    if (SystemMessageBox(QStringLiteral("日记已经被修改,是否保存?"), kQuestionCaption, SystemIcon::Question,
                         true) == 1)
        SaveDiaryEntry();
}

void DiaryTab::newEntry()
{
    // A declined save does not stop the dialog; once it is accepted the editor is cleared and the
    // old text is gone.
    if (m_editor->isModified())
        ConfirmSaveDiary();
    TForm_newnote dialog(m_db, m_session, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The tree selection is left as it is, so the selected node can differ from the new text;
    // m_mode New makes a save add an entry instead of overwriting that node.
    m_editor->setEditable(true);
    m_title->setEnabled(true);
    m_title->setText(dialog.title());
    m_date->setEnabled(true);
    m_date->setDateTime(dialog.dateTime());
    m_save->setEnabled(true);
    // clear leaves the modified mark cleared, so an untouched new entry is never offered for
    // saving.
    m_editor->clear();
    m_editor->textEdit()->setFocus();
    m_mode = DiaryMode::New;
}

// Always asks, naming the entry that goes. While a new entry is being written the selected
// node is not what the editor shows: the new text stays in the editor.
void DiaryTab::deleteEntry()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    if (!isEntryNode(node))
        return;
    if (SystemMessageBox(QStringLiteral("确定要删除") + node->text(0) + QStringLiteral(" 的日记吗？"),
                         kQuestionCaption, SystemIcon::Question, true) != 1)
        return;
    const qint64 noteId = node->data(0, kNoteIdRole).toLongLong();
    if (!guarded([&] { deleteDiaryEntry(m_db, m_session.CurrentUserId, noteId); }))
        return;
    {
        // Blocking tree signals keeps currentNodeChanged from saving or loading while the node is
        // removed and the selection reset.
        const QSignalBlocker blocker(m_tree);
        delete node;
        m_tree->setCurrentItem(nullptr);
        m_tree->clearSelection();
    }
    // In Existing mode the editor showed the deleted entry; in New mode it holds unsaved new text,
    // which is kept.
    if (m_mode == DiaryMode::Existing) {
        m_editor->clear();
        m_title->clear();
    }
    m_mode = DiaryMode::New;
}

void DiaryTab::findEntry()
{
    TForm_find window(m_db, m_session, this);
    window.exec();
    // -1 means the window closed without a choice.
    if (window.FoundNoteID() != -1)
        LocateDiaryEntry(window.FoundNoteID());
}

void DiaryTab::LocateDiaryEntry(qint64 noteId)
{
    if (!m_root)
        return;
    // Linear scan of the root's children; a match is selected through currentNodeChanged, so
    // modified text is saved or offered first, and no match leaves the tree unchanged.
    for (int i = 0; i < m_root->childCount(); ++i) {
        QTreeWidgetItem *node = m_root->child(i);
        if (node->data(0, kNoteIdRole).toLongLong() == noteId) {
            m_tree->setCurrentItem(node);
            return;
        }
    }
}

void DiaryTab::setDateToNow()
{
    // Unlike the search dialog, this sets the time of day as well as the date from the clock.
    m_date->setDateTime(Clock::now());
}
