/*
 * Gives this build's version and finds the version mark inside another program file's bytes.
 * versionTextIn checks every occurrence of the tag and takes the first one that is followed by
 * four dot-separated numbers of up to five digits and a ';', then writes each number without
 * leading zeros.
 */
#include "core/version.h"

#include <QFile>
#include <QRegularExpression>

namespace {
// Kept in the binary so that another copy of the program can be asked for its version.
__attribute__((used)) const char kVersionMark[] = "TallivoFileVersion=" TALLIVO_VERSION_TEXT ";";
} // namespace

QString currentVersionText()
{
    return QStringLiteral(TALLIVO_VERSION_TEXT);
}

QString GetFileVersionText(const QString &path)
{
    QFile file(path);
    // An unreadable file gives the same empty result as a file without a mark.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return versionTextIn(file.readAll());
}

QString versionTextIn(const QByteArray &bytes)
{
    const QByteArray tag("TallivoFileVersion=");
    static const QRegularExpression four(
        QStringLiteral("^(\\d{1,5})\\.(\\d{1,5})\\.(\\d{1,5})\\.(\\d{1,5});"));
    // The search restarts one byte after each hit, so a tag followed by anything else is skipped
    // and the next occurrence is tried.
    for (qsizetype at = bytes.indexOf(tag); at >= 0; at = bytes.indexOf(tag, at + 1)) {
        // 32 bytes is enough, since the longest match is four 5-digit numbers, three dots and ';',
        // 24 characters in all.
        const QString rest = QString::fromLatin1(bytes.mid(at + tag.size(), 32));
        const auto m = four.match(rest);
        if (m.hasMatch()) {
            QStringList parts;
            for (int i = 1; i <= 4; ++i)
                parts << QString::number(m.captured(i).toUInt());
            return parts.join(QLatin1Char('.'));
        }
    }
    // Refers to the mark so that it counts as used.
    Q_UNUSED(kVersionMark);
    return QString();
}
