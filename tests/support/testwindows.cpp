/*
 * Widget helpers for window tests: a message hook that records message windows and answers them,
 * mouse and key steps through Qt Test, and waits that run the event loop until a modal window
 * appears or a main-window refresh ends.
 */
#include "testwindows.h"

#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

MessageLog::MessageLog()
{
    // Stores each record, then hands out the scripted answers in order; once they run out, every
    // message gets 1.
    setMessageHook([this](const MessageRecord &r) {
        shown << r;
        return answers.isEmpty() ? 1 : answers.takeFirst();
    });
}

MessageLog::~MessageLog()
{
    // Clearing the hook keeps a later message from reaching a destroyed log.
    setMessageHook({});
}

void clickButton(QWidget *window, const char *name)
{
    auto *button = window->findChild<QAbstractButton *>(QLatin1String(name));
    // On failure QVERIFY2 records it and returns from this function, so nothing is clicked.
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

void clickRow(QListWidget *list, int row)
{
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

void typeIntoCell(QTableWidget *grid, int row, int column, const QString &text)
{
    grid->setCurrentCell(row, column);
    grid->editItem(grid->item(row, column));
    // The cell editor is looked for as a QLineEdit under the viewport and held by QPointer,
    // because committing deletes it.
    QPointer<QLineEdit> editor = grid->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(editor.isNull());
}

QStringList columnTexts(const QTableWidget *grid, int column)
{
    QStringList out;
    for (int row = 0; row < grid->rowCount(); ++row)
        out << grid->item(row, column)->text();
    return out;
}

namespace {

void watchForModal(QObject *context, const std::function<void(QWidget *)> &act, int triesLeft)
{
    // Polls every 10 ms, 51 times at most (about half a second), and the timer dies with context;
    // the scope guard closes the modal window after act returns, rejecting a dialog, unless act
    // already closed it.
    QTimer::singleShot(10, context, [context, act, triesLeft] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            const QPointer<QWidget> window(modal);
            const auto closeWindow = qScopeGuard([window] {
                if (!window || !window->isVisible())
                    return;
                if (auto *dialog = qobject_cast<QDialog *>(window.data()))
                    dialog->reject();
                else
                    window->close();
            });
            act(modal);
        } else if (triesLeft > 0)
            watchForModal(context, act, triesLeft - 1);
    });
}

} // namespace

void whenModal(QObject *context, std::function<void(QWidget *)> act)
{
    watchForModal(context, act, 50);
}

bool refreshed(const TForm_main *window)
{
    QDeadlineTimer guard(60000);
    // Events run in steps of at most 50 ms until the refresh ends or 60 seconds pass.
    while (window->isRefreshing() && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !window->isRefreshing();
}
