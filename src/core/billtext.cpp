/*
 * Turns a bill file's bytes into text and that text into values. decodeBillBytes picks the
 * encoding and refuses empty or binary files. splitCsv cuts the text into records whose cells sit
 * back to back in one string. parseBillAmount, parseBillDate and parseQifDate each read a single
 * cell, and csvCell quotes a cell for writing. Nothing is kept between calls except the compiled
 * regular expressions.
 */
#include "core/billtext.h"

#include "core/gbk.h"

#include <QRegularExpression>
#include <QStringDecoder>

// Utf8 breaks out to the final return, which also answers any value outside the enum.
QString billEncodingName(BillEncoding encoding)
{
    switch (encoding) {
    case BillEncoding::Utf8Bom:
        return QStringLiteral("UTF-8 (BOM)");
    case BillEncoding::Gbk:
        return QStringLiteral("GBK");
    case BillEncoding::Utf8:
        break;
    }
    return QStringLiteral("UTF-8");
}

namespace {

// Only the first 64 KiB is examined. A NUL byte there decides at once; otherwise control bytes
// other than line feed, carriage return, tab and form feed are counted. With 1000 bytes, 51 of
// them give 1020 > 1000, which is binary, while 50 give exactly 1000 and the file is still text.
bool looksBinary(const QByteArray &bytes)
{
    const qsizetype n = std::min<qsizetype>(bytes.size(), 65536);
    qsizetype control = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0)
            return true;
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f')
            ++control;
    }
    return control * 20 > n; // more than one byte in twenty is a control byte
}

} // namespace

DecodedBill decodeBillBytes(const QByteArray &bytes)
{
    DecodedBill result;
    QByteArrayView body(bytes);
    if (body.startsWith("\xEF\xBB\xBF")) {
        result.encoding = BillEncoding::Utf8Bom;
        body = body.sliced(3);
    }
    // Emptiness is judged after the mark is removed and blanks are trimmed, so a file holding only
    // a mark and line breaks counts as empty.
    if (body.trimmed().isEmpty()) {
        result.error = QStringLiteral("文件是空的");
        return result;
    }
    if (looksBinary(body.toByteArray())) {
        result.error = QStringLiteral("不是文本文件");
        return result;
    }
    // A marked file is decoded without a validity check, so it never falls back to GBK.
    if (result.encoding == BillEncoding::Utf8Bom) {
        result.text = QString::fromUtf8(body);
        return result;
    }
    // One invalid sequence anywhere in the body sends the whole file to GBK.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError()) {
        result.text = std::move(text);
        return result;
    }
    result.encoding = BillEncoding::Gbk;
    result.text = fromGbk(body.toByteArray());
    return result;
}

// Each entry of m_ends is where a cell ends in m_text. Cells "ab", "" and "c" give text "abc" and
// ends 2, 2, 3; cell 1 then spans 2 to 2 and is empty.
CsvRecord CsvRecord::fromCells(int line, const QStringList &cells)
{
    CsvRecord record;
    record.line = line;
    qsizetype total = 0;
    for (const QString &cell : cells)
        total += cell.size();
    record.m_text.reserve(total);
    record.m_ends.reserve(cells.size());
    for (const QString &cell : cells) {
        record.m_text += cell;
        record.m_ends.append(int(record.m_text.size()));
    }
    return record;
}

QStringView CsvRecord::cellView(qsizetype index) const
{
    if (index < 0 || index >= m_ends.size())
        return {};
    const int start = index == 0 ? 0 : m_ends[index - 1];
    return QStringView(m_text).mid(start, m_ends[index] - start);
}

QStringList CsvRecord::cells() const
{
    QStringList list;
    list.reserve(m_ends.size());
    for (qsizetype i = 0; i < m_ends.size(); ++i)
        list << cell(i);
    return list;
}

// Each pass of the outer loop reads one record, while the inner loop walks the characters either
// inside quotes or outside them.
QVector<CsvRecord> splitCsv(const QString &text, const std::function<bool(qsizetype)> &stop)
{
    QVector<CsvRecord> records;
    const qsizetype n = text.size();
    const QChar *s = text.constData();
    qsizetype i = 0;
    int line = 1;
    QStringList cells; // of the record being read; its buffers are used again for the next
    while (i < n) {
        cells.clear();
        const int firstLine = line;
        QString cell;
        bool quoted = false;
        bool endOfRecord = false;
        while (i < n && !endOfRecord) {
            const QChar c = s[i];
            if (quoted) {
                if (c == u'"') {
                    // Inside quotes, a doubled quote stands for one quote, and a single quote ends
                    // the quoting. Characters after it, up to the next comma, join the same cell
                    // as plain text.
                    if (i + 1 < n && s[i + 1] == u'"') {
                        cell += u'"';
                        i += 2;
                    } else {
                        quoted = false;
                        ++i;
                    }
                    continue;
                }
                // Counted so that later records keep correct line numbers; a CRLF counts once, at
                // its LF.
                if (c == u'\n' || (c == u'\r' && !(i + 1 < n && s[i + 1] == u'\n')))
                    ++line;
                cell += c;
                ++i;
                continue;
            }
            // A quote opens quoting only while the cell holds nothing but blanks, and those blanks
            // are dropped. A quote later in an unquoted cell stays as text.
            if (c == u'"' && cell.trimmed().isEmpty()) {
                cell.clear();
                quoted = true;
                ++i;
            } else if (c == u',') {
                cells << cell.trimmed();
                cell.clear();
                ++i;
            } else if (c == u'\r' || c == u'\n') {
                i += (c == u'\r' && i + 1 < n && s[i + 1] == u'\n') ? 2 : 1;
                ++line;
                endOfRecord = true;
            } else {
                cell += c;
                ++i;
            }
        }
        // The last cell is added whether the record ended at a break or at the end of the text. So
        // a blank line gives a record of one empty cell, and a quote left open keeps what it
        // gathered.
        cells << cell.trimmed();
        records.append(CsvRecord::fromCells(firstLine, cells));
        // Asked after every 4096th record, with the number of characters read so far.
        if (stop && (records.size() & 4095) == 0 && stop(i))
            break;
    }
    return records;
}

BillAmount parseBillAmount(const QString &input)
{
    QString t = input.trimmed();
    BillAmount result;
    if (t.isEmpty()) {
        result.reason = QStringLiteral("金额为空");
        return result;
    }
    bool negative = false;
    if (t.startsWith(u'(') && t.endsWith(u')')) {
        negative = true;
        t = t.mid(1, t.size() - 2).trimmed();
    }
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        // A sign inside parentheses flips them: "(-5)" reads as positive and "(+5)" as negative.
        negative = negative != (t[0] == u'-');
        t = t.mid(1).trimmed();
    }
    // Only the first currency mark that matches is removed, in any letter case, so "rmb 5" reads
    // as 5.
    for (const QString &sign : {QStringLiteral("¥"), QStringLiteral("￥"), QStringLiteral("RMB"),
                                QStringLiteral("CNY"), QStringLiteral("$")}) {
        if (t.startsWith(sign, Qt::CaseInsensitive)) {
            t = t.mid(sign.size()).trimmed();
            break;
        }
    }
    if (t.endsWith(u'元'))
        t.chop(1);
    // A sign after the currency mark counts only when no sign came before it; otherwise it stays,
    // and the shape check refuses the amount.
    if (!negative && (t.startsWith(u'-') || t.startsWith(u'+'))) { // "¥-12.00"
        negative = t[0] == u'-';
        t = t.mid(1);
    }
    // Grouped digits must come in threes after a lead of one to three digits. Any number of
    // decimals passes here, "12." included; the limit is applied below.
    static const QRegularExpression shape(QStringLiteral("^(\\d{1,3}(?:,\\d{3})+|\\d+)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = shape.match(t);
    if (!m.hasMatch()) {
        result.reason = QStringLiteral("金额无法识别: %1").arg(input.trimmed());
        return result;
    }
    QString whole = m.captured(1);
    whole.remove(u',');
    QString decimals = m.captured(2);
    // Zeros past the second decimal are dropped: "1.2500" keeps "25", while "1.255" keeps three
    // digits and is refused.
    while (decimals.size() > 2 && decimals.endsWith(u'0'))
        decimals.chop(1);
    if (decimals.size() > 2) {
        result.reason = QStringLiteral("金额超过两位小数: %1").arg(input.trimmed());
        return result;
    }
    // Leading zeros are removed before the length check, so padding does not make an amount too
    // large. Thirteen digits times 100 stays well inside qint64.
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (whole.size() > 13) {
        result.reason = QStringLiteral("金额过大: %1").arg(input.trimmed());
        return result;
    }
    // For "¥1,234.5": whole is 1234, decimals are padded to "50", and cents come to 123450.
    decimals = decimals.leftJustified(2, u'0');
    const qint64 cents = whole.toLongLong() * 100 + decimals.toLongLong();
    result.cents = negative ? -cents : cents;
    return result;
}

namespace {

// Only the year range is checked here; an impossible month or day gives an invalid QDate from the
// constructor.
QDate storableDate(int y, int m, int d)
{
    if (y < 1900 || y > 9999)
        return {};
    return QDate(y, m, d);
}

} // namespace

QDate parseBillDate(const QString &input)
{
    const QString t = input.trimmed();
    // Both forms capture year, month and day as groups 1 to 3. Time of day, fractions and a
    // bracketed zone are matched but ignored.
    static const QRegularExpression separated(
        QStringLiteral("^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?(?:(?:[ "
                       "T]+|$)(?:\\d{1,2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?)?\\s*)$"));
    static const QRegularExpression compact(
        QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:\\d{4,6}(?:\\.\\d+)?)?(?:\\[[^\\]]*\\])?$"));
    QRegularExpressionMatch m = separated.match(t);
    if (!m.hasMatch())
        m = compact.match(t);
    if (!m.hasMatch())
        return {};
    return storableDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

QDate parseQifDate(const QString &input)
{
    const QString t = input.trimmed();
    static const QRegularExpression yearFirst(QStringLiteral("^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})$"));
    QRegularExpressionMatch m = yearFirst.match(t);
    if (m.hasMatch())
        return storableDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    static const QRegularExpression monthFirst(
        QStringLiteral("^(\\d{1,2})\\s*[-/.]\\s*(\\d{1,2})\\s*(['/.-])\\s*(\\d{2}|\\d{4})$"));
    m = monthFirst.match(t);
    if (!m.hasMatch())
        return {};
    // "12/1'26" has an apostrophe, so the year is 2026. "12-1-85" gives 1985, and "12-1-26" gives
    // 2026 because 26 is below 70.
    int year = m.captured(4).toInt();
    if (m.captured(4).size() == 2)
        year += (m.captured(3) == QLatin1String("'") || year < 70) ? 2000 : 1900;
    return storableDate(year, m.captured(1).toInt(), m.captured(2).toInt());
}

QString csvCell(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}
