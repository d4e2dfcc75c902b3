/*
 * Lists the current account's overspend alert log in a four-column report view and lets one line
 * be deleted. The constructor builds the controls and lays them out, sizing the columns before any
 * rows exist. Each showEvent reloads the rows from listAlerts and sizes the columns again, so the
 * list matches the database every time the window opens. Each row keeps its alert id in the user
 * role of its first column, and onDeleteClicked reads that id to call deleteAlert for the
 * session's current account.
 */
#include "ui/alertbrowser.h"

#include "ledger/alerts.h"
#include "ledger/session.h"
#include "ui/layoutrules.h"
#include "ui/messages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TForm_bj::TForm_bj(Database &db, const Session &session, QWidget *parent)
    : QDialog(parent), m_db(db), m_session(session)
{
    setObjectName(QStringLiteral("Form_bj"));
    setWindowTitle(QStringLiteral("超支报警浏览"));
    createControls();
    layOutControls();
    connect(m_delete, &QPushButton::clicked, this, &TForm_bj::onDeleteClicked);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_bj::createControls()
{
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lv1"));
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A report view with grid lines: every cell gets a thin right and bottom border.
    m_list->setStyleSheet(QStringLiteral(
        "QTreeView::item { border-right: 1px solid #d4d4d4; border-bottom: 1px solid #d4d4d4; }"));

    // The header order must match the Column enum, because alignment, sampling and fitColumns all
    // index columns by those values.
    m_list->setHeaderLabels({QStringLiteral("编号"), QStringLiteral("超支日期"), QStringLiteral("报警值"),
                             QStringLiteral("超支金额")});
    QTreeWidgetItem *header = m_list->headerItem();
    header->setTextAlignment(ThresholdColumn, Qt::AlignRight | Qt::AlignVCenter);
    header->setTextAlignment(ExcessColumn, Qt::AlignRight | Qt::AlignVCenter);
    // The last section is not stretched, so each column keeps the width fitColumns gives it and
    // the window width can be derived from their sum.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionsMovable(false);

    m_delete = new QPushButton(QStringLiteral("删除"), this);
    m_delete->setObjectName(QStringLiteral("btn_del"));
    m_delete->setToolTip(QStringLiteral("删除帐目"));
    m_delete->setAutoDefault(false);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setObjectName(QStringLiteral("btn1"));
    m_close->setAutoDefault(false);
}

void TForm_bj::layOutControls()
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_delete);
    buttons->addWidget(m_close);

    auto *root = new QVBoxLayout(this);
    root->addWidget(m_list);
    root->addLayout(buttons);
    fitColumns();
}

// Each column holds its widest possible value: a long alert number, a date with its time,
// the largest threshold and excess of one entry, or a wider one shown (an excess is a sum); the
// window is as wide as they need.
void TForm_bj::fitColumns()
{
    const QFont font = m_list->font();
    const QFontMetrics metrics(font);
    // samples is indexed by Column. Each list starts with a worst-case value, so an empty log
    // still gets usable widths, and every loaded row's text is then added to its column's list.
    QStringList samples[4] = {{withWidestDigits(QStringLiteral("99999"), metrics)},
                              {withWidestDigits(QStringLiteral("0000-00-00 00:00:00"), metrics)},
                              {widestPlainAmount(metrics)},
                              {widestPlainAmount(metrics)}};
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        for (int column = IdColumn; column <= ExcessColumn; ++column)
            samples[column] << withWidestDigits(m_list->topLevelItem(i)->text(column), metrics);
    }
    const int designWidths[4] = {50, 120, 80, 80};
    // The total starts with the list's frame and scroll-bar allowance, and each column's width
    // returned by fitColumn is added to it.
    int width = frameAndScrollBarWidth(m_list);
    for (int column = IdColumn; column <= ExcessColumn; ++column)
        width += fitColumn(m_list, column, font, samples[column], designWidths[column]);
    const QMargins margins = layout()->contentsMargins();
    // The height is fixed at 300 and the width is at least 380. For example, columns totalling 340
    // with margins of 9 and 9 give 358, so 380 is used.
    setFixedSize(qMax(380, width + margins.left() + margins.right()), 300);
}

void TForm_bj::showEvent(QShowEvent *event)
{
    // The base handler runs first and the rows are read afterwards, on every showing and not only
    // the first.
    QDialog::showEvent(event);
    loadAlerts();
}

void TForm_bj::loadAlerts()
{
    // Filled with updates off so the list paints once.
    m_list->setUpdatesEnabled(false);
    // The list is cleared first so that reopening the window does not add a second copy of the
    // rows.
    m_list->clear();
    guarded([this] {
        for (const AlertLogRow &row : listAlerts(m_db, m_session.CurrentUserId)) {
            auto *item = new QTreeWidgetItem(
                m_list, {QString::number(row.id), row.rq, row.ysz.toPlainText(), row.czz.toPlainText()});
            // The numeric id is kept as data, so deletion does not parse the displayed text.
            item->setData(IdColumn, Qt::UserRole, row.id);
            item->setTextAlignment(ThresholdColumn, Qt::AlignRight | Qt::AlignVCenter);
            item->setTextAlignment(ExcessColumn, Qt::AlignRight | Qt::AlignVCenter);
        }
    });
    // The columns are refitted after loading, so the widest actual number, date or amount also
    // counts toward the width.
    fitColumns();
    m_list->setUpdatesEnabled(true);
}

void TForm_bj::onDeleteClicked()
{
    QTreeWidgetItem *item = m_list->currentItem();
    // A row must be both current and selected; a current item can exist with nothing selected.
    if (!item || !item->isSelected())
        return;
    // The question quotes the row's threshold text, not its number or date.
    const QString question =
        QStringLiteral("\r\r真的要删除 ") + item->text(ThresholdColumn) + QStringLiteral("的报警吗?");
    // When AskQuestion returns 2, nothing is deleted.
    if (AskQuestion(question) == 2)
        return;
    // Only a row that really went leaves the list (another window may have deleted it).
    const qint64 id = item->data(IdColumn, Qt::UserRole).toLongLong();
    int deleted = 0;
    // deleteAlert also receives the current account and returns a row count. Deleting the
    // QTreeWidgetItem removes it from the tree, and that happens only when guarded reports success
    // and exactly one row went.
    if (guarded([&] { deleted = deleteAlert(m_db, id, m_session.CurrentUserId); }) && deleted == 1)
        delete item;
}
