#include "ui/overspend.h"

#include "core/clock.h"
#include "ledger/alerts.h"
#include "ledger/session.h"
#include "ui/alertpopup.h"
#include "ui/messages.h"

void runOverspendCheck(Database &db, const Session &session, AlertPopup *popup)
{
    const int userId = session.CurrentUserId;
    const QDateTime now = Clock::now();
    guarded([&] {
        const OverspendCheck check = evaluateOverspend(db, userId, now.date());
        if (!check.alert)
            return;
        // The pop-up shows before the log is written, so a failed write leaves it on screen.
        popup->setCaption(QStringLiteral("Tallivo-超支警报"));
        popup->setText(alertText(check.threshold, check.total, check.excess));
        popup->popup();
        logOverspend(db, userId, check, now);
    });
}
