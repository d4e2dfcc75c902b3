#include "ui/overspend.h"

#include "core/clock.h"
#include "ledger/alerts.h"
#include "ledger/session.h"
#include "storage/datamodule.h"
#include "ui/alertbrowser.h"
#include "ui/alertpopup.h"
#include "ui/messages.h"

void runOverspendCheck(AlertPopup *popup, QWidget *parentForBrowser)
{
    Q_UNUSED(parentForBrowser);
    const int userId = Login().CurrentUserId;
    const QDateTime now = Clock::now();
    try {
        const OverspendCheck check = evaluateOverspend(ledgerDb(), userId, now.date());
        if (!check.alert)
            return;
        // The pop-up shows before the log is written, so a failed write leaves it on screen.
        popup->setCaption(QStringLiteral("Tallivo-超支警报"));
        popup->setText(alertText(check.threshold, check.total, check.excess));
        popup->popup();
        logOverspend(ledgerDb(), userId, check, now);
    } catch (const DbError &e) {
        ShowUnhandledError(e.text());
    }
}

void AlertWOptionsClick(AlertPopup *popup, QWidget *parentForBrowser)
{
    popup->withdraw();
    TForm_bj::open(parentForBrowser);
}
