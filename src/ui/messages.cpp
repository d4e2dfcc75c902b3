/*
 * Routes every message the program shows either to an installed hook or to a real window: the
 * program's own TForm_demsg for the four kinds, and a QMessageBox for the system box and for
 * unhandled failures. The hook and the parent live in function-local statics, so setMessageHook
 * and setMessageParent change what every later call does. With a hook installed, each call builds
 * a MessageRecord holding the title that would be shown and returns the hook's answer; no window
 * is created.
 */
#include "ui/messages.h"

#include "ledger/guard.h"
#include "ui/messagewindow.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {
MessageHook &installedHook()
{
    // Built on first use and empty until setMessageHook fills it, so any call made before then
    // shows a real window.
    static MessageHook hook;
    return hook;
}

QPointer<QWidget> &messageParent()
{
    // A QPointer clears itself when its widget is destroyed, so a closed main window leaves a null
    // parent rather than a dangling one, and the windows then centre on the primary screen.
    static QPointer<QWidget> parent;
    return parent;
}

QString defaultTitle(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error:
        return QStringLiteral("错误信息");
    case MessageKind::Success:
        return QStringLiteral("成功信息");
    case MessageKind::Question:
        return QStringLiteral("系统询问");
    case MessageKind::Warning:
        return QStringLiteral("系统警告");
    case MessageKind::SystemBox:
        // SystemBox has no default title and falls through to the empty string.
        break;
    }
    return QString();
}

// Texts are written with "\r" as the line break; Qt breaks lines at "\n".
QString withLineBreaks(QString text)
{
    // The pair is replaced first so that "\r\n" yields one break, not two; for example "a\r\nb\rc"
    // becomes "a\nb\nc".
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// A copy, so that a hook may remove itself while it answers.
int answerByHook(const MessageRecord &record)
{
    const MessageHook hook = installedHook();
    return hook(record);
}

int showMessageWindow(MessageKind kind, const QString &message, const QString &title)
{
    // The default is filled in before the hook sees the record, so a test compares against the
    // same title the window would show.
    const QString shownTitle = title.isEmpty() ? defaultTitle(kind) : title;
    if (installedHook()) {
        MessageRecord record;
        record.kind = kind;
        record.text = message;
        record.title = shownTitle;
        return answerByHook(record);
    }

    TForm_demsg window(messageParent());
    window.setMessageKind(kind);
    window.setMessage(message);
    window.setWindowTitle(shownTitle);
    // Centred after setMessage, because a long message makes the window taller and the centring
    // uses the current size.
    window.centerOn(messageParent());
    // exec blocks here until a button, Escape or the close command calls done with 1 or 2.
    return static_cast<quint16>(window.exec());
}

QMessageBox::Icon boxIcon(SystemIcon icon)
{
    switch (icon) {
    case SystemIcon::Information:
        return QMessageBox::Information;
    case SystemIcon::Warning:
        return QMessageBox::Warning;
    case SystemIcon::Error:
        return QMessageBox::Critical;
    case SystemIcon::Question:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the four enumerators; the box then shows no icon.
    return QMessageBox::NoIcon;
}
} // namespace

void setMessageHook(MessageHook hook)
{
    // An empty function makes installedHook() test false, so the real windows come back.
    installedHook() = std::move(hook);
}

void setMessageParent(QWidget *parent)
{
    messageParent() = parent;
}

int ShowWarning(const QString &message, const QString &title)
{
    return showMessageWindow(MessageKind::Warning, message, title);
}

int ShowError(const QString &message, const QString &title)
{
    return showMessageWindow(MessageKind::Error, message, title);
}

int ShowSuccess(const QString &message, const QString &title)
{
    return showMessageWindow(MessageKind::Success, message, title);
}

int AskQuestion(const QString &message, const QString &title)
{
    return showMessageWindow(MessageKind::Question, message, title);
}

int SystemMessageBox(const QString &text, const QString &caption, SystemIcon icon, bool withCancel)
{
    if (installedHook()) {
        MessageRecord record;
        record.kind = MessageKind::SystemBox;
        record.text = text;
        record.title = caption;
        record.icon = icon;
        record.withCancel = withCancel;
        return answerByHook(record);
    }

    // Only the shown box gets the line-break conversion; a hook receives the text as it was given.
    QMessageBox box(boxIcon(icon), caption, withLineBreaks(text), QMessageBox::NoButton, messageParent());
    QPushButton *ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    QPushButton *cancel = nullptr;
    if (withCancel) {
        cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        // With Cancel offered, both Enter and Escape choose Cancel.
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
    } else {
        box.setDefaultButton(ok);
    }
    box.exec();
    // Anything other than OK, including closing the box from its frame, answers 2.
    return box.clickedButton() == ok ? 1 : 2;
}

void ShowUnhandledError(const QString &text)
{
    const QString title = QStringLiteral("Tallivo");
    if (installedHook()) {
        MessageRecord record;
        record.kind = MessageKind::Error;
        record.text = text;
        record.title = title;
        // The hook receives this as an Error record, and its answer is dropped.
        answerByHook(record);
        return;
    }

    QMessageBox box(QMessageBox::Critical, title, withLineBreaks(text), QMessageBox::NoButton,
                    messageParent());
    box.setDefaultButton(box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole));
    box.exec();
}

bool guarded(const std::function<void()> &step)
{
    return runGuarded(step, ShowUnhandledError);
}
