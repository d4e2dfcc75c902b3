/*
 * Turns a QTextDocument into RTF bytes in two passes. collect walks every block and fragment first
 * to fill the font and colour tables, so that writeHeader can emit complete \fonttbl and \colortbl
 * groups before any text. writeBlock then writes each paragraph and finds the same table indexes
 * through fontIndex and colorIndex. All output builds up in m_out, while m_afterWord records
 * whether the last control word still needs a space before plain text. writeRtf is the entry point
 * and builds a new writer for each call.
 */
#include "rtf/rtfwriter.h"

#include "rtf/codepage.h"
#include "rtf/rtfimages.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QIODevice>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>
#include <QVector>
#include <cmath>

namespace {

// Converts document pixel lengths to RTF twips: a 10-pixel margin becomes \li150.
constexpr double kTwipsPerPixel = 15.0;
// Hanging indent per list nesting level: level 2 gives \li720 with \fi-360, so the marker sits 360
// twips left of the text.
constexpr int kListIndentTwips = 360;
constexpr char kHex[] = "0123456789abcdef";

// Prefers the first entry of the FontFamilies list, then the single FontFamily property, then the
// fallback, so a fragment with no family of its own maps to the document default, font 0.
QString familyOf(const QTextCharFormat &f, const QString &fallback)
{
    const QStringList families = f.property(QTextFormat::FontFamilies).toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    const QString family = f.property(QTextFormat::FontFamily).toString();
    return family.isEmpty() ? fallback : family;
}

// Styles drawn as a glyph marker; writeListMarker writes every other style as a numbered list.
bool isBulletStyle(QTextListFormat::Style s)
{
    return s == QTextListFormat::ListDisc || s == QTextListFormat::ListCircle ||
           s == QTextListFormat::ListSquare;
}

// One-shot writer: write fills its tables and its output buffer and never resets them, so an
// instance serves one call.
class RtfWriter final
{
public:
    explicit RtfWriter(const QTextDocument &doc) : m_doc(doc) {}
    QByteArray write();

private:
    int fontIndex(const QString &family);
    int colorIndex(const QColor &c);
    void collect();
    void writeHeader();
    void writeBlock(const QTextBlock &block);
    void writeListMarker(const QTextBlock &block, const QTextList *list);
    void writeCharFormat(const QTextCharFormat &f);
    void writeText(QStringView text);
    void writeImage(const QTextImageFormat &f);
    void word(const char *w);
    void word(const char *w, qint64 n);
    void writeFontName(const QString &name);
    double pointSizeOf(const QTextCharFormat &f) const;

    const QTextDocument &m_doc;
    QByteArray m_out;
    bool m_afterWord = false; // the last thing written was a control word needing a delimiter
    QString m_defaultFamily;
    double m_defaultPointSize = 12;
    // Font table in index order; m_fontIndexes maps a family to its position by exact string, so
    // names that differ only in case get separate entries.
    QStringList m_fonts;
    QHash<QString, int> m_fontIndexes;
    // Colour table entries from index 1 up, keyed by QRgb, which is always opaque, so colours that
    // differ only in alpha share one entry.
    QVector<QColor> m_colors;
    QHash<QRgb, int> m_colorIndexes;
};

// Returns the existing index or appends the family; the first call, made in collect for the
// default family, makes that family index 0, which \deff0 names.
int RtfWriter::fontIndex(const QString &family)
{
    const auto it = m_fontIndexes.constFind(family);
    if (it != m_fontIndexes.constEnd())
        return *it;
    m_fonts.append(family);
    m_fontIndexes.insert(family, int(m_fonts.size() - 1));
    return int(m_fonts.size() - 1);
}

// Indexes start at 1 because the header writes an empty automatic entry first: the first distinct
// colour gets 1, the next gets 2.
int RtfWriter::colorIndex(const QColor &c)
{
    const QRgb rgb = c.rgb();
    const auto it = m_colorIndexes.constFind(rgb);
    if (it != m_colorIndexes.constEnd())
        return *it;
    m_colors.append(c);
    m_colorIndexes.insert(rgb, int(m_colors.size())); // entry 0 is the automatic colour
    return int(m_colors.size());
}

// Point size for \fs: a positive point size wins, then a pixel size at 0.75 pt per pixel (16 px
// gives 12 pt), then the document default, which is 12 unless the default font has a positive
// point size.
double RtfWriter::pointSizeOf(const QTextCharFormat &f) const
{
    if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0)
        return f.fontPointSize();
    if (f.hasProperty(QTextFormat::FontPixelSize) && f.intProperty(QTextFormat::FontPixelSize) > 0)
        return f.intProperty(QTextFormat::FontPixelSize) * 0.75;
    return m_defaultPointSize;
}

// Must run before writeHeader so that the tables are complete. It also notes each block's own char
// format, because writeBlock writes that format for an empty paragraph.
void RtfWriter::collect()
{
    m_defaultFamily = m_doc.defaultFont().family();
    if (m_doc.defaultFont().pointSizeF() > 0)
        m_defaultPointSize = m_doc.defaultFont().pointSizeF();
    fontIndex(m_defaultFamily);
    auto note = [this](const QTextCharFormat &f) {
        fontIndex(familyOf(f, m_defaultFamily));
        if (f.foreground().style() != Qt::NoBrush)
            colorIndex(f.foreground().color());
        if (f.background().style() != Qt::NoBrush)
            colorIndex(f.background().color());
    };
    for (QTextBlock b = m_doc.begin(); b.isValid(); b = b.next()) {
        note(b.charFormat());
        for (auto it = b.begin(); !it.atEnd(); ++it)
            note(it.fragment().charFormat());
        // Registers the marker fonts under the same names writeListMarker uses, so that fontIndex
        // there finds an entry already in the header.
        if (const QTextList *list = b.textList()) {
            switch (list->format().style()) {
            case QTextListFormat::ListCircle:
                fontIndex(QStringLiteral("Courier New"));
                break;
            case QTextListFormat::ListSquare:
                fontIndex(QStringLiteral("Wingdings"));
                break;
            case QTextListFormat::ListDisc:
                fontIndex(QStringLiteral("Symbol"));
                break;
            default:
                break;
            }
        }
    }
}

// After a control word, a following letter or digit would join the word, so writeText adds a space
// first; a control symbol such as \' or \{ needs none.
void RtfWriter::word(const char *w)
{
    m_out.append('\\').append(w);
    m_afterWord = true;
}

// The number ends the word, but a following digit would still extend it, for example \fs24 and
// then "5", so the flag is set here as well.
void RtfWriter::word(const char *w, qint64 n)
{
    m_out.append('\\').append(w).append(QByteArray::number(n));
    m_afterWord = true;
}

// A semicolon ends a font table entry, so semicolons are removed from the name. The name goes
// through writeText, so a non-ASCII name becomes \' GBK escapes.
void RtfWriter::writeFontName(const QString &name)
{
    QString clean = name;
    clean.remove(QLatin1Char(';'));
    writeText(clean);
    m_out.append(';');
    m_afterWord = false;
}

void RtfWriter::writeHeader()
{
    m_out.append("{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl");
    for (int i = 0; i < m_fonts.size(); ++i) {
        // Every font is declared GBK, the one code page all text is written in (a symbol
        // charset would make readers take the bytes of a text in that font as glyph numbers).
        m_out.append("{\\f").append(QByteArray::number(i)).append("\\fnil\\fcharset134 ");
        // The space after \fcharset134 already ends that word, so the name needs no extra
        // delimiter.
        m_afterWord = false;
        writeFontName(m_fonts[i]);
        m_out.append('}');
    }
    // The lone ';' is the empty automatic entry 0 that colorIndex counts from.
    m_out.append("}\r\n{\\colortbl ;");
    for (const QColor &c : std::as_const(m_colors)) {
        m_out.append("\\red").append(QByteArray::number(c.red()));
        m_out.append("\\green").append(QByteArray::number(c.green()));
        m_out.append("\\blue").append(QByteArray::number(c.blue())).append(';');
    }
    m_out.append("}\r\n{\\*\\generator Tallivo;}\\viewkind4\\uc1\r\n");
    m_afterWord = false;
}

// Each run starts with \plain so that nothing from the previous fragment carries over. Font and
// size are always written and the rest only when set. Size is in half-points: 10.5 pt gives \fs21.
void RtfWriter::writeCharFormat(const QTextCharFormat &f)
{
    word("plain");
    word("f", fontIndex(familyOf(f, m_defaultFamily)));
    word("fs", std::lround(pointSizeOf(f) * 2));
    if (f.foreground().style() != Qt::NoBrush)
        word("cf", colorIndex(f.foreground().color()));
    if (f.background().style() != Qt::NoBrush)
        word("highlight", colorIndex(f.background().color()));
    // RTF bold is on or off, so any weight from DemiBold up counts as bold.
    if (f.fontWeight() >= QFont::DemiBold)
        word("b");
    if (f.fontItalic())
        word("i");
    if (f.fontUnderline())
        word("ul");
    if (f.fontStrikeOut())
        word("strike");
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        word("super");
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        word("sub");
}

void RtfWriter::writeText(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch < 0x80) {
            // A control symbol ends itself, so the text after it needs no space.
            if (ch == '\\' || ch == '{' || ch == '}') {
                m_out.append('\\').append(char(ch));
                m_afterWord = false;
            } else if (ch == '\t') {
                word("tab");
            } else if (ch >= 0x20 && ch < 0x7F) {
                // The space is added only after a control word, so that \b followed by "old" is
                // not read as a single word, \bold.
                if (m_afterWord)
                    m_out.append(' ');
                m_out.append(char(ch));
                m_afterWord = false;
            }
            continue;
        }
        if (ch == QChar::LineSeparator) {
            word("line");
            continue;
        }
        if (ch == QChar::Nbsp) {
            m_out.append("\\~");
            m_afterWord = false;
            continue;
        }
        // The object replacement character stands for an image, which writeBlock writes
        // separately, and \par ends each paragraph, so neither character is written as text.
        if (ch == QChar::ObjectReplacementCharacter || ch == QChar::ParagraphSeparator)
            continue;
        const QByteArrayView gbk = QChar::isSurrogate(ch) ? QByteArrayView() : gbkBytesOf(ch);
        if (!gbk.isEmpty()) {
            for (const char b : gbk) {
                const auto u = static_cast<unsigned char>(b);
                // Each byte is written as \'xx in lower-case hex, so the output stays 7-bit.
                m_out.append("\\'").append(kHex[u >> 4]).append(kHex[u & 15]);
            }
        } else {
            // \uN takes a signed 16-bit number; a character beyond the BMP is its two surrogates.
            m_out.append("\\u").append(QByteArray::number(int(qint16(ch)))).append('?');
        }
        m_afterWord = false;
    }
}

// Writes both paragraph-numbering forms: \pntext holds the marker as plain text for readers
// without list support, and the \*\pn group describes the list for readers that rebuild it. The
// indent level counts as at least 1.
void RtfWriter::writeListMarker(const QTextBlock &block, const QTextList *list)
{
    const QTextListFormat lf = list->format();
    const QTextListFormat::Style style = lf.style();
    const int indent = qMax(1, lf.indent());
    if (isBulletStyle(style)) {
        const char *fontName = style == QTextListFormat::ListCircle   ? "Courier New"
                               : style == QTextListFormat::ListSquare ? "Wingdings"
                                                                      : "Symbol";
        const char *glyph = style == QTextListFormat::ListCircle   ? "o"
                            : style == QTextListFormat::ListSquare ? "\\'a7"
                                                                   : "\\'b7";
        // Uses the same names collect registers, so the index is already in the header's table.
        const int f = fontIndex(QLatin1String(fontName));
        m_out.append("{\\pntext\\f").append(QByteArray::number(f)).append(' ').append(glyph);
        m_out.append("\\tab}{\\*\\pn\\pnlvlblt\\pnf").append(QByteArray::number(f));
        m_out.append("\\pnindent0{\\pntxtb ").append(glyph).append("}}");
    } else {
        const char *numbering = style == QTextListFormat::ListLowerAlpha   ? "pnlcltr"
                                : style == QTextListFormat::ListUpperAlpha ? "pnucltr"
                                : style == QTextListFormat::ListLowerRoman ? "pnlcrm"
                                : style == QTextListFormat::ListUpperRoman ? "pnucrm"
                                                                           : "pndec";
        // Numbered markers use font 0 and the text QTextList computes for this block's position.
        m_out.append("{\\pntext\\f0 ");
        m_afterWord = false;
        writeText(list->itemText(block));
        // \pnstart1 always starts numbering at one; the style chooses decimal, letter or roman
        // numbering.
        m_out.append("\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\").append(numbering);
        m_out.append("{\\pntxta .}}");
    }
    // The last byte written is a closing brace, so the next control word needs no space.
    m_afterWord = false;
    // Level 1 gives \fi-360\li360 and level 3 gives \li1080, with the marker hanging 360 twips to
    // the left.
    word("fi", -kListIndentTwips);
    word("li", qint64(kListIndentTwips) * indent);
}

// Prefers the encoded bytes stored under rtfImageSourceUrl and keeps them only if they start as
// PNG or JPEG, so a picture that was read in is written back unchanged. The decoded image comes
// from the resource under the format's name, or else from those bytes. If there is no image,
// nothing is written; without usable bytes, the image is re-encoded as PNG.
void RtfWriter::writeImage(const QTextImageFormat &f)
{
    const QVariant source = m_doc.resource(QTextDocument::ImageResource, rtfImageSourceUrl(f.name()));
    const QVariant resource = m_doc.resource(QTextDocument::ImageResource, QUrl(f.name()));
    QByteArray bytes;
    const char *blip = "pngblip";
    if (source.userType() == QMetaType::QByteArray) {
        bytes = source.toByteArray();
        if (bytes.startsWith("\x89PNG"))
            blip = "pngblip";
        else if (bytes.startsWith("\xFF\xD8"))
            blip = "jpegblip";
        else
            bytes.clear();
    }
    QImage image;
    if (resource.userType() == QMetaType::QImage)
        image = resource.value<QImage>();
    else if (resource.userType() == QMetaType::QPixmap)
        image = resource.value<QPixmap>().toImage();
    else if (resource.userType() == QMetaType::QByteArray)
        image.loadFromData(resource.toByteArray());
    if (image.isNull() && !bytes.isEmpty())
        image.loadFromData(bytes);
    if (image.isNull())
        return;
    if (bytes.isEmpty()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        blip = "pngblip";
    }
    // Shown size in pixels: the format's size where set, else the image's own size. When only one
    // side is set, the other keeps the aspect ratio: width 200 on a 400x300 image gives height
    // 150.
    double w = f.width() > 0 ? f.width() : image.width();
    double h = f.height() > 0 ? f.height() : image.height();
    if (f.width() > 0 && f.height() <= 0 && image.width() > 0)
        h = w * image.height() / image.width();
    if (f.height() > 0 && f.width() <= 0 && image.height() > 0)
        w = h * image.width() / image.height();
    m_out.append("{\\pict\\").append(blip);
    // \picw and \pich give the stored pixel size, and the goal values give the shown size in
    // twips.
    m_out.append("\\picw").append(QByteArray::number(image.width()));
    m_out.append("\\pich").append(QByteArray::number(image.height()));
    m_out.append("\\picwgoal").append(QByteArray::number(std::lround(w * kTwipsPerPixel)));
    m_out.append("\\pichgoal").append(QByteArray::number(std::lround(h * kTwipsPerPixel)));
    m_out.append("\r\n");
    // Reserves two hex digits per byte plus two line-break bytes per 64 input bytes, which is
    // size/32, so the loop does not reallocate.
    m_out.reserve(m_out.size() + bytes.size() * 2 + bytes.size() / 32 + 8);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto u = static_cast<unsigned char>(bytes[i]);
        m_out.append(kHex[u >> 4]).append(kHex[u & 15]);
        if (i % 64 == 63)
            m_out.append("\r\n");
    }
    m_out.append('}');
    m_afterWord = false;
}

// \pard resets all paragraph properties, so none leak from the previous block. A list block takes
// its indents from writeListMarker instead of its own margins.
void RtfWriter::writeBlock(const QTextBlock &block)
{
    const QTextBlockFormat bf = block.blockFormat();
    word("pard");
    const Qt::Alignment align = bf.alignment() & Qt::AlignHorizontal_Mask;
    // Only the centre, right and justify bits are tested; anything else, including plain left,
    // becomes \ql.
    if (align & Qt::AlignHCenter)
        word("qc");
    else if (align & Qt::AlignRight)
        word("qr");
    else if (align & Qt::AlignJustify)
        word("qj");
    else
        word("ql");
    if (const QTextList *list = block.textList()) {
        writeListMarker(block, list);
    } else {
        // The left indent is the margin plus the indent level times the document's indent width: a
        // margin of 10, level 2 and a width of 40 give 90 px, which is written as \li1350.
        const double left = bf.leftMargin() + bf.indent() * m_doc.indentWidth();
        if (left != 0)
            word("li", std::lround(left * kTwipsPerPixel));
        if (bf.textIndent() != 0)
            word("fi", std::lround(bf.textIndent() * kTwipsPerPixel));
    }
    if (bf.rightMargin() != 0)
        word("ri", std::lround(bf.rightMargin() * kTwipsPerPixel));
    if (bf.topMargin() != 0)
        word("sb", std::lround(bf.topMargin() * kTwipsPerPixel));
    if (bf.bottomMargin() != 0)
        word("sa", std::lround(bf.bottomMargin() * kTwipsPerPixel));

    if (block.length() == 1) // an empty block shows only the format of its paragraph mark
        writeCharFormat(block.charFormat());
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat f = fragment.charFormat();
        // An image fragment holds one replacement character per picture, so identical pictures
        // side by side are each written.
        if (f.isImageFormat()) {
            const QString text = fragment.text();
            for (const QChar c : text) {
                if (c == QChar::ObjectReplacementCharacter)
                    writeImage(f.toImageFormat());
            }
            continue;
        }
        writeCharFormat(f);
        writeText(fragment.text());
    }
    // Readers ignore raw line breaks, so the CRLF only makes the output easier to read.
    m_out.append("\\par\r\n");
    m_afterWord = false;
}

// collect must come before writeHeader; the final brace closes the group that the header opened
// with {\rtf1.
QByteArray RtfWriter::write()
{
    collect();
    writeHeader();
    for (QTextBlock b = m_doc.begin(); b.isValid(); b = b.next())
        writeBlock(b);
    m_out.append("}\r\n");
    return m_out;
}

} // namespace

QByteArray writeRtf(const QTextDocument &document)
{
    return RtfWriter(document).write();
}

// A null or unwritable device fails before any conversion, and a short write also returns false.
bool writeRtf(const QTextDocument &document, QIODevice *device)
{
    if (!device || !device->isWritable())
        return false;
    const QByteArray bytes = writeRtf(document);
    return device->write(bytes) == bytes.size();
}
