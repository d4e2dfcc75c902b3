/*
 * Holds one process-wide ViewHost pointer, null until setViewHost() installs one.
 */
#include "ui/viewhost.h"

namespace {
ViewHost *g_host = nullptr;
}

ViewHost *viewHost()
{
    return g_host;
}

void setViewHost(ViewHost *host)
{
    g_host = host;
}
