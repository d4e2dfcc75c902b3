#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

// INI text read strictly, for files that come from outside (the update server's version file).
// Accepted: UTF-8 (a leading BOM is skipped), lines ended by LF or CR LF, blank lines,
// comment lines starting with ';' or '#', "[section]" lines and "key=value" lines inside a
// section; blanks around names and values are dropped. Refused: anything else, a key before
// the first section, a section or a key given twice, invalid UTF-8, control characters and
// more than maxBytes. Values are plain text: nothing in them is interpreted. Section and key
// names are matched without regard to letter case, as INI files have always been read.
class IniText final
{
public:
    static constexpr qsizetype maxBytes = 64 * 1024;

    static std::optional<IniText> parse(const QByteArray &bytes, QString *error = nullptr);

    bool hasSection(const QString &section) const;
    std::optional<QString> value(const QString &section, const QString &key) const;

private:
    QHash<QString, QHash<QString, QString>> m_sections;
};
