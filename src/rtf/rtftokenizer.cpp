/*
 * Splits RTF bytes into tokens on demand, with m_pos as its only position. next() returns braces
 * and runs of plain text itself and passes each backslash to readControl, which reads a control
 * symbol, a \'hh byte or a control word with its optional parameter; \binN instead yields the next
 * N raw bytes. End comes once the data is used up, including when it stops inside an escape.
 */
#include "rtf/rtftokenizer.h"

#include "core/hexdigit.h"

#include <limits>

namespace {

// Only the first 32 letters of a longer word are kept in its token.
constexpr int kMaxWordLetters = 32;
// Digits past ten are read but ignored, so the value fits in qint64 before clamping.
constexpr int kMaxParamDigits = 10;

RtfToken token(RtfToken::Type type)
{
    RtfToken t;
    t.type = type;
    return t;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Bytes that end a text run: the three specials and the control bytes other than tab.
bool endsText(unsigned char c)
{
    // Bytes of 0x80 and above continue a run, so non-ASCII text stays in it.
    return c == '\\' || c == '{' || c == '}' || (c < 0x20 && c != '\t');
}

} // namespace

RtfToken RtfTokenizer::next()
{
    const qsizetype size = m_data.size();
    while (m_pos < size) {
        const auto c = static_cast<unsigned char>(m_data[m_pos]);
        if (c == '{') {
            ++m_pos;
            return token(RtfToken::GroupStart);
        }
        if (c == '}') {
            ++m_pos;
            return token(RtfToken::GroupEnd);
        }
        if (c == '\\')
            return readControl();
        if (c < 0x20 && c != '\t') {
            ++m_pos; // raw CR, LF and other control bytes carry nothing
            continue;
        }
        const qsizetype start = m_pos;
        while (m_pos < size && !endsText(static_cast<unsigned char>(m_data[m_pos])))
            ++m_pos;
        RtfToken t = token(RtfToken::Text);
        t.word = m_data.sliced(start, m_pos - start);
        return t;
    }
    return token(RtfToken::End);
}

RtfToken RtfTokenizer::readControl()
{
    const qsizetype size = m_data.size();
    ++m_pos; // the backslash
    if (m_pos >= size)
        return token(RtfToken::End);
    const char c = m_data[m_pos];

    if (!isLetter(c)) {
        ++m_pos;
        if (c == '\'') {
            if (m_pos + 1 >= size) {
                m_pos = size; // an escape cut off by the end of the data
                return token(RtfToken::End);
            }
            {
                const int hi = hexDigitValue(static_cast<unsigned char>(m_data[m_pos]));
                const int lo = hexDigitValue(static_cast<unsigned char>(m_data[m_pos + 1]));
                if (hi >= 0 && lo >= 0) {
                    m_pos += 2;
                    RtfToken t = token(RtfToken::HexByte);
                    t.byte = static_cast<unsigned char>(hi * 16 + lo);
                    return t;
                }
            }
            // Not two hex digits: the escape stands for nothing and what follows is read as usual.
        }
        RtfToken t = token(RtfToken::ControlSymbol);
        // A backslash before CR or LF becomes '\n', which the reader treats as a paragraph end.
        t.symbol = (c == '\r' || c == '\n') ? '\n' : c;
        return t;
    }

    const qsizetype start = m_pos;
    while (m_pos < size && isLetter(m_data[m_pos]))
        ++m_pos;
    RtfToken t = token(RtfToken::ControlWord);
    t.word = m_data.sliced(start, qMin<qsizetype>(m_pos - start, kMaxWordLetters));

    bool negative = false;
    // A minus counts only before a digit, so the word in \li-x has no parameter and the minus
    // stays as text.
    if (m_pos + 1 < size && m_data[m_pos] == '-' && isDigit(m_data[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    if (m_pos < size && isDigit(m_data[m_pos])) {
        qint64 value = 0;
        int digits = 0;
        while (m_pos < size && isDigit(m_data[m_pos])) {
            if (digits++ < kMaxParamDigits)
                value = value * 10 + (m_data[m_pos] - '0');
            ++m_pos;
        }
        if (negative)
            value = -value;
        value =
            qBound(qint64(std::numeric_limits<int>::min()), value, qint64(std::numeric_limits<int>::max()));
        t.hasParam = true;
        t.param = int(value);
    }
    if (m_pos < size && m_data[m_pos] == ' ')
        ++m_pos; // the delimiter belongs to the word

    // \binN takes the next N bytes whatever they are, none when N is missing or not positive, and
    // never more than remain; the bin word itself is not returned.
    if (t.word == "bin") {
        const qsizetype want = t.hasParam && t.param > 0 ? t.param : 0;
        const qsizetype take = qMin(want, size - m_pos);
        RtfToken b = token(RtfToken::Binary);
        b.word = m_data.sliced(m_pos, take);
        m_pos += take;
        return b;
    }
    return t;
}
