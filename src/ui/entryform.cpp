/*
 * The income or expense form. It shows date, item, amount and remark fields, with the account's
 * item names of the kind in a visible combo and their newId values in a hidden combo that follows
 * it by position. A save checks the item and the amount, stores one Entry through addEntry, clears
 * the amount and remark, and emits entryRecorded; the date and item stay for the next entry. The
 * item button runs TForm_xmwh and then reloads both combos. Each database call goes through
 * guarded, and the method returns early when it reports false.
 */
#include "ui/entryform.h"

#include "core/clock.h"
#include "ledger/entries.h"
#include "ledger/items.h"
#include "ledger/session.h"
#include "ui/itemswindow.h"
#include "ui/layoutrules.h"
#include "ui/messages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Digits (also full-width ones) with at most two decimals; no sign, no exponent, no grouping.
// The save check does not rely on it: pasted or programmatic text is checked again.
QValidator *amountValidator(QObject *parent)
{
    // Static, so the pattern is compiled once for all forms. The validator matches the whole text:
    // "12.34" is accepted, "12.345" and "-5" are not. An empty text also passes, which the save
    // check then refuses.
    static const QRegularExpression pattern(
        QStringLiteral("[0-9\\x{FF10}-\\x{FF19}]{0,13}([.\\x{FF0E}][0-9\\x{FF10}-\\x{FF19}]{0,2})?"));
    // Parented to the amount edit, so it is deleted with that edit.
    return new QRegularExpressionValidator(pattern, parent);
}

QPushButton *makeButton(const QString &objectName, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(objectName);
    // Auto-default is off so that Enter in a field of the dialog does not press save or close.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TForm_Lr::TForm_Lr(Database &db, const Session &session, EntryKind kind, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_db(db), m_session(session), m_kind(kind), m_dateEdit(new QDateEdit(this)),
      m_itemLabel(new QLabel(QStringLiteral("来源"), this)),
      m_amountLabel(new QLabel(QStringLiteral("金额"), this)), m_itemNames(new ElidingComboBox(this)),
      m_itemIds(new QComboBox(this)), m_amountEdit(new QLineEdit(this)),
      m_remarkEdit(new QPlainTextEdit(this))
{
    setWindowTitle(kind == EntryKind::Income ? QStringLiteral("收入登记") : QStringLiteral("支出登记"));
    m_dateEdit->setObjectName(QStringLiteral("TDTP1"));
    m_dateEdit->setToolTip(QStringLiteral("选择日期"));
    m_dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_dateEdit->setCalendarPopup(true);
    m_dateEdit->setDateRange(QDate(1900, 1, 1), QDate(9999, 12, 31)); // the dates the ledger keeps
    m_itemLabel->setObjectName(QStringLiteral("Label2"));
    m_amountLabel->setObjectName(QStringLiteral("Label3"));
    m_itemNames->setObjectName(QStringLiteral("Comb1"));
    m_itemIds->setObjectName(QStringLiteral("Comb2"));
    // Kept hidden: it only carries the identifier at the position of each name in Comb1.
    m_itemIds->setVisible(false);
    m_amountEdit->setObjectName(QStringLiteral("Te_Je"));
    m_amountEdit->setValidator(amountValidator(m_amountEdit));
    m_remarkEdit->setObjectName(QStringLiteral("TeMemo1"));
    // Tab moves to the next control instead of being typed into the remark.
    m_remarkEdit->setTabChangesFocus(true);
    auto *editItems = makeButton(QStringLiteral("btn1"), QStringLiteral("->"), this);
    editItems->setToolTip(QStringLiteral("编辑名称"));
    editItems->setFixedWidth(32);
    auto *save = makeButton(QStringLiteral("btn_save"), QStringLiteral("保存"), this);
    auto *close = makeButton(QStringLiteral("sButton1"), QStringLiteral("关闭"), this);

    auto *itemRow = new QHBoxLayout;
    itemRow->addWidget(m_itemNames, 1);
    itemRow->addWidget(editItems);
    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("日期"), this), 0, 0);
    fields->addWidget(m_dateEdit, 0, 1);
    fields->addWidget(m_itemLabel, 1, 0);
    fields->addLayout(itemRow, 1, 1);
    fields->addWidget(m_amountLabel, 2, 0);
    fields->addWidget(m_amountEdit, 2, 1);
    fields->addWidget(new QLabel(QStringLiteral("备注"), this), 3, 0, Qt::AlignTop);
    fields->addWidget(m_remarkEdit, 3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint as a fixed size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_itemNames->setMinimumWidth(200); // a long item name is elided there: the form keeps its size
    m_remarkEdit->setFixedHeight(80);

    // Keeps the hidden identifier combo on the same position as the chosen name.
    connect(m_itemNames, &QComboBox::currentIndexChanged, this, &TForm_Lr::onItemChosen);
    connect(editItems, &QPushButton::clicked, this, &TForm_Lr::onEditItemsClicked);
    connect(save, &QPushButton::clicked, this, &TForm_Lr::onSaveClicked);
    connect(close, &QPushButton::clicked, this, &TForm_Lr::onCloseClicked);

    prepareForKind();
}

void TForm_Lr::prepareForKind()
{
    m_dateEdit->setDate(Clock::now().date());
    const bool income = m_kind == EntryKind::Income;
    m_itemLabel->setText(income ? QStringLiteral("收入来源") : QStringLiteral("支出途径"));
    m_amountLabel->setText(income ? QStringLiteral("收入金额") : QStringLiteral("支出金额"));
    LoadItems();
}

void TForm_Lr::LoadItems()
{
    // Both are cleared first so that positions line up. When the read fails both stay empty, and a
    // save is then refused with the "no item chosen" message.
    m_itemNames->clear();
    m_itemIds->clear();
    QVector<Item> items;
    if (!guarded([&] { items = listItems(m_db, m_kind, m_session.CurrentUserId); }))
        return;
    for (const Item &item : items) {
        // The identifier kept is newId, which becomes the entry's xmId on save.
        m_itemIds->addItem(QString::number(item.newId));
        m_itemNames->addItem(item.name);
    }
    // Puts both combos on the first item, so a save without any choice uses that item.
    if (m_itemNames->count() > 0) {
        m_itemNames->setCurrentIndex(0);
        m_itemIds->setCurrentIndex(0);
    }
}

// Comb2 holds the identifiers at the positions of the names in Comb1.
void TForm_Lr::onItemChosen(int index)
{
    // An index of -1, sent when the names are cleared, clears the identifier combo too.
    m_itemIds->setCurrentIndex(index);
}

void TForm_Lr::onEditItemsClicked()
{
    {
        // Scoped so the item window is destroyed before the reload; items may have been renamed,
        // added or deleted there.
        TForm_xmwh items(m_db, m_session, this);
        items.exec();
    }
    LoadItems();
}

void TForm_Lr::onSaveClicked()
{
    // Catches both an empty item list and a name made only of blanks.
    if (m_itemNames->currentText().trimmed().isEmpty()) {
        ShowError(QStringLiteral("\r\r没有选择记账项目!"));
        return;
    }
    // No value from entryFormAmount means the text is refused; the focus goes back to the amount
    // field.
    const std::optional<Money> amount = entryFormAmount(m_amountEdit->text());
    if (!amount) {
        ShowError(QStringLiteral("\r\r记账金额不能为0或负数!"));
        m_amountEdit->setFocus();
        return;
    }
    Entry entry;
    entry.kind = m_kind;
    // Comb2's current text is the newId at the chosen name's position; the name check above
    // ensures there is one.
    entry.xmId = m_itemIds->currentText().toInt();
    entry.je = *amount;
    entry.date = m_dateEdit->date();
    entry.bz = m_remarkEdit->toPlainText();
    entry.userId = m_session.CurrentUserId;
    // When storing fails, the form keeps everything typed so that it can be saved again.
    if (!guarded([&] { entry.id = addEntry(m_db, entry); }))
        return;
    // Only the amount and remark are cleared; date and item stay for a run of similar entries.
    m_amountEdit->clear();
    m_remarkEdit->clear();
    emit entryRecorded(entry);
}

void TForm_Lr::onCloseClicked()
{
    // Closes the dialog as the title bar's close button would.
    close();
}
