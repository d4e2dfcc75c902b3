#pragma once

#include "storage/datamodule.h"
#include "ui/messages.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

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

// A first-run ledger in a temporary data root, opened as DM1's con_DB, with the
// administrator (account 1, password "888") logged in.
class TestLedger final
{
public:
    TestLedger();
    ~TestLedger();
    Database &db() { return m_dm.con_DB; }
    QString home() const { return m_home.path(); }
    // Adds an ordinary account with its twelve threshold rows; returns its ID.
    int addAccount(const QString &name, const QString &password, int rights = 1);
    void loginAs(int userId);

private:
    TempHome m_home;
    TDM1 m_dm;
};

// Answers every message window with the next scripted answer (1 when none is left) and
// keeps what was shown.
class MessageLog final
{
public:
    MessageLog();
    ~MessageLog();
    QList<int> answers;
    QVector<MessageRecord> shown;
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
};
