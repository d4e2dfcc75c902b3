/*
 * Runs a step, turning a thrown DbError into a reported text and false, while any other exception
 * propagates.
 */
#include "ledger/guard.h"

#include "storage/database.h"

bool runGuarded(const std::function<void()> &step, const std::function<void(const QString &)> &report)
{
    try {
        step();
        return true;
    } catch (const DbError &e) {
        report(e.text());
        return false;
    }
}
