/*
 * Runs the diary search dialog: the user picks search by day or by title, presses the default
 * button, and search() queries the current account's entries through the diary functions. An empty
 * result shows a message and keeps the dialog open; a single hit records its noteId and accepts at
 * once; several hits fill the three-column grid, the dialog grows to show it, and a double-click
 * on a row records that row's id and accepts. Each showing resets the date, the result and the
 * height, so FoundNoteID reports only a choice made during the latest showing.
 */
#include "ui/diarysearchwindow.h"

#include "core/clock.h"
#include "ledger/diary.h"
#include "ledger/session.h"
#include "ui/messages.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The short height fits only the search panel; the tall one also fits the grid and hint, used once
// several hits are listed.
constexpr int kShortHeight = 130;
constexpr int kTallHeight = 280;
constexpr int kWidth = 420;
} // namespace

TForm_find::TForm_find(Database &db, const Session &session, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_db(db), m_session(session), m_byDay(new QRadioButton(QStringLiteral("按日期查找"), this)),
      m_date(new QDateEdit(this)), m_byTitle(new QRadioButton(QStringLiteral("按日记标题查找"), this)),
      m_text(new QLineEdit(this)), m_grid(new QTableWidget(0, 3, this)),
      m_hint(new QLabel(QStringLiteral("双击某条日记打开"), this))
{
    setObjectName(QStringLiteral("TForm_find"));
    setWindowTitle(QStringLiteral("查找日记"));
    m_byDay->setObjectName(QStringLiteral("rb1"));
    m_byDay->setChecked(true);
    m_date->setObjectName(QStringLiteral("dtp2"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    m_date->setToolTip(QStringLiteral("选择日记的日期"));
    m_byTitle->setObjectName(QStringLiteral("rb2"));
    m_text->setObjectName(QStringLiteral("edt1"));
    auto *find = new QPushButton(QStringLiteral("查找"), this);
    find->setObjectName(QStringLiteral("btn1"));
    find->setDefault(true);

    m_grid->setObjectName(QStringLiteral("dbgrd1"));
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("编号"), QStringLiteral("日期"), QStringLiteral("标题")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setToolTip(QStringLiteral("双击打开"));
    // The grid and hint stay hidden, and the dialog short, until a search returns more than one
    // row.
    m_grid->hide();
    m_hint->setObjectName(QStringLiteral("lbl1"));
    QFont bold = m_hint->font();
    bold.setBold(true);
    m_hint->setFont(bold);
    m_hint->hide();

    auto *panel = new QGridLayout;
    panel->addWidget(m_byDay, 0, 0);
    panel->addWidget(m_date, 0, 1);
    panel->addWidget(m_byTitle, 1, 0);
    panel->addWidget(m_text, 1, 1);
    // The find button spans both rows, so it sits beside both search modes.
    panel->addWidget(find, 0, 2, 2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(panel);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_hint);
    setFixedSize(kWidth, kShortHeight);

    connect(find, &QPushButton::clicked, this, &TForm_find::search);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { rowActivated(row); });
}

void TForm_find::showEvent(QShowEvent *event)
{
    // Reset on every showing rather than once in the constructor, so a reused dialog starts from
    // today with no leftover choice.
    m_date->setDate(Clock::now().date());
    m_foundNoteId = -1;
    setFixedSize(kWidth, kShortHeight);
    QDialog::showEvent(event);
}

void TForm_find::search()
{
    QVector<DiaryHeading> rows;
    const bool done = guarded([&] {
        rows = m_byDay->isChecked() ? findDiaryByDay(m_db, m_session.CurrentUserId, m_date->date())
                                    : findDiaryByTitle(m_db, m_session.CurrentUserId, m_text->text());
    });
    // When guarded reports failure, the method returns before touching the grid or the result.
    if (!done)
        return;
    // Earlier results are removed before the outcome is decided, so an empty search leaves an
    // empty grid behind.
    m_grid->setRowCount(0);
    if (rows.isEmpty()) {
        SystemMessageBox(QStringLiteral("没找到查询项目"), QStringLiteral("提示信息"),
                         SystemIcon::Information);
        return;
    }
    if (rows.size() == 1) {
        m_foundNoteId = rows.first().noteId;
        accept();
        return;
    }
    m_grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        auto *id = new QTableWidgetItem(QString::number(rows[r].noteId));
        // The id is kept as data beside its text; rowActivated reads this role instead of parsing
        // the cell.
        id->setData(Qt::UserRole, rows[r].noteId);
        id->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_grid->setItem(r, 0, id);
        m_grid->setItem(r, 1, new QTableWidgetItem(rows[r].stored));
        m_grid->setItem(r, 2, new QTableWidgetItem(rows[r].title));
    }
    m_grid->resizeColumnToContents(1);
    m_grid->show();
    m_hint->show();
    setFixedSize(kWidth, kTallHeight);
    // With several hits nothing is chosen until a row is double-clicked.
    m_foundNoteId = -1;
}

void TForm_find::rowActivated(int row)
{
    // item returns null for a row without an id cell, and then nothing happens.
    if (const QTableWidgetItem *id = m_grid->item(row, 0)) {
        m_foundNoteId = id->data(Qt::UserRole).toLongLong();
        accept();
    }
}
