#pragma once

#include <QString>

// The version of this build as four numbers, e.g. "3.0.0.2".
QString currentVersionText();

// The version of the Tallivo program file at `path` ("3.0.0.2"), read from the version mark
// every build carries; empty when the file has none or cannot be read.
QString GetFileVersionText(const QString &path);
// The same for the bytes of such a file.
QString versionTextIn(const QByteArray &bytes);
