/*
 * Parses INI bytes in one pass into a map from lower-cased section names to maps of lower-cased
 * keys and their values. It stops at the first bad line and puts that line's 1-based number in the
 * error text. The lookups lower-case their arguments the same way, so stored names and queries
 * match without regard to case. Error text is written through fail(), only when the caller passed
 * a pointer.
 */
#include "update/initext.h"

#include <QStringDecoder>

namespace {

// Always returns false; the error pointer may be null.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Names are letters, digits and "_.-" only, so that no two spellings of one name differ in
// ways a reader cannot see.
bool isPlainName(const QString &name)
{
    // An empty name is refused, so "[]" and "=value" both fail.
    if (name.isEmpty())
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // ASCII only: a letter with an accent, or any other non-ASCII character, makes the name
        // invalid.
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                        u == '_' || u == '.' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

bool hasControlCharacter(const QString &text)
{
    for (QChar c : text) {
        // Tab is allowed. A trailing CR was chopped before this check, so only a CR inside a line
        // fails here.
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

} // namespace

std::optional<IniText> IniText::parse(const QByteArray &bytes, QString *error)
{
    // The limit applies to the raw bytes, BOM included.
    if (bytes.size() > maxBytes) {
        fail(error, QStringLiteral("longer than %1 bytes").arg(maxBytes));
        return std::nullopt;
    }
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    // A stateless decoder over the whole body; hasError() reports any invalid sequence found in
    // it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError()) {
        fail(error, QStringLiteral("not UTF-8 text"));
        return std::nullopt;
    }

    IniText ini;
    QHash<QString, QString> *section = nullptr;
    // Splits on LF and then removes one trailing CR, so LF and CR LF endings both work; a final
    // newline leaves an empty last line, which is skipped as blank.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        if (hasControlCharacter(line)) {
            fail(error, where + QStringLiteral("control character"));
            return std::nullopt;
        }
        // Trimmed only after the control check. A comment is recognised only at the start of a
        // line, so a ';' later on stays part of the value.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;

        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) {
                fail(error, where + QStringLiteral("unclosed section name"));
                return std::nullopt;
            }
            // Brackets removed, then trimmed and lower-cased: "[ Update ]" becomes "update".
            const QString name = line.mid(1, line.size() - 2).trimmed().toLower();
            if (!isPlainName(name)) {
                fail(error, where + QStringLiteral("bad section name"));
                return std::nullopt;
            }
            if (ini.m_sections.contains(name)) {
                fail(error, where + QStringLiteral("section given twice"));
                return std::nullopt;
            }
            // The outer hash gets a new entry only here, and the pointer is set right after, so it
            // always points into the current section.
            section = &ini.m_sections[name];
            continue;
        }

        // Splits at the first '=', so "url=a=b" gives key "url" and value "a=b".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            fail(error, where + QStringLiteral("neither a section nor key=value"));
            return std::nullopt;
        }
        if (!section) {
            fail(error, where + QStringLiteral("key outside any section"));
            return std::nullopt;
        }
        const QString key = line.left(eq).trimmed().toLower();
        if (!isPlainName(key)) {
            fail(error, where + QStringLiteral("bad key name"));
            return std::nullopt;
        }
        if (section->contains(key)) {
            fail(error, where + QStringLiteral("key given twice"));
            return std::nullopt;
        }
        // Trimmed, and it may be empty: "key=" stores an empty value.
        section->insert(key, line.mid(eq + 1).trimmed());
    }
    return ini;
}

bool IniText::hasSection(const QString &section) const
{
    // Lower-cased to match how parse() stored the names.
    return m_sections.contains(section.toLower());
}

std::optional<QString> IniText::value(const QString &section, const QString &key) const
{
    const auto s = m_sections.constFind(section.toLower());
    if (s == m_sections.constEnd())
        return std::nullopt;
    const auto v = s->constFind(key.toLower());
    if (v == s->constEnd())
        return std::nullopt;
    return *v;
}
