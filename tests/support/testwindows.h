#pragma once

#include "testledger.h"
#include "ui/messages.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QListWidget;
class QTableWidget;
class QWidget;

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
// Runs `act` on the modal window that the next call opens, once it is up. Whatever `act`
// does, the window is closed when it returns (a failed check returns early), so the call that
// opened it returns and the test ends at once instead of waiting for the test timeout. The
// watch ends with `context` and, when no modal window comes, after about half a second.
void whenModal(QObject *context, std::function<void(QWidget *)> act);

class TForm_main;
// Lets the event loop run until the main window shows the period of its latest refresh (read
// off the window's thread) and what follows the refresh has run. False when that does not
// happen within a minute, a guard against a refresh that never ends, not a measure of speed.
bool refreshed(const TForm_main *window);
