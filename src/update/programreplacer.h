#pragma once

#include "update/release.h"

#include <QByteArray>
#include <QString>

// Puts a verified new program file in the place of the running one: the bytes are written
// beside it under a temporary name, read back and checked, made executable, synced, and
// renamed over the program file in one step. Until that rename the program file is
// untouched; after it, the new file is complete. No other program is started.
class ProgramReplacer final
{
public:
    enum class Refusal {
        None,
        ProgramMissing,    // the path is not an existing regular file
        FolderNotWritable, // no new file can be made beside the program
        Packaged           // the program belongs to a system package: its package manager updates it
    };

    enum class Result { Replaced, Refused, NotVerified, WriteFailed, RenameFailed };

    explicit ProgramReplacer(const QString &programPath);

    // Whether this copy of the program may replace its own file. This is the one place that
    // decides it; the update window asks it before downloading anything.
    Refusal refusal() const;

    Result replace(const VerifiedRelease &release, const QByteArray &bytes);

    QString programPath() const { return m_programPath; }
    QString folder() const;
    // What failed, for the user: the system's reason of the step that failed.
    QString errorText() const { return m_errorText; }
    // Why the last replace() was refused.
    Refusal lastRefusal() const { return m_lastRefusal; }

private:
    QString m_programPath;
    Refusal m_lastRefusal = Refusal::None;
    QString m_errorText;
};
