#pragma once

#include "core/money.h"
#include "ledger/items.h"
#include "storage/datamodule.h"
#include "ui/messages.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVector>
#include <functional>

class QListWidget;
class QTableWidget;
class QWidget;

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

// An amount written as the user types it ("12.5", "-3"); a test constant that does not
// parse ends the run.
Money yuan(const char *text);

// Records an entry of the item identifier xmId (an item's newID) without a copy of the
// item's name, as the entry form records it. Returns the entry's ID.
qint64 addTestEntry(Database &db, int kind, int xmId, const QDate &date, Money amount, int userId = 1,
                    const QString &remark = QString());
// Records an entry of `item` that carries a copy of the item's name, as the day editor keeps it.
qint64 addTestEntry(Database &db, const Item &item, const QDate &date, Money amount, int userId = 1,
                    const QString &remark = QString());
// Records an entry of the administrator's first item of `kind`, without name copy or remark.
qint64 addTestEntry(Database &db, int kind, const QDate &date, Money amount, int userId = 1);

// The first column of the first row as an integer; -1 when there is no row.
qint64 scalarInt(Database &db, const QString &sql, const QVariantList &values = {});
// The copy of its item's name that an entry carries; "NULL" when it carries none.
QString storedItemName(Database &db, qint64 entryId);

// The control `name` of a window. A missing one ends the run: every later step would only
// fail on it.
template <typename T> T *control(const QObject *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// Clicks the button `name` of a window with the mouse; a missing button fails the test.
void clickButton(QWidget *window, const char *name);
// Clicks a line of a list with the mouse, so that the list's own selection rules run.
void clickRow(QListWidget *list, int row);
// Types into a cell through the grid's own editor and leaves it with Enter; returns once the
// editor is gone, that is after the grid committed the text.
void typeIntoCell(QTableWidget *grid, int row, int column, const QString &text);
// The texts of one column of a grid, top to bottom.
QStringList columnTexts(const QTableWidget *grid, int column);
// Runs `act` on the modal window that the next call opens, once it is up. The watch ends
// with `context` and, when no modal window comes, after about half a second.
void whenModal(QObject *context, std::function<void(QWidget *)> act);

// One member of a zip archive (an .xlsx file); empty when unzip cannot give it.
QByteArray unzipped(const QString &archive, const QString &member);
// The files below `root` whose names match one of `nameFilters` (all when none), as sorted
// paths relative to it.
QStringList filesBelow(const QString &root, const QStringList &nameFilters = {});
