#include "testsupport.h"

TempHome::TempHome() : m_previous(qgetenv("TALLIVO_HOME"))
{
    qputenv("TALLIVO_HOME", m_dir.path().toUtf8());
}

TempHome::~TempHome()
{
    if (m_previous.isEmpty())
        qunsetenv("TALLIVO_HOME");
    else
        qputenv("TALLIVO_HOME", m_previous);
}
