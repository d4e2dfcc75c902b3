/*
 * Holds one process-wide LoginState, reachable by reference and resettable to defaults.
 */
#include "ledger/session.h"

namespace {
LoginState g_login;
}

LoginState &Login()
{
    return g_login;
}

void resetLogin()
{
    g_login = LoginState();
}
