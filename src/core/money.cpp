/*
 * Money::parse folds full-width characters, then scans the sign, whole digits and decimals by
 * hand. Every text form is built by formatCents; toYuan and toGroupedYuan then place the yuan sign
 * after any minus.
 */
#include "core/money.h"

namespace {

// Folds full-width digits, point and signs to their ASCII forms.
QString foldFullWidth(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        // U+3002, the ideographic full stop, is read as a point as well.
        if (u >= 0xFF10 && u <= 0xFF19)
            out.append(QChar(u - 0xFF10 + '0'));
        else if (u == 0xFF0E || u == 0x3002)
            out.append(QLatin1Char('.'));
        else if (u == 0xFF0D)
            out.append(QLatin1Char('-'));
        else if (u == 0xFF0B)
            out.append(QLatin1Char('+'));
        else
            out.append(c);
    }
    return out;
}

QString formatCents(qint64 cents, bool grouped)
{
    const bool negative = cents < 0;
    // Negating via cents + 1 keeps the smallest qint64 from overflowing.
    const quint64 abs = negative ? quint64(-(cents + 1)) + 1 : quint64(cents);
    QString whole = QString::number(abs / 100);
    if (grouped) {
        // Commas go in from the right every three digits, so 1234567 becomes 1,234,567.
        for (int i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, QLatin1Char(','));
    }
    const QString frac = QStringLiteral("%1").arg(abs % 100, 2, 10, QLatin1Char('0'));
    return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.') + frac;
}

} // namespace

std::optional<Money> Money::parse(const QString &input)
{
    const QString text = foldFullWidth(input.trimmed());
    if (text.isEmpty())
        return std::nullopt;
    int pos = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')) {
        negative = text[0] == QLatin1Char('-');
        pos = 1;
    }
    qint64 whole = 0;
    int wholeDigits = 0;
    // The check for codes below 128 keeps out digits of other scripts, which isDigit accepts.
    while (pos < text.size() && text[pos].isDigit() && text[pos].unicode() < 128) {
        if (++wholeDigits > 13)
            return std::nullopt;
        whole = whole * 10 + (text[pos].unicode() - '0');
        ++pos;
    }
    qint64 frac = 0;
    int fracDigits = 0;
    if (pos < text.size() && text[pos] == QLatin1Char('.')) {
        ++pos;
        while (pos < text.size() && text[pos].isDigit() && text[pos].unicode() < 128) {
            if (++fracDigits > 2)
                return std::nullopt;
            frac = frac * 10 + (text[pos].unicode() - '0');
            ++pos;
        }
    }
    // The whole text must be used up and must hold a digit. So "-" and "." are refused, ".5" gives
    // 50 cents and "5." gives 500.
    if (pos != text.size() || wholeDigits + fracDigits == 0)
        return std::nullopt;
    // A single decimal is tenths, so "12.5" becomes 1250 cents.
    if (fracDigits == 1)
        frac *= 10;
    const qint64 cents = whole * 100 + frac;
    return Money(negative ? -cents : cents);
}

QString Money::toYuan() const
{
    const QString body = formatCents(m_cents, false);
    // For -150 cents, the body "-1.50" is shown as "-￥1.50".
    return m_cents < 0 ? QStringLiteral("-￥") + body.mid(1) : QStringLiteral("￥") + body;
}

QString Money::toGroupedYuan() const
{
    const QString body = formatCents(m_cents, true);
    return m_cents < 0 ? QStringLiteral("-￥") + body.mid(1) : QStringLiteral("￥") + body;
}

QString Money::toFixed2() const
{
    return formatCents(m_cents, false);
}

QString Money::toPlainText() const
{
    QString s = formatCents(m_cents, false);
    // Zeros go first, then a bare point: "12.00" becomes "12", "0.00" becomes "0" and "1234.50"
    // becomes "1234.5".
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}
