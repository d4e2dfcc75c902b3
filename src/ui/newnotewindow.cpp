/*
 * Builds the diary's new-entry dialog: a date picker and a length-capped title field above OK and
 * Cancel buttons. Each time the dialog is shown, the date resets to the clock's current moment, so
 * a reused dialog never keeps an old day. OK runs confirm. It rejects a blank title, then asks the
 * ledger whether the logged-in account already has an entry on the chosen date. Only when both
 * checks pass does the dialog close with Accepted, after which the caller reads dateTime() and
 * title().
 */
#include "ui/newnotewindow.h"

#include "core/clock.h"
#include "ledger/diary.h"
#include "ledger/session.h"
#include "ui/messages.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm_newnote::TForm_newnote(Database &db, const Session &session, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_db(db), m_session(session), m_date(new QDateTimeEdit(this)), m_edt1(new QLineEdit(this))
{
    setObjectName(QStringLiteral("TForm_newnote"));
    setWindowTitle(QStringLiteral("新建一篇日记"));
    m_date->setObjectName(QStringLiteral("dtp1"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    m_date->setToolTip(QStringLiteral("选择日记的日期"));
    m_edt1->setObjectName(QStringLiteral("edt1"));
    m_edt1->setMaxLength(kDiaryTitleMaxLength);
    m_edt1->setMinimumWidth(260);
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("sBitBtn1"));
    // OK is the default button, so Enter in the title field confirms, and Cancel is kept from
    // turning default when it takes focus.
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("sBitBtn2"));
    cancel->setAutoDefault(false);

    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("日期"), this), 0, 0);
    fields->addWidget(m_date, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("标题"), this), 1, 0);
    fields->addWidget(m_edt1, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, &TForm_newnote::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_newnote::showEvent(QShowEvent *event)
{
    m_date->setDateTime(Clock::now());
    QDialog::showEvent(event);
}

QDateTime TForm_newnote::dateTime() const
{
    return m_date->dateTime();
}

QString TForm_newnote::title() const
{
    return m_edt1->text();
}

void TForm_newnote::confirm()
{
    // A title of only spaces counts as blank, yet title() still returns the text untrimmed,
    // exactly as typed.
    if (m_edt1->text().trimmed().isEmpty()) {
        SystemMessageBox(QStringLiteral("日记标题不能为空!"), QStringLiteral("错误信息"), SystemIcon::Error);
        m_edt1->setFocus();
        return;
    }
    bool taken = false;
    // Only the date part of the picker is checked, and the time of day plays no part. When guarded
    // returns false the lookup failed, and the dialog stays open without accepting.
    if (!guarded([&] { taken = diaryDayTaken(m_db, m_session.CurrentUserId, m_date->date()); }))
        return;
    if (taken) {
        SystemMessageBox(
            m_date->date().toString(QStringLiteral("yyyy-MM-dd")) +
                QStringLiteral(" 的日记已经写过了!\r\r可以修改这天的日记\r\r新建日记请选择新的日期!"),
            QStringLiteral("提示信息"), SystemIcon::Information);
        return;
    }
    accept();
}
