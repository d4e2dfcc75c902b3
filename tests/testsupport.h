#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh data root for one test: TALLIVO_HOME points at a temporary folder.
class TempHome final
{
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path() + QStringLiteral("/"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};
