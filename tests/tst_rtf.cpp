/*
 * Tests the RTF reader and writer against fixture files, hand-built byte strings and documents
 * built in code. The fixture tests are table-driven: claimsTable lists claims about a fixture, and
 * checkClaim loads it and compares claimValue's answer with the expected string. A claim can be
 * the document text, the block count, a block's alignment or list, or a character property over a
 * substring. Loading can go straight from the file or through writeRtf and back. The
 * anonymous-namespace helpers turn formats into short names, so claims and round-trip checks
 * become plain string comparisons. The other slots feed truncated, malformed, oversized and
 * picture-bearing input to readRtf and check the text and images it yields.
 */
#include "rtf/rtfimages.h"
#include "rtf/rtfreader.h"
#include "rtf/rtfwriter.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QtTest>

namespace {

// Reads a fixture from the TALLIVO_FIXTURES/rtf directory; a missing file stops the whole run
// through qFatal rather than failing one row.
QByteArray fixtureBytes(const QString &name)
{
    QFile f(QStringLiteral(TALLIVO_FIXTURES "/rtf/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// The expected plain text of a fixture sits beside it as "<name>.expected.txt", read as UTF-8.
QString expectedText(const QString &fixture)
{
    return QString::fromUtf8(fixtureBytes(fixture + QStringLiteral(".expected.txt")));
}

// The centre flag is tested first; any value with none of the centre, right or justify flags,
// including an unset alignment of 0, counts as left.
QString alignName(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignJustify)
        return QStringLiteral("justify");
    return QStringLiteral("left");
}

// A block outside any list gives "none"; every style other than these four collapses to "other".
QString listName(const QTextList *list)
{
    if (!list)
        return QStringLiteral("none");
    switch (list->format().style()) {
    case QTextListFormat::ListDisc:
        return QStringLiteral("disc");
    case QTextListFormat::ListCircle:
        return QStringLiteral("circle");
    case QTextListFormat::ListSquare:
        return QStringLiteral("square");
    case QTextListFormat::ListDecimal:
        return QStringLiteral("decimal");
    default:
        return QStringLiteral("other");
    }
}

// Family is the first FontFamilies entry, or empty if unset. Point size prints with
// QString::number, so 10.5 gives "10.5" and 10 gives "10". A foreground with no brush is "auto",
// which tells it apart from an explicit black. Styles come in the fixed order bold, italic,
// underline, strike, and any weight at or above QFont::Bold counts as bold.
QString charValue(const QTextCharFormat &f, const QString &property)
{
    if (property == QLatin1String("family"))
        return f.property(QTextFormat::FontFamilies).toStringList().value(0);
    if (property == QLatin1String("pointSize"))
        return QString::number(f.fontPointSize());
    if (property == QLatin1String("color"))
        return f.foreground().style() == Qt::NoBrush ? QStringLiteral("auto") : f.foreground().color().name();
    if (property == QLatin1String("styles")) {
        QStringList s;
        if (f.fontWeight() >= QFont::Bold)
            s << QStringLiteral("bold");
        if (f.fontItalic())
            s << QStringLiteral("italic");
        if (f.fontUnderline())
            s << QStringLiteral("underline");
        if (f.fontStrikeOut())
            s << QStringLiteral("strike");
        return s.isEmpty() ? QStringLiteral("none") : s.join(QLatin1Char(' '));
    }
    // An unknown property comes back as a message, so a typo in the table fails visibly instead of
    // matching.
    return QStringLiteral("unknown property ") + property;
}

// The value of one claim about a loaded document. A character property must hold for every
// character of every occurrence of `substring` in the block; otherwise the differing values
// come back joined by '|'.
QString claimValue(const QTextDocument &doc, int blockNumber, const QString &substring,
                   const QString &property)
{
    // Document-wide claims ignore block and substring, which is why their rows pass -1 and an
    // empty string.
    if (property == QLatin1String("text"))
        return doc.toPlainText();
    if (property == QLatin1String("blocks"))
        return QString::number(doc.blockCount());
    const QTextBlock block = doc.findBlockByNumber(blockNumber);
    // A block number outside the document gives an invalid block, reported as a value that no row
    // expects.
    if (!block.isValid())
        return QStringLiteral("no block");
    if (property == QLatin1String("align"))
        return alignName(block.blockFormat().alignment());
    if (property == QLatin1String("list"))
        return listName(block.textList());
    if (property == QLatin1String("listItems"))
        return block.textList() ? QString::number(block.textList()->count()) : QStringLiteral("0");
    // values keeps first-seen order without duplicates, so a uniform run yields one value and a
    // mixed one yields, for example, "bold|none".
    QStringList values;
    const QString text = block.text();
    int from = text.indexOf(substring);
    if (from < 0)
        return QStringLiteral("substring not found");
    // Each new search starts at from + 1, so overlapping occurrences are checked too: "aa" in
    // "aaa" is checked at offsets 0 and 1.
    for (; from >= 0; from = text.indexOf(substring, from + 1)) {
        for (int i = from; i < from + substring.size(); ++i) {
            // For a block starting at document position 40 and i = 0, the cursor goes to 41 and so
            // reports the block's first character.
            QTextCursor c(block);
            c.setPosition(block.position() + i + 1); // the format of the character before
            const QString v = charValue(c.charFormat(), property);
            if (!values.contains(v))
                values << v;
        }
    }
    return values.join(QLatin1Char('|'));
}

// A round trip writes the loaded document and reads the result into the same document. The claims
// then describe what survived one save and load. This relies on readRtf replacing the earlier
// content, which loadingIsNotAnEdit also checks.
void loadFixture(const QString &fixture, bool roundTrip, QTextDocument *doc)
{
    readRtf(fixtureBytes(fixture + QStringLiteral(".rtf")), doc);
    if (roundTrip) {
        const QByteArray written = writeRtf(*doc);
        readRtf(written, doc);
    }
}

// Lower-case hex, the form picture data takes in the tests; one row upper-cases it to check the
// reader accepts both.
QByteArray hexOf(const QByteArray &bytes)
{
    return bytes.toHex();
}

// Encodes the image into memory in the named format; these bytes are what a picture group carries.
QByteArray imageBytes(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A 7 by 5 image whose colours depend on position. Channels peak at 6 * 30 = 180 red and 4 * 50 =
// 200 green, all within 0 to 255. The small odd size makes the scaled and goal sizes below easy to
// check.
QImage testImage()
{
    QImage image(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 30, y * 50, 200));
    return image;
}

// The image formats of a document, in order.
QVector<QTextImageFormat> imagesOf(const QTextDocument &doc)
{
    // Collects, in document order, the image format of each fragment that has one.
    QVector<QTextImageFormat> images;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                images << it.fragment().charFormat().toImageFormat();
    return images;
}

} // namespace

// The claim tests run every table row twice, once straight from the fixture and once after a round
// trip.
class TestRtf : public QObject
{
    Q_OBJECT

private:
    void claimsTable();
    void checkClaim(bool roundTrip);

private slots:
    // QTest fills rows by running each slot's _data companion, so both claim slots share
    // claimsTable's rows; claimsTable and checkClaim are not slots, so QTest never runs them
    // directly.
    void fixtureClaims_data() { claimsTable(); }
    void fixtureClaims() { checkClaim(false); }
    void roundTripClaims_data() { claimsTable(); }
    void roundTripClaims() { checkClaim(true); }

    void truncatedFixturesKeepWhatWasRead_data();
    void truncatedFixturesKeepWhatWasRead();
    void badInput_data();
    void badInput();
    void tenMegabytesOfText();
    void pictures_data();
    void pictures();
    void picturesSurviveRoundTrip();
    void writerUsesGbkPairsAndUnicodeEscapes();
    void editorFormatsSurviveRoundTrip();
    void loadingIsNotAnEdit();
};

void TestRtf::claimsTable()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("block");
    QTest::addColumn<QString>("substring");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("expected");

    // Row names join fixture, block, substring and property, for example "richedit-styles #1 粗体
    // styles". The two-argument arg fills %3 and %4 in one pass, so a "%" inside a substring is
    // not taken as a placeholder.
    auto row = [](const char *fixture, int block, const QString &sub, const char *property,
                  const QString &value) {
        const QString name = QStringLiteral("%1 #%2 %3 %4")
                                 .arg(QLatin1String(fixture))
                                 .arg(block)
                                 .arg(sub, QLatin1String(property));
        QTest::newRow(qPrintable(name))
            << QString::fromLatin1(fixture) << block << sub << QString::fromLatin1(property) << value;
    };
    // Empty substring for rows whose claim concerns a whole block or document.
    const QString none;
    for (const char *f : {"richedit-plain", "richedit-styles", "richedit-paragraphs", "richedit-tricky"})
        row(f, -1, none, "text", expectedText(QLatin1String(f)));
    row("richedit-plain", -1, none, "blocks", QStringLiteral("2"));
    row("richedit-styles", -1, none, "blocks", QStringLiteral("7"));
    row("richedit-paragraphs", -1, none, "blocks", QStringLiteral("9"));
    row("richedit-tricky", -1, none, "blocks", QStringLiteral("5"));

    const QString plain0 = QStringLiteral("今天是2009年11月10日，天气晴。Today is sunny.");
    const QString plain1 = QStringLiteral("午饭花了 35.5 元（rice & tea），账本存在 D:\\账本\\{2009}。");
    // Both lines of the plain fixture get the same five claims; b is 0 for the first string and 1
    // for the second.
    for (const QString &s : {plain0, plain1}) {
        const int b = s == plain0 ? 0 : 1;
        row("richedit-plain", b, s, "family", QStringLiteral("宋体"));
        row("richedit-plain", b, s, "pointSize", QStringLiteral("10"));
        row("richedit-plain", b, s, "color", QStringLiteral("#000000"));
        row("richedit-plain", b, s, "styles", QStringLiteral("none"));
        row("richedit-plain", b, none, "align", QStringLiteral("left"));
    }

    const char *st = "richedit-styles";
    row(st, 0, QStringLiteral("Arial Black 9, "), "family", QStringLiteral("Arial Black"));
    row(st, 0, QStringLiteral("Arial Black 9, "), "pointSize", QStringLiteral("9"));
    row(st, 0, QStringLiteral("宋体 10.5, "), "family", QStringLiteral("宋体"));
    row(st, 0, QStringLiteral("宋体 10.5, "), "pointSize", QStringLiteral("10.5"));
    row(st, 0, QStringLiteral("黑体 16"), "family", QStringLiteral("黑体"));
    row(st, 0, QStringLiteral("黑体 16"), "pointSize", QStringLiteral("16"));
    row(st, 1, QStringLiteral("粗体"), "styles", QStringLiteral("bold"));
    row(st, 1, QStringLiteral("斜体"), "styles", QStringLiteral("italic"));
    row(st, 1, QStringLiteral("下划线"), "styles", QStringLiteral("underline"));
    row(st, 1, QStringLiteral("删除线"), "styles", QStringLiteral("strike"));
    row(st, 1, QStringLiteral("ALL"), "styles", QStringLiteral("bold italic underline strike"));
    // A lone space between styled words must carry no styles, so formatting does not leak across
    // runs.
    row(st, 1, QStringLiteral(" "), "styles", QStringLiteral("none"));
    row(st, 2, QStringLiteral("红色 "), "color", QStringLiteral("#ff0000"));
    row(st, 2, QStringLiteral("蓝色 "), "color", QStringLiteral("#0000ff"));
    row(st, 2, QStringLiteral("绿色 "), "color", QStringLiteral("#008000"));
    row(st, 2, QStringLiteral("黑色 "), "color", QStringLiteral("#000000"));
    // The run coloured "auto" must come back with no foreground brush, which the row above
    // distinguishes from black.
    row(st, 2, QStringLiteral("auto"), "color", QStringLiteral("auto"));
    // Blocks 3 and 4 expect a bold red run to continue across the paragraph mark and to end before
    // the comma run, which returns to none and black.
    row(st, 3, QStringLiteral("第四段粗体红色"), "styles", QStringLiteral("bold"));
    row(st, 3, QStringLiteral("第四段粗体红色"), "color", QStringLiteral("#ff0000"));
    row(st, 4, QStringLiteral("第五段仍是粗体红色"), "styles", QStringLiteral("bold"));
    row(st, 4, QStringLiteral("第五段仍是粗体红色"), "color", QStringLiteral("#ff0000"));
    row(st, 4, QStringLiteral("，此后正常。"), "styles", QStringLiteral("none"));
    row(st, 4, QStringLiteral("，此后正常。"), "color", QStringLiteral("#000000"));
    row(st, 5, QStringLiteral("ABC"), "styles", QStringLiteral("bold italic underline strike"));
    row(st, 5, QStringLiteral("ABC"), "color", QStringLiteral("#0000ff"));
    row(st, 5, QStringLiteral("ABC"), "pointSize", QStringLiteral("14"));
    row(st, 5, QStringLiteral("abc"), "styles", QStringLiteral("none"));
    row(st, 5, QStringLiteral("abc"), "family", QStringLiteral("宋体"));
    row(st, 5, QStringLiteral("abc"), "pointSize", QStringLiteral("10"));
    row(st, 5, QStringLiteral("abc"), "color", QStringLiteral("#000000"));
    // Block 6 has accented Latin text, a curly quote and the euro sign in a Western font, next to
    // text in another Chinese font.
    row(st, 6, QStringLiteral("café don’t €5 "), "family", QStringLiteral("Times New Roman"));
    row(st, 6, QStringLiteral("日記"), "family", QStringLiteral("細明體"));

    const char *pa = "richedit-paragraphs";
    // Alignment is pinned per block, and a three-item disc list spans blocks 5 to 7, with blocks 4
    // and 8 outside it.
    row(pa, 0, none, "align", QStringLiteral("center"));
    row(pa, 0, QStringLiteral("旅行日记"), "styles", QStringLiteral("bold"));
    row(pa, 0, QStringLiteral("旅行日记"), "family", QStringLiteral("宋体"));
    row(pa, 0, QStringLiteral("旅行日记"), "pointSize", QStringLiteral("16"));
    row(pa, 1, none, "align", QStringLiteral("center"));
    row(pa, 2, none, "align", QStringLiteral("right"));
    row(pa, 3, none, "align", QStringLiteral("left"));
    row(pa, 4, none, "align", QStringLiteral("left"));
    row(pa, 4, none, "list", QStringLiteral("none"));
    row(pa, 5, none, "list", QStringLiteral("disc"));
    row(pa, 6, none, "list", QStringLiteral("disc"));
    row(pa, 7, none, "list", QStringLiteral("disc"));
    // Block 5's list must hold three items, so all three blocks have to share one QTextList rather
    // than form three single-item lists.
    row(pa, 5, none, "listItems", QStringLiteral("3"));
    row(pa, 5, QStringLiteral("西湖"), "family", QStringLiteral("宋体"));
    row(pa, 6, QStringLiteral("灵隐寺"), "family", QStringLiteral("宋体"));
    row(pa, 7, QStringLiteral("河坊街"), "family", QStringLiteral("宋体"));
    row(pa, 8, none, "list", QStringLiteral("none"));
    row(pa, 8, none, "align", QStringLiteral("left"));

    // Block 0 includes a character outside 16 bits; block 1 interleaves Latin letters with
    // Chinese, and all of it must keep one family.
    row("richedit-tricky", 0, QStringLiteral("你好！ Unicode 😀"), "family", QStringLiteral("Arial"));
    row("richedit-tricky", 1, QStringLiteral("世界ab我cd们ef"), "family", QStringLiteral("宋体"));
}

void TestRtf::checkClaim(bool roundTrip)
{
    QFETCH(QString, fixture);
    QFETCH(int, block);
    QFETCH(QString, substring);
    QFETCH(QString, property);
    QFETCH(QString, expected);
    // A fresh document for each row, so rows cannot affect each other.
    QTextDocument doc;
    loadFixture(fixture, roundTrip, &doc);
    QCOMPARE(claimValue(doc, block, substring, property), expected);
}

void TestRtf::truncatedFixturesKeepWhatWasRead_data()
{
    QTest::addColumn<QString>("fixture");
    for (const char *f : {"richedit-plain", "richedit-styles", "richedit-paragraphs", "richedit-tricky"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

// Cut at every byte, the reader shows a beginning of the text: nothing read before the cut
// is lost or garbled. At the cut itself an unfinished GBK pair may show as U+FFFD and a \uN
// cut inside its number as another character.
void TestRtf::truncatedFixturesKeepWhatWasRead()
{
    QFETCH(QString, fixture);
    const QByteArray bytes = fixtureBytes(fixture + QStringLiteral(".rtf"));
    const QString expected = expectedText(fixture);
    // Bytes cut before "{\rtf" are not RTF at all.
    for (qsizetype n = 5; n <= bytes.size(); ++n) {
        QTextDocument doc;
        readRtf(bytes.left(n), &doc);
        QString text = doc.toPlainText();
        text.remove(QChar(0xFFFD));
        // qMin keeps an empty result empty instead of chopping past its start; any other result
        // loses its last character, the one a cut may have misread.
        if (!expected.startsWith(text.chopped(qMin<qsizetype>(1, text.size()))))
            QFAIL(qPrintable(QStringLiteral("cut at %1: %2").arg(n).arg(text)));
    }
}

void TestRtf::badInput_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");

    // Both deep rows nest 100,000 groups; the single character inside must still come out.
    const int deep = 100000;
    QTest::newRow("100,000 nested groups")
        << QByteArray("{\\rtf1 ") + QByteArray(deep, '{') + "x" + QByteArray(deep, '}') + "}"
        << QStringLiteral("x");
    QTest::newRow("100,000 groups never closed")
        << QByteArray("{\\rtf1 ") + QByteArray(deep, '{') + "x" << QStringLiteral("x");
    // Text after the brace that closes the outer group is ignored, so "b" does not appear.
    QTest::newRow("extra closing braces") << QByteArray("{\\rtf1 a}}}}b") << QStringLiteral("a");
    // Groups never closed still give their text when input ends.
    QTest::newRow("groups left open") << QByteArray("{\\rtf1 a{{{b") << QStringLiteral("ab");
    // \bin999 inside an ignorable \* destination asks for more bytes than remain; the reader stops
    // there and keeps "a".
    QTest::newRow("bin longer than the data")
        << QByteArray("{\\rtf1 a{\\*\\x\\bin999 xyz") << QStringLiteral("a");
    // A claim of 1,000,000,000 binary bytes consumes the rest of this short input, "b" included.
    QTest::newRow("1 GB bin claim") << QByteArray("{\\rtf1 a\\bin1000000000 b}") << QStringLiteral("a");
    // A negative length counts as no binary data, so "b" stays text.
    QTest::newRow("negative bin") << QByteArray("{\\rtf1 a\\bin-5 b}") << QStringLiteral("ab");
    QTest::newRow("u-32768") << QByteArray("{\\rtf1 \\u-32768?}") << QString(QChar(0x8000));
    // 99999 does not fit in 16 bits and becomes U+FFFD; its "?" fallback is still skipped and "x"
    // kept.
    QTest::newRow("u beyond 16 bits") << QByteArray("{\\rtf1 \\u99999?x}") << QStringLiteral("\uFFFDx");
    // \' followed by letters that are not hex keeps those letters as text.
    QTest::newRow("hex escape without hex") << QByteArray("{\\rtf1 a\\'zzb}") << QStringLiteral("azzb");
    QTest::newRow("hex escape cut off") << QByteArray("{\\rtf1 a\\'c") << QStringLiteral("a");
    // Under code page 936, a lead byte followed by a paragraph mark instead of a trail byte
    // becomes U+FFFD, and the paragraph still breaks.
    QTest::newRow("lead byte without trail")
        << QByteArray("{\\rtf1\\ansicpg936 \\'c4\\par x}") << QStringLiteral("\uFFFD\nx");
    // -8704 + 65536 = 56832 = U+DE00, a low surrogate with no high one before it; -10179 + 65536 =
    // 55357 = U+D83D, a high surrogate followed by a plain letter. Each becomes U+FFFD.
    QTest::newRow("lone low surrogate") << QByteArray("{\\rtf1 \\u-8704?}") << QStringLiteral("\uFFFD");
    QTest::newRow("lone high surrogate") << QByteArray("{\\rtf1 \\u-10179?a}") << QStringLiteral("\uFFFDa");
    // A 20-digit parameter overflows any integer type, yet must not disturb the text after it.
    QTest::newRow("parameter of 20 digits")
        << QByteArray("{\\rtf1 \\fs99999999999999999999 a}") << QStringLiteral("a");
    QTest::newRow("huge uc is bounded")
        << QByteArray("{\\rtf1\\uc99999999 \\u20320 abcdefghijklmnopqrstu}") << QStringLiteral("你qrstu");
    QTest::newRow("backslash at the end") << QByteArray("{\\rtf1 a\\") << QStringLiteral("a");
    // A 1000-letter control word is dropped whole, and the space after it ends it, leaving "b".
    QTest::newRow("control word of 1000 letters")
        << QByteArray("{\\rtf1 \\") + QByteArray(1000, 'a') + " b}" << QStringLiteral("b");
    QTest::newRow("header only") << QByteArray("{\\rtf") << QString();
    // Embedded objects are skipped together with their \result text, while the text around them
    // stays.
    QTest::newRow("object skipped, text around kept")
        << QByteArray("{\\rtf1 a{\\object\\objemb{\\*\\objdata 0102}{\\result b}}c}") << QStringLiteral("ac");
    // Metafile pictures are not decoded: neither their hex nor an image character appears.
    QTest::newRow("metafile picture skipped")
        << QByteArray("{\\rtf1 a{\\pict\\wmetafile8\\picw10 0102ff}b}") << QStringLiteral("ab");
    // \bin3 takes the three bytes after its delimiting space as data, so those "}}}" close no
    // groups; the next "}" ends the picture and "b" follows.
    QTest::newRow("binary metafile skipped")
        << QByteArray("{\\rtf1 a{\\pict\\emfblip\\bin3 }}}}b}") << QStringLiteral("ab");
    // Data that does not decode as PNG leaves no image and no object character.
    QTest::newRow("broken png skipped")
        << QByteArray("{\\rtf1 a{\\pict\\pngblip 0102}b}") << QStringLiteral("ab");
    // A field shows its \fldrslt text; the \fldinst instruction stays hidden.
    QTest::newRow("field result kept")
        << QByteArray("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}")
        << QStringLiteral("link");
    // Input without an RTF header is read as plain text, with CRLF becoming one line break; both
    // UTF-8 and GBK bytes are expected to decode.
    QTest::newRow("plain UTF-8 text") << QByteArray("日记\r\nline") << QStringLiteral("日记\nline");
    QTest::newRow("plain GBK text") << QByteArray("\xc8\xd5\xbc\xc7\r\nok") << QStringLiteral("日记\nok");
    QTest::newRow("empty") << QByteArray() << QString();
    // Control bytes are dropped, and so is U+FFFC (65532), the character the document uses to mark
    // images. The noncharacters U+FDD0 and U+FDD1 (64976, 64977) are dropped as well.
    QTest::newRow("control and frame characters dropped")
        << QByteArray("{\\rtf1 a\\'01\\'0a\\'7f\\u65532?\\u64976?\\u64977?b}") << QStringLiteral("ab");
    // The explicit length 8 is needed because the data starts with a zero byte. Since it does not
    // start with "{\rtf" it is plain text: the control bytes go and 0xFF becomes U+FFFD.
    QTest::newRow("random bytes") << QByteArray("\x00\x01\xff{\\rtf", 8) << QStringLiteral("\uFFFD{\\rtf");
}

void TestRtf::badInput()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    QTextDocument doc;
    readRtf(data, &doc);
    QCOMPARE(doc.toPlainText(), text);
}

void TestRtf::tenMegabytesOfText()
{
    // Each line is 17 bytes of escapes and a space, then 980 x's, then 6 bytes of "\par" and CRLF:
    // 1003 bytes.
    const QByteArray line = QByteArray("\\'c4\\'e3\\'ba\\'c3 ") + QByteArray(980, 'x') + "\\par\r\n";
    // 10,485,760 / 1003 = 10,454 lines, just under 10 MiB of body.
    const int lines = 10 * 1024 * 1024 / int(line.size());
    QByteArray data = "{\\rtf1\\ansi\\ansicpg936 ";
    data.reserve(lines * line.size() + 32);
    for (int i = 0; i < lines; ++i)
        data += line;
    data += "}";
    QTextDocument doc;
    QVERIFY(readRtf(data, &doc));
    // One block per \par, with no empty block after the final one.
    QCOMPARE(doc.blockCount(), lines);
    QCOMPARE(doc.lastBlock().text(), QStringLiteral("你好 ") + QString(980, QLatin1Char('x')));
}

void TestRtf::pictures_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QSizeF>("size");

    // Both encodings come from the same 7 by 5 image, so every row expects 7 by 5 pixels once
    // decoded.
    const QByteArray png = imageBytes(testImage(), "PNG");
    const QByteArray jpeg = imageBytes(testImage(), "JPEG");
    QTest::newRow("png as hex") << "{\\rtf1 a{\\pict\\pngblip\\picw7\\pich5 " + hexOf(png) + "}b}"
                                << QSizeF(7, 5);
    // The reader must accept upper-case hex and skip a line break inside the digits, here inserted
    // after the first 20 characters.
    QTest::newRow("jpeg as hex, upper case, broken lines")
        << "{\\rtf1 a{\\pict\\jpegblip\r\n" + hexOf(jpeg).toUpper().insert(20, "\r\n") + "}b}"
        << QSizeF(7, 5);
    // Raw bytes after \bin need their exact count; the space after the number is the delimiter,
    // not data.
    QTest::newRow("png as binary") << "{\\rtf1 a{\\pict\\pngblip\\bin" + QByteArray::number(png.size()) +
                                          " " + png + "}b}"
                                   << QSizeF(7, 5);
    // Goal sizes are in twips, at 15 per pixel: 1500 / 15 = 100 and 750 / 15 = 50.
    QTest::newRow("goal size in twips")
        << "{\\rtf1 a{\\pict\\pngblip\\picwgoal1500\\pichgoal750 " + hexOf(png) + "}b}" << QSizeF(100, 50);
    // Scale percentages apply to the pixel size: 7 * 200% = 14 and 5 * 50% = 2.5.
    QTest::newRow("scaled") << "{\\rtf1 a{\\pict\\pngblip\\picscalex200\\picscaley50 " + hexOf(png) + "}b}"
                            << QSizeF(14, 2.5);
    // Only the picture in \shppict is used; the \nonshppict metafile copy is skipped, so one image
    // results.
    QTest::newRow("inside Word's shppict, fallback skipped")
        << "{\\rtf1 a{\\*\\shppict{\\pict\\pngblip " + hexOf(png) +
               "}}{\\nonshppict{\\pict\\wmetafile8 0102}}b}"
        << QSizeF(7, 5);
}

void TestRtf::pictures()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QSizeF, size);
    QTextDocument doc;
    readRtf(rtf, &doc);
    // The picture becomes one U+FFFC between "a" and "b".
    QCOMPARE(doc.toPlainText(), QStringLiteral("a\uFFFCb"));
    const QVector<QTextImageFormat> images = imagesOf(doc);
    QCOMPARE(images.size(), 1);
    // The image format carries the display size from the row, while the stored resource keeps 7 by
    // 5 pixels.
    QCOMPARE(QSizeF(images[0].width(), images[0].height()), size);
    // The format's name is the URL under which the reader registered the decoded image as a
    // document resource.
    const QImage image = doc.resource(QTextDocument::ImageResource, QUrl(images[0].name())).value<QImage>();
    QCOMPARE(image.size(), QSize(7, 5));
}

void TestRtf::picturesSurviveRoundTrip()
{
    const QByteArray png = imageBytes(testImage(), "PNG");
    const QByteArray jpeg = imageBytes(testImage(), "JPEG");
    QTextDocument doc;
    // The PNG carries a goal size of 100 by 50; the JPEG has none and is expected to keep 7 by 5.
    readRtf("{\\rtf1 a{\\pict\\pngblip\\picwgoal1500\\pichgoal750 " + hexOf(png) + "}b{\\pict\\jpegblip " +
                hexOf(jpeg) + "}}",
            &doc);
    // A picture put into the document by other means is written as PNG.
    QTextCursor cursor(&doc);
    cursor.movePosition(QTextCursor::End);
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pasted")), testImage());
    cursor.insertImage(QStringLiteral("pasted"));

    const QByteArray written = writeRtf(doc);
    QTextDocument again;
    readRtf(written, &again);
    // Three pictures give three U+FFFC: one between "a" and "b", two at the end.
    QCOMPARE(again.toPlainText(), QStringLiteral("a\uFFFCb\uFFFC\uFFFC"));
    const QVector<QTextImageFormat> images = imagesOf(again);
    QCOMPARE(images.size(), 3);
    QCOMPARE(QSizeF(images[0].width(), images[0].height()), QSizeF(100, 50));
    QCOMPARE(QSizeF(images[1].width(), images[1].height()), QSizeF(7, 5));
    // The photo comes back as its own bytes, not re-encoded.
    QCOMPARE(again.resource(QTextDocument::ImageResource, rtfImageSourceUrl(images[1].name())).toByteArray(),
             jpeg);
    const QImage pasted =
        again.resource(QTextDocument::ImageResource, QUrl(images[2].name())).value<QImage>();
    // A pixel-for-pixel match needs lossless storage; converting to RGB32 matches testImage's
    // format whatever format the decoder returns.
    QCOMPARE(pasted.convertToFormat(QImage::Format_RGB32), testImage());
}

void TestRtf::writerUsesGbkPairsAndUnicodeEscapes()
{
    QTextDocument doc;
    // The text mixes characters code page 936 can encode, a Thai letter it cannot, one outside 16
    // bits, RTF's special characters and a tab.
    const QString text = QStringLiteral("你好 abc {\\} é € ก 😀\t");
    doc.setPlainText(text);
    const QByteArray rtf = writeRtf(doc);
    for (const char c : rtf)
        QVERIFY2(static_cast<unsigned char>(c) < 0x80, "the writer emits 7-bit bytes only");
    QVERIFY(rtf.startsWith("{\\rtf1\\ansi\\ansicpg936"));
    QVERIFY(rtf.contains(
        "\\'c4\\'e3\\'ba\\'c3 abc \\{\\\\\\} \\'a8\\'a6 \\'80 \\u3585? \\u-10179?\\u-8704?\\tab"));
    QTextDocument again;
    readRtf(rtf, &again);
    QCOMPARE(again.toPlainText(), text);
}

// What the editor's tools can set comes back from save and load, fragment by fragment.
void TestRtf::editorFormatsSurviveRoundTrip()
{
    QTextDocument doc;
    QTextCursor c(&doc);
    // Each run gets a fresh format from setup, so nothing carries over between runs.
    auto add = [&c](const QString &text, auto setup) {
        QTextCharFormat f;
        setup(f);
        c.insertText(text, f);
    };
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // Setting the format on the first, empty block centres the opening paragraph.
    c.setBlockFormat(centred);
    add(QStringLiteral("黑体 20 "), [](QTextCharFormat &f) {
        f.setFontFamilies({QStringLiteral("黑体")});
        f.setFontPointSize(20);
    });
    add(QStringLiteral("粗斜"), [](QTextCharFormat &f) {
        f.setFontWeight(QFont::Bold);
        f.setFontItalic(true);
        f.setForeground(QColor(0x12, 0x34, 0x56));
    });
    add(QStringLiteral("下划删除"), [](QTextCharFormat &f) {
        f.setFontUnderline(true);
        f.setFontStrikeOut(true);
        f.setBackground(QColor(Qt::yellow));
    });
    add(QStringLiteral("上标"),
        [](QTextCharFormat &f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); });
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    c.insertBlock(right);
    c.insertText(QStringLiteral("右"));
    // Each pass starts a plain block and makes it the first item of a new list of the given style.
    // It then inserts a second block that inherits the list format and so joins the same list. The
    // next plain block format ends the list.
    for (QTextListFormat::Style style : {QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                                         QTextListFormat::ListSquare, QTextListFormat::ListDecimal}) {
        c.insertBlock(QTextBlockFormat());
        c.insertText(QStringLiteral("项目一"));
        c.createList(style);
        c.insertBlock();
        c.insertText(QStringLiteral("项目二"));
    }
    c.insertBlock(QTextBlockFormat());
    c.insertText(QStringLiteral("末"));

    QTextDocument again;
    readRtf(writeRtf(doc), &again);
    QCOMPARE(again.toPlainText(), doc.toPlainText());
    QCOMPARE(again.blockCount(), doc.blockCount());
    // Blocks are walked in step; the equal block counts checked above keep b valid.
    for (QTextBlock a = doc.begin(), b = again.begin(); a.isValid(); a = a.next(), b = b.next()) {
        QCOMPARE(alignName(b.blockFormat().alignment()), alignName(a.blockFormat().alignment()));
        QCOMPARE(listName(b.textList()), listName(a.textList()));
        if (a.textList())
            QCOMPARE(b.textList()->count(), a.textList()->count());
        // Fragments are compared in step, so the reader must split runs exactly where the editor
        // did; fb ending early or late fails.
        auto fa = a.begin(), fb = b.begin();
        for (; !fa.atEnd(); ++fa, ++fb) {
            QVERIFY(!fb.atEnd());
            const QTextCharFormat x = fa.fragment().charFormat(), y = fb.fragment().charFormat();
            QCOMPARE(fb.fragment().text(), fa.fragment().text());
            // Family and size are compared only where the source sets them; background and
            // vertical alignment are compared whether set or not.
            if (x.hasProperty(QTextFormat::FontFamilies))
                QCOMPARE(charValue(y, QStringLiteral("family")), charValue(x, QStringLiteral("family")));
            if (x.hasProperty(QTextFormat::FontPointSize))
                QCOMPARE(y.fontPointSize(), x.fontPointSize());
            QCOMPARE(charValue(y, QStringLiteral("styles")), charValue(x, QStringLiteral("styles")));
            QCOMPARE(charValue(y, QStringLiteral("color")), charValue(x, QStringLiteral("color")));
            QCOMPARE(y.background().color(), x.background().color());
            QCOMPARE(y.verticalAlignment(), x.verticalAlignment());
        }
        QVERIFY(fb.atEnd());
    }
}

void TestRtf::loadingIsNotAnEdit()
{
    // Goes through the QIODevice overload of readRtf. The modified flag set beforehand must be
    // cleared, and no undo step may remain to bring "old" back.
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("old"));
    doc.setModified(true);
    QBuffer buffer;
    buffer.setData(fixtureBytes(QStringLiteral("richedit-plain.rtf")));
    buffer.open(QIODevice::ReadOnly);
    QVERIFY(readRtf(&buffer, &doc));
    QVERIFY(!doc.isModified());
    QVERIFY(!doc.isUndoAvailable());
    QCOMPARE(doc.toPlainText(), expectedText(QStringLiteral("richedit-plain")));
}

QTEST_MAIN(TestRtf)
#include "tst_rtf.moc"
