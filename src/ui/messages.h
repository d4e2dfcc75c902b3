#pragma once

#include <QString>
#include <functional>

class QWidget;

// Every message the program shows goes through here, so tests can answer them.
enum class MessageKind {
    Error = 1,    // ShowError: red shield, "错误信息", one button
    Success = 2,  // ShowSuccess: green shield, "成功信息", one button
    Question = 3, // AskQuestion: blue shield, "系统询问", "确定" and "取消"
    Warning = 4,  // ShowWarning: orange shield, "系统警告", one button
    SystemBox = 5 // the system's standard message box (diary, new item, diary prompt on exit)
};

enum class SystemIcon { Information, Warning, Error, Question };

struct MessageRecord
{
    MessageKind kind = MessageKind::Warning;
    QString text;  // as given, "\r" included
    QString title; // the title shown (the default title when the caller passed none)
    SystemIcon icon = SystemIcon::Information; // SystemBox only
    bool withCancel = false;                   // SystemBox only: OK and Cancel, Cancel the default
};

// Returns 1 (OK) or 2 (Cancel / closed). A test installs a hook; without one the real
// windows are shown. Passing an empty function removes the hook.
using MessageHook = std::function<int(const MessageRecord &)>;
void setMessageHook(MessageHook hook);

// The parent over which message windows centre (the main window once it exists).
void setMessageParent(QWidget *parent);

int ShowWarning(const QString &message, const QString &title = QString());
int ShowError(const QString &message, const QString &title = QString());
int ShowSuccess(const QString &message, const QString &title = QString());
int AskQuestion(const QString &message, const QString &title = QString());

// The system's standard message box: 1 for OK, 2 for Cancel or closed.
int SystemMessageBox(const QString &text, const QString &caption, SystemIcon icon, bool withCancel = false);

// The application's top-level handler for failures no window catches: a plain message box.
void ShowUnhandledError(const QString &text);

// Runs a step of a user action on the ledger. A database failure is shown through
// ShowUnhandledError and ends the step where it happened; the result is then false.
bool guarded(const std::function<void()> &step);
