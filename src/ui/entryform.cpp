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
    static const QRegularExpression pattern(
        QStringLiteral("[0-9\\x{FF10}-\\x{FF19}]{0,13}([.\\x{FF0E}][0-9\\x{FF10}-\\x{FF19}]{0,2})?"));
    return new QRegularExpressionValidator(pattern, parent);
}

QPushButton *makeButton(const QString &objectName, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    return button;
}

} // namespace

TForm_Lr::TForm_Lr(Database &db, const Session &session, EntryKind kind, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_db(db), m_session(session), m_kind(kind), m_TDTP1(new QDateEdit(this)),
      m_Label2(new QLabel(QStringLiteral("来源"), this)), m_Label3(new QLabel(QStringLiteral("金额"), this)),
      m_Comb1(new ElidingComboBox(this)), m_Comb2(new QComboBox(this)), m_Te_Je(new QLineEdit(this)),
      m_TeMemo1(new QPlainTextEdit(this))
{
    setWindowTitle(kind == EntryKind::Income ? QStringLiteral("收入登记") : QStringLiteral("支出登记"));
    m_TDTP1->setObjectName(QStringLiteral("TDTP1"));
    m_TDTP1->setToolTip(QStringLiteral("选择日期"));
    m_TDTP1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_TDTP1->setCalendarPopup(true);
    m_Label2->setObjectName(QStringLiteral("Label2"));
    m_Label3->setObjectName(QStringLiteral("Label3"));
    m_Comb1->setObjectName(QStringLiteral("Comb1"));
    m_Comb2->setObjectName(QStringLiteral("Comb2"));
    m_Comb2->setVisible(false);
    m_Te_Je->setObjectName(QStringLiteral("Te_Je"));
    m_Te_Je->setValidator(amountValidator(m_Te_Je));
    m_TeMemo1->setObjectName(QStringLiteral("TeMemo1"));
    m_TeMemo1->setTabChangesFocus(true);
    auto *editItems = makeButton(QStringLiteral("btn1"), QStringLiteral("->"), this);
    editItems->setToolTip(QStringLiteral("编辑名称"));
    editItems->setFixedWidth(32);
    auto *save = makeButton(QStringLiteral("btn_save"), QStringLiteral("保存"), this);
    auto *close = makeButton(QStringLiteral("sButton1"), QStringLiteral("关闭"), this);

    auto *itemRow = new QHBoxLayout;
    itemRow->addWidget(m_Comb1, 1);
    itemRow->addWidget(editItems);
    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("日期"), this), 0, 0);
    fields->addWidget(m_TDTP1, 0, 1);
    fields->addWidget(m_Label2, 1, 0);
    fields->addLayout(itemRow, 1, 1);
    fields->addWidget(m_Label3, 2, 0);
    fields->addWidget(m_Te_Je, 2, 1);
    fields->addWidget(new QLabel(QStringLiteral("备注"), this), 3, 0, Qt::AlignTop);
    fields->addWidget(m_TeMemo1, 3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_Comb1->setMinimumWidth(200); // a long item name is elided there: the form keeps its size
    m_TeMemo1->setFixedHeight(80);

    connect(m_Comb1, &QComboBox::currentIndexChanged, this, &TForm_Lr::Comb1Change);
    connect(editItems, &QPushButton::clicked, this, &TForm_Lr::btn1Click);
    connect(save, &QPushButton::clicked, this, &TForm_Lr::btn_saveClick);
    connect(close, &QPushButton::clicked, this, &TForm_Lr::sButton1Click);

    FormShow();
}

void TForm_Lr::FormShow()
{
    m_TDTP1->setDate(Clock::now().date());
    const bool income = m_kind == EntryKind::Income;
    m_Label2->setText(income ? QStringLiteral("收入来源") : QStringLiteral("支出途径"));
    m_Label3->setText(income ? QStringLiteral("收入金额") : QStringLiteral("支出金额"));
    LoadItems();
}

void TForm_Lr::LoadItems()
{
    m_Comb1->clear();
    m_Comb2->clear();
    QVector<Item> items;
    if (!guarded([&] { items = listItems(m_db, m_kind, m_session.CurrentUserId); }))
        return;
    for (const Item &item : items) {
        m_Comb2->addItem(QString::number(item.newId));
        m_Comb1->addItem(item.name);
    }
    if (m_Comb1->count() > 0) {
        m_Comb1->setCurrentIndex(0);
        m_Comb2->setCurrentIndex(0);
    }
}

// Comb2 holds the identifiers at the positions of the names in Comb1.
void TForm_Lr::Comb1Change(int index)
{
    m_Comb2->setCurrentIndex(index);
}

void TForm_Lr::btn1Click()
{
    {
        TForm_xmwh items(m_db, m_session, this);
        items.exec();
    }
    LoadItems();
}

void TForm_Lr::btn_saveClick()
{
    if (m_Comb1->currentText().trimmed().isEmpty()) {
        ShowError(QStringLiteral("\r\r没有选择记账项目!"));
        return;
    }
    const std::optional<Money> amount = entryFormAmount(m_Te_Je->text());
    if (!amount) {
        ShowError(QStringLiteral("\r\r记账金额不能为0或负数!"));
        m_Te_Je->setFocus();
        return;
    }
    Entry entry;
    entry.kind = m_kind;
    entry.xmId = m_Comb2->currentText().toInt();
    entry.je = *amount;
    entry.date = m_TDTP1->date();
    entry.bz = m_TeMemo1->toPlainText();
    entry.userId = m_session.CurrentUserId;
    if (!guarded([&] { entry.id = addEntry(m_db, entry); }))
        return;
    m_Te_Je->clear();
    m_TeMemo1->clear();
    emit entryRecorded(entry);
}

void TForm_Lr::sButton1Click()
{
    close();
}
