#include "rtf/rtfreader.h"

#include "rtf/codepage.h"
#include "rtf/rtfimages.h"
#include "rtf/rtftokenizer.h"

#include <QColor>
#include <QHash>
#include <QIODevice>
#include <QImage>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QVector>
#include <cmath>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace {

// Deeper groups than this share the state of the deepest one; memory stays bounded.
constexpr int kMaxGroupDepth = 1000;
constexpr double kTwipsPerPixel = 15.0; // 1440 twips an inch, 96 pixels an inch
constexpr int kMaxImageSide = 20000;    // pixels; a larger claimed size falls back to the picture's own

enum class Dest : quint8 {
    Normal,     // document text
    Skip,       // everything up to the group's end is dropped
    FontTable,  // \fonttbl and its entries
    ColorTable, // \colortbl
    Picture,    // \pict
    ListDef,    // \pn: the numbering of the paragraphs that follow
    ListGlyph,  // \pntxtb inside \pn: the bullet character
    Upr,        // \upr: the ANSI copy of a text whose \ud copy follows
};

enum class Op : quint8 {
    Destination,
    SkipDestination,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Strike,
    Font,
    FontSize,
    Color,
    Background,
    Super,
    Sub,
    NoSuperSub,
    Plain,
    Pard,
    Par,
    Line,
    Tab,
    Char,
    Uc,
    Unicode,
    Align,
    LeftIndent,
    RightIndent,
    FirstIndent,
    SpaceBefore,
    SpaceAfter,
    AnsiCodePage,
    DocumentCharset,
    DefaultFont,
    FontCharset,
    FontCodePage,
    Red,
    Green,
    Blue,
    PictureType,
    PicWidth,
    PicHeight,
    PicGoalWidth,
    PicGoalHeight,
    PicScaleX,
    PicScaleY,
    ListBullet,
    ListBody,
    ListNumbering,
    ListOverride,
};

enum PictureKind { PictureOther, PicturePng, PictureJpeg };

struct Command
{
    Op op;
    int arg = 0;
};

using CommandTable = std::unordered_map<std::string_view, Command>;

const CommandTable &commands()
{
    static const CommandTable table = [] {
        CommandTable t;
        auto dest = [&t](const char *w, Dest d) { t[w] = {Op::Destination, int(d)}; };
        dest("fonttbl", Dest::FontTable);
        dest("colortbl", Dest::ColorTable);
        dest("pict", Dest::Picture);
        dest("pn", Dest::ListDef);
        dest("pntxtb", Dest::ListGlyph);
        dest("shppict", Dest::Normal); // Word's wrapper of a picture: read what is inside
        dest("ud", Dest::Normal);
        dest("upr", Dest::Upr);
        for (const char *w : {"stylesheet",
                              "info",
                              "header",
                              "headerl",
                              "headerr",
                              "headerf",
                              "footer",
                              "footerl",
                              "footerr",
                              "footerf",
                              "footnote",
                              "annotation",
                              "pntext",
                              "pntxta",
                              "listtext",
                              "object",
                              "nonshppict",
                              "xe",
                              "tc",
                              "txe",
                              "rxe",
                              "template",
                              "fldinst",
                              "themedata",
                              "colorschememapping",
                              "datastore",
                              "latentstyles",
                              "listtable",
                              "listoverridetable",
                              "revtbl",
                              "rsidtbl",
                              "generator",
                              "xmlnstbl",
                              "pgdsctbl",
                              "filetbl",
                              "docvar",
                              "objdata",
                              "bkmkstart",
                              "bkmkend",
                              "author",
                              "operator",
                              "title",
                              "subject",
                              "keywords",
                              "comment",
                              "doccomm",
                              "company",
                              "ftnsep",
                              "ftnsepc",
                              "ftncn",
                              "aftnsep",
                              "aftnsepc",
                              "aftncn",
                              "atnauthor",
                              "atnid",
                              "atndate",
                              "atnref",
                              "shp",
                              "do",
                              "background",
                              "mmathPr",
                              "panose",
                              "falt",
                              "blipuid",
                              "picprop",
                              "userprops",
                              "pnseclvl",
                              "listpicture",
                              "nonesttables",
                              "fldtype",
                              "wgrffmtfilter"})
            t[w] = {Op::SkipDestination};

        t["b"] = {Op::Bold};
        t["i"] = {Op::Italic};
        for (const char *w :
             {"ul", "uld", "uldb", "uldash", "uldashd", "uldashdd", "ulhwave", "ulldash", "ulth", "ulthd",
              "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw", "ulwave"})
            t[w] = {Op::Underline};
        t["ulnone"] = {Op::UnderlineNone};
        t["strike"] = {Op::Strike};
        t["striked"] = {Op::Strike};
        t["f"] = {Op::Font};
        t["fs"] = {Op::FontSize};
        t["cf"] = {Op::Color};
        t["cb"] = {Op::Background};
        t["highlight"] = {Op::Background};
        t["super"] = {Op::Super};
        t["sub"] = {Op::Sub};
        t["nosupersub"] = {Op::NoSuperSub};
        t["plain"] = {Op::Plain};
        t["pard"] = {Op::Pard};
        for (const char *w : {"par", "sect", "page", "row"})
            t[w] = {Op::Par};
        t["line"] = {Op::Line};
        t["tab"] = {Op::Tab};
        t["cell"] = {Op::Tab};
        t["emdash"] = {Op::Char, 0x2014};
        t["endash"] = {Op::Char, 0x2013};
        t["lquote"] = {Op::Char, 0x2018};
        t["rquote"] = {Op::Char, 0x2019};
        t["ldblquote"] = {Op::Char, 0x201C};
        t["rdblquote"] = {Op::Char, 0x201D};
        t["bullet"] = {Op::Char, 0x2022};
        t["emspace"] = {Op::Char, 0x2003};
        t["enspace"] = {Op::Char, 0x2002};
        t["qmspace"] = {Op::Char, 0x2005};
        t["zwj"] = {Op::Char, 0x200D};
        t["zwnj"] = {Op::Char, 0x200C};
        t["ltrmark"] = {Op::Char, 0x200E};
        t["rtlmark"] = {Op::Char, 0x200F};
        t["uc"] = {Op::Uc};
        t["u"] = {Op::Unicode};
        t["ql"] = {Op::Align, int(Qt::AlignLeft)};
        t["qc"] = {Op::Align, int(Qt::AlignHCenter)};
        t["qr"] = {Op::Align, int(Qt::AlignRight)};
        t["qj"] = {Op::Align, int(Qt::AlignJustify)};
        t["qd"] = {Op::Align, int(Qt::AlignJustify)};
        t["li"] = {Op::LeftIndent};
        t["ri"] = {Op::RightIndent};
        t["fi"] = {Op::FirstIndent};
        t["sb"] = {Op::SpaceBefore};
        t["sa"] = {Op::SpaceAfter};
        t["ansicpg"] = {Op::AnsiCodePage};
        t["ansi"] = {Op::DocumentCharset, 1252};
        t["mac"] = {Op::DocumentCharset, 10000};
        t["pc"] = {Op::DocumentCharset, 437};
        t["pca"] = {Op::DocumentCharset, 850};
        t["deff"] = {Op::DefaultFont};
        t["fcharset"] = {Op::FontCharset};
        t["cpg"] = {Op::FontCodePage};
        t["red"] = {Op::Red};
        t["green"] = {Op::Green};
        t["blue"] = {Op::Blue};
        t["pngblip"] = {Op::PictureType, PicturePng};
        t["jpegblip"] = {Op::PictureType, PictureJpeg};
        for (const char *w : {"emfblip", "wmetafile", "macpict", "pmmetafile", "dibitmap", "wbitmap"})
            t[w] = {Op::PictureType, PictureOther};
        t["picw"] = {Op::PicWidth};
        t["pich"] = {Op::PicHeight};
        t["picwgoal"] = {Op::PicGoalWidth};
        t["pichgoal"] = {Op::PicGoalHeight};
        t["picscalex"] = {Op::PicScaleX};
        t["picscaley"] = {Op::PicScaleY};
        t["pnlvlblt"] = {Op::ListBullet};
        t["pnlvlbody"] = {Op::ListBody};
        t["pnlvl"] = {Op::ListBody};
        t["pndec"] = {Op::ListNumbering, QTextListFormat::ListDecimal};
        t["pnord"] = {Op::ListNumbering, QTextListFormat::ListDecimal};
        t["pncard"] = {Op::ListNumbering, QTextListFormat::ListDecimal};
        t["pnlcltr"] = {Op::ListNumbering, QTextListFormat::ListLowerAlpha};
        t["pnucltr"] = {Op::ListNumbering, QTextListFormat::ListUpperAlpha};
        t["pnlcrm"] = {Op::ListNumbering, QTextListFormat::ListLowerRoman};
        t["pnucrm"] = {Op::ListNumbering, QTextListFormat::ListUpperRoman};
        t["ls"] = {Op::ListOverride};
        return t;
    }();
    return table;
}

struct CharProps
{
    int font = -1; // -1: the document's default font
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int color = 0;      // 0: automatic
    int background = 0; // 0: none
    int vertical = 0;   // 1 superscript, -1 subscript
    bool operator==(const CharProps &) const = default;
};

struct ParaProps
{
    int align = Qt::AlignLeft;
    int left = 0; // twips
    int right = 0;
    int first = 0;
    int before = 0;
    int after = 0;
    int list = 0; // a QTextListFormat::Style, 0 for none
};

struct State
{
    Dest dest = Dest::Normal;
    CharProps chr;
    ParaProps para;
    int uc = 1;
};

struct FontDef
{
    QString name;
    QByteArray pendingName; // name bytes not yet decoded
    int charset = -1;
    int codePage = 0; // 0: the document's
    bool done = false;
};

struct Picture
{
    int kind = PictureOther;
    QByteArray data;
    int nibble = -1; // a first hex digit waiting for its second
    int width = 0, height = 0, goalWidth = 0, goalHeight = 0, scaleX = 100, scaleY = 100;
};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Control characters show nothing, and U+FDD0, U+FDD1 and U+FFFC mark frames and objects
// inside a QTextDocument: as text they would corrupt its structure.
bool isUnshowable(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != '\t' && u != '\n') || u == 0x7F || u == 0xFDD0 || u == 0xFDD1 ||
           u == QChar::ObjectReplacementCharacter;
}

class RtfReader final
{
public:
    explicit RtfReader(QTextDocument *doc) : m_doc(doc), m_cursor(doc) {}
    void read(QByteArrayView data);

private:
    State &top() { return m_stack.back(); }
    void pushGroup();
    bool popGroup(); // false once the outermost group has closed
    void endDestination(const State &closed);

    void handleWord(const RtfToken &t);
    void handleSymbol(char symbol);
    void handleBytes(QByteArrayView bytes);
    void handleBinary(QByteArrayView bytes);
    void handleUnicode(int value);

    // Font table
    FontDef &currentFontDef() { return m_fonts[m_fontTableIndex]; }
    void finishFontName();
    CodePageDecoder &decoder(int codePage);

    // Document text
    void refreshFormat();
    QTextCharFormat formatOf(const CharProps &c) const;
    int codePageOf(const CharProps &c) const;
    void emitBytes(QByteArrayView bytes);
    void emitText(QStringView text);
    void emitLoneSurrogate();
    void flushBytes(bool final);
    void flushRun();
    void ensureBlock();
    void endParagraph();
    void applyBlockFormat(const State &s);
    void insertPicture(const Picture &p);
    void finish(const State &s);

    QTextDocument *m_doc;
    QTextCursor m_cursor;
    std::vector<State> m_stack;
    int m_overflow = 0;
    bool m_ignorableNext = false;
    int m_skip = 0; // fallback characters of a \uN still to drop
    char16_t m_highSurrogate = 0;

    int m_ansiCodePage = 1252;
    int m_defaultFont = 0;
    QHash<int, FontDef> m_fonts;
    int m_fontTableIndex = -1;
    QVector<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorGiven = false;
    std::map<int, std::unique_ptr<CodePageDecoder>> m_decoders;

    QTextCharFormat m_runFormat;
    int m_textCodePage = 1252;
    bool m_formatDirty = true;
    QByteArray m_bytes; // text bytes not decoded yet
    int m_bytesCodePage = 1252;
    QString m_run; // decoded text not inserted yet, all in m_runFormat

    bool m_pendingBlock = false; // a \par ended a block; the next one starts with the next content
    int m_blockNumber = 0;
    QTextList *m_list = nullptr;
    int m_listStyle = 0, m_listIndent = 0, m_listBlock = -1;

    Picture m_picture;
    int m_pnStyle = 0;
    int m_pnNumbering = QTextListFormat::ListDecimal;
    int m_pnGlyph = -1;
    int m_imageCount = 0;
};

void RtfReader::read(QByteArrayView data)
{
    RtfTokenizer tokenizer(data);
    // The data begins with "{\rtf" (leading blanks aside): the first token opens the root group.
    for (;;) {
        RtfToken t = tokenizer.next();
        if (t.type == RtfToken::End)
            break;
        if (m_skip > 0) {
            if (t.type == RtfToken::GroupStart || t.type == RtfToken::GroupEnd) {
                m_skip = 0;
            } else if (t.type == RtfToken::Text && t.word.size() > m_skip) {
                t.word = t.word.sliced(m_skip);
                m_skip = 0;
            } else {
                m_skip -= t.type == RtfToken::Text ? int(t.word.size()) : 1;
                continue;
            }
        }
        switch (t.type) {
        case RtfToken::GroupStart:
            pushGroup();
            break;
        case RtfToken::GroupEnd:
            if (!popGroup())
                return; // anything after the document's last brace is not part of it
            break;
        case RtfToken::ControlWord:
            handleWord(t);
            break;
        case RtfToken::ControlSymbol:
            handleSymbol(t.symbol);
            break;
        case RtfToken::HexByte:
            handleBytes(QByteArrayView(reinterpret_cast<const char *>(&t.byte), 1));
            break;
        case RtfToken::Text:
            handleBytes(t.word);
            break;
        case RtfToken::Binary:
            handleBinary(t.word);
            break;
        case RtfToken::End:
            break;
        }
    }
    // Truncated: keep what was read.
    if (!m_stack.empty())
        finish(m_stack.back());
}

void RtfReader::pushGroup()
{
    m_ignorableNext = false;
    if (m_stack.empty()) {
        m_stack.emplace_back();
        return;
    }
    if (int(m_stack.size()) >= kMaxGroupDepth) {
        ++m_overflow;
        return;
    }
    m_stack.push_back(m_stack.back());
}

bool RtfReader::popGroup()
{
    m_ignorableNext = false;
    if (m_overflow > 0) {
        --m_overflow;
        return true;
    }
    if (m_stack.empty())
        return false;
    const State closed = m_stack.back();
    m_stack.pop_back();
    if (m_stack.empty()) {
        finish(closed);
        return false;
    }
    endDestination(closed);
    if (!(closed.chr == top().chr))
        m_formatDirty = true;
    return true;
}

void RtfReader::endDestination(const State &closed)
{
    const Dest outer = top().dest;
    switch (closed.dest) {
    case Dest::FontTable:
        finishFontName();
        if (outer != Dest::FontTable)
            m_fontTableIndex = -1;
        break;
    case Dest::Picture:
        if (outer != Dest::Picture)
            insertPicture(m_picture);
        break;
    case Dest::ListDef:
        if (outer != Dest::ListDef) {
            int style = 0;
            if (m_pnStyle == 1) {
                style = m_pnGlyph == 'o'    ? QTextListFormat::ListCircle
                        : m_pnGlyph == 0xA7 ? QTextListFormat::ListSquare
                                            : QTextListFormat::ListDisc;
            } else if (m_pnStyle == 2) {
                style = m_pnNumbering;
            }
            top().para.list = style;
        }
        break;
    default:
        break;
    }
}

void RtfReader::handleWord(const RtfToken &t)
{
    const auto &table = commands();
    const auto it = table.find(std::string_view(t.word.data(), size_t(t.word.size())));
    const bool ignorable = m_ignorableNext;
    m_ignorableNext = false;
    if (m_stack.empty())
        return;
    State &s = top();
    if (it == table.end() || (ignorable && it->second.op != Op::Destination)) {
        if (ignorable)
            s.dest = Dest::Skip; // {\*\unknown ...}: a destination this reader does not know
        return;
    }
    if (s.dest == Dest::Skip)
        return;
    const Command cmd = it->second;
    const int p = t.param;
    const bool on = !t.hasParam || p != 0;

    switch (cmd.op) {
    case Op::Destination: {
        const auto d = Dest(cmd.arg);
        if (d == Dest::Picture) {
            m_picture = Picture();
        } else if (d == Dest::ListDef) {
            m_pnStyle = 0;
            m_pnNumbering = QTextListFormat::ListDecimal;
            m_pnGlyph = -1;
        } else if (d == Dest::ListGlyph && s.dest != Dest::ListDef) {
            s.dest = Dest::Skip;
            return;
        } else if (d == Dest::Normal && s.dest != Dest::Upr && s.dest != Dest::Normal) {
            return; // \ud or \shppict somewhere else keeps that place's meaning
        }
        s.dest = d;
        return;
    }
    case Op::SkipDestination:
        s.dest = Dest::Skip;
        return;
    default:
        break;
    }

    // Words that belong to one destination.
    switch (s.dest) {
    case Dest::FontTable:
        switch (cmd.op) {
        case Op::Font:
            finishFontName();
            m_fontTableIndex = p;
            m_fonts[p] = FontDef();
            break;
        case Op::FontCharset:
            if (m_fontTableIndex >= 0) {
                currentFontDef().charset = p;
                if (currentFontDef().codePage == 0)
                    currentFontDef().codePage = codePageOfCharset(p);
            }
            break;
        case Op::FontCodePage:
            if (m_fontTableIndex >= 0 && p > 0)
                currentFontDef().codePage = p;
            break;
        case Op::Unicode:
            handleUnicode(p);
            break;
        case Op::Uc:
            s.uc = qBound(0, p, 16);
            break;
        default:
            break;
        }
        return;
    case Dest::ColorTable:
        if (cmd.op == Op::Red || cmd.op == Op::Green || cmd.op == Op::Blue) {
            const int v = qBound(0, p, 255);
            (cmd.op == Op::Red ? m_red : cmd.op == Op::Green ? m_green : m_blue) = v;
            m_colorGiven = true;
        }
        return;
    case Dest::Picture:
        switch (cmd.op) {
        case Op::PictureType:
            m_picture.kind = cmd.arg;
            break;
        case Op::PicWidth:
            m_picture.width = p;
            break;
        case Op::PicHeight:
            m_picture.height = p;
            break;
        case Op::PicGoalWidth:
            m_picture.goalWidth = p;
            break;
        case Op::PicGoalHeight:
            m_picture.goalHeight = p;
            break;
        case Op::PicScaleX:
            m_picture.scaleX = p;
            break;
        case Op::PicScaleY:
            m_picture.scaleY = p;
            break;
        default:
            break;
        }
        return;
    case Dest::ListDef:
        if (cmd.op == Op::ListBullet)
            m_pnStyle = 1;
        else if (cmd.op == Op::ListBody)
            m_pnStyle = 2;
        else if (cmd.op == Op::ListNumbering)
            m_pnNumbering = cmd.arg;
        return;
    case Dest::ListGlyph:
    case Dest::Skip:
        return;
    case Dest::Normal:
    case Dest::Upr:
        break;
    }

    CharProps &c = s.chr;
    const CharProps before = c;
    switch (cmd.op) {
    case Op::Bold:
        c.bold = on;
        break;
    case Op::Italic:
        c.italic = on;
        break;
    case Op::Underline:
        c.underline = on;
        break;
    case Op::UnderlineNone:
        c.underline = false;
        break;
    case Op::Strike:
        c.strike = on;
        break;
    case Op::Font:
        c.font = p;
        break;
    case Op::FontSize:
        c.halfPoints = t.hasParam && p > 0 ? qMin(p, 3000) : 24;
        break;
    case Op::Color:
        c.color = qMax(0, p);
        break;
    case Op::Background:
        c.background = qMax(0, p);
        break;
    case Op::Super:
        c.vertical = 1;
        break;
    case Op::Sub:
        c.vertical = -1;
        break;
    case Op::NoSuperSub:
        c.vertical = 0;
        break;
    case Op::Plain:
        c = CharProps();
        break;
    case Op::Pard:
        s.para = ParaProps();
        break;
    case Op::Align:
        s.para.align = cmd.arg;
        break;
    case Op::LeftIndent:
        s.para.left = p;
        break;
    case Op::RightIndent:
        s.para.right = p;
        break;
    case Op::FirstIndent:
        s.para.first = p;
        break;
    case Op::SpaceBefore:
        s.para.before = p;
        break;
    case Op::SpaceAfter:
        s.para.after = p;
        break;
    case Op::ListOverride:
        if (p > 0 && s.para.list == 0)
            s.para.list = QTextListFormat::ListDisc;
        break;
    case Op::Uc:
        s.uc = qBound(0, p, 16);
        break;
    case Op::Unicode:
        if (t.hasParam)
            handleUnicode(p);
        break;
    case Op::AnsiCodePage:
        if (p > 0)
            m_ansiCodePage = p;
        m_formatDirty = true;
        break;
    case Op::DocumentCharset:
        m_ansiCodePage = cmd.arg;
        m_formatDirty = true;
        break;
    case Op::DefaultFont:
        m_defaultFont = p;
        m_formatDirty = true;
        break;
    default:
        break;
    }
    if (!(before == c))
        m_formatDirty = true;
    if (s.dest != Dest::Normal)
        return;
    switch (cmd.op) {
    case Op::Par:
        endParagraph();
        break;
    case Op::Line:
        emitText(u"\u2028");
        break;
    case Op::Tab:
        emitText(u"\t");
        break;
    case Op::Char: {
        const char16_t ch = char16_t(cmd.arg);
        emitText(QStringView(&ch, 1));
        break;
    }
    default:
        break;
    }
}

void RtfReader::handleSymbol(char symbol)
{
    switch (symbol) {
    case '*':
        m_ignorableNext = true;
        return;
    case '\\':
    case '{':
    case '}':
        handleBytes(QByteArrayView(&symbol, 1));
        return;
    default:
        break;
    }
    if (m_stack.empty() || top().dest != Dest::Normal)
        return;
    switch (symbol) {
    case '~':
        emitText(u"\u00A0");
        break;
    case '_':
        emitText(u"\u2011");
        break;
    case '\n':
        endParagraph();
        break;
    case '\t':
        emitText(u"\t");
        break;
    default: // \- optional hyphen, \: index entries, \| formulas: nothing to show
        break;
    }
}

void RtfReader::handleBytes(QByteArrayView bytes)
{
    if (m_stack.empty())
        return;
    switch (top().dest) {
    case Dest::Normal:
        emitBytes(bytes);
        break;
    case Dest::FontTable:
        if (m_fontTableIndex < 0)
            break;
        for (const char b : bytes) {
            if (b == ';')
                finishFontName();
            else if (!currentFontDef().done)
                currentFontDef().pendingName.append(b);
        }
        break;
    case Dest::ColorTable:
        for (const char b : bytes) {
            if (b != ';')
                continue;
            m_colors.append(m_colorGiven ? QColor(m_red, m_green, m_blue) : QColor());
            m_red = m_green = m_blue = 0;
            m_colorGiven = false;
        }
        break;
    case Dest::Picture:
        for (const char b : bytes) {
            const int v = hexDigit(b);
            if (v < 0)
                continue;
            if (m_picture.nibble < 0) {
                m_picture.nibble = v;
            } else {
                m_picture.data.append(char(m_picture.nibble * 16 + v));
                m_picture.nibble = -1;
            }
        }
        break;
    case Dest::ListGlyph:
        if (m_pnGlyph < 0 && !bytes.isEmpty())
            m_pnGlyph = static_cast<unsigned char>(bytes[0]);
        break;
    default:
        break;
    }
}

void RtfReader::handleBinary(QByteArrayView bytes)
{
    if (!m_stack.empty() && top().dest == Dest::Picture)
        m_picture.data.append(bytes.data(), bytes.size());
}

void RtfReader::handleUnicode(int value)
{
    m_skip = top().uc;
    if (value < 0)
        value += 65536;
    const char16_t ch = (value < 0 || value > 0xFFFF) ? char16_t(0xFFFD) : char16_t(value);
    const Dest dest = top().dest;
    if (dest == Dest::FontTable) {
        if (m_fontTableIndex >= 0 && !QChar::isSurrogate(ch)) {
            FontDef &f = currentFontDef();
            decoder(f.codePage ? f.codePage : m_ansiCodePage).decode(f.pendingName, f.name, true);
            f.pendingName.clear();
            f.name.append(QChar(ch));
        }
        return;
    }
    if (dest != Dest::Normal)
        return;
    if (QChar::isHighSurrogate(ch)) {
        emitLoneSurrogate();
        m_highSurrogate = ch;
        return;
    }
    if (QChar::isLowSurrogate(ch)) {
        if (!m_highSurrogate) {
            emitText(u"\uFFFD");
            return;
        }
        const char16_t pair[2] = {m_highSurrogate, ch};
        m_highSurrogate = 0;
        emitText(QStringView(pair, 2));
        return;
    }
    emitText(QStringView(&ch, 1));
}

void RtfReader::finishFontName()
{
    if (m_fontTableIndex < 0 || !m_fonts.contains(m_fontTableIndex))
        return;
    FontDef &f = currentFontDef();
    if (f.done)
        return;
    decoder(f.codePage ? f.codePage : m_ansiCodePage).decode(f.pendingName, f.name, true);
    f.pendingName.clear();
    f.name = f.name.trimmed();
    f.done = true;
}

CodePageDecoder &RtfReader::decoder(int codePage)
{
    auto &slot = m_decoders[codePage];
    if (!slot)
        slot = std::make_unique<CodePageDecoder>(codePage);
    return *slot;
}

QTextCharFormat RtfReader::formatOf(const CharProps &c) const
{
    QTextCharFormat f;
    const auto font = m_fonts.constFind(c.font >= 0 ? c.font : m_defaultFont);
    if (font != m_fonts.constEnd() && !font->name.isEmpty())
        f.setFontFamilies({font->name});
    f.setFontPointSize(c.halfPoints / 2.0);
    if (c.bold)
        f.setFontWeight(QFont::Bold);
    if (c.italic)
        f.setFontItalic(true);
    if (c.underline)
        f.setFontUnderline(true);
    if (c.strike)
        f.setFontStrikeOut(true);
    if (c.color > 0 && c.color < m_colors.size() && m_colors[c.color].isValid())
        f.setForeground(m_colors[c.color]);
    if (c.background > 0 && c.background < m_colors.size() && m_colors[c.background].isValid())
        f.setBackground(m_colors[c.background]);
    if (c.vertical != 0)
        f.setVerticalAlignment(c.vertical > 0 ? QTextCharFormat::AlignSuperScript
                                              : QTextCharFormat::AlignSubScript);
    return f;
}

int RtfReader::codePageOf(const CharProps &c) const
{
    const auto font = m_fonts.constFind(c.font >= 0 ? c.font : m_defaultFont);
    if (font != m_fonts.constEnd() && font->codePage > 0)
        return font->codePage;
    return m_ansiCodePage;
}

void RtfReader::refreshFormat()
{
    m_formatDirty = false;
    const CharProps &c = top().chr;
    const QTextCharFormat f = formatOf(c);
    if (f != m_runFormat) {
        flushBytes(false); // a lead byte waiting for its trail stays for the next run
        flushRun();
        m_runFormat = f;
    }
    m_textCodePage = codePageOf(c);
}

void RtfReader::emitBytes(QByteArrayView bytes)
{
    emitLoneSurrogate();
    if (m_formatDirty)
        refreshFormat();
    if (m_textCodePage != m_bytesCodePage) {
        flushBytes(true);
        m_bytesCodePage = m_textCodePage;
    }
    m_bytes.append(bytes.data(), bytes.size());
    if (m_bytes.size() >= 4096)
        flushBytes(false);
}

void RtfReader::emitText(QStringView text)
{
    emitLoneSurrogate();
    if (m_formatDirty)
        refreshFormat();
    flushBytes(true);
    m_run.append(text);
}

void RtfReader::emitLoneSurrogate()
{
    if (!m_highSurrogate)
        return;
    m_highSurrogate = 0;
    flushBytes(true);
    m_run.append(QChar(0xFFFD));
}

void RtfReader::flushBytes(bool final)
{
    if (m_bytes.isEmpty())
        return;
    const qsizetype used = decoder(m_bytesCodePage).decode(m_bytes, m_run, final);
    m_bytes.remove(0, used);
}

void RtfReader::flushRun()
{
    m_run.removeIf([](QChar c) { return c == QLatin1Char('\n') || isUnshowable(c); });
    if (m_run.isEmpty())
        return;
    ensureBlock();
    m_cursor.insertText(m_run, m_runFormat);
    m_run.clear();
}

void RtfReader::ensureBlock()
{
    if (!m_pendingBlock)
        return;
    m_cursor.insertBlock(QTextBlockFormat(), m_runFormat);
    m_pendingBlock = false;
    ++m_blockNumber;
}

void RtfReader::endParagraph()
{
    emitLoneSurrogate();
    if (m_formatDirty)
        refreshFormat();
    flushBytes(true);
    flushRun();
    ensureBlock(); // a \par right after another one makes an empty block
    applyBlockFormat(top());
    m_pendingBlock = true;
}

void RtfReader::applyBlockFormat(const State &s)
{
    const ParaProps &p = s.para;
    QTextBlockFormat bf;
    bf.setAlignment(Qt::Alignment(p.align));
    if (p.list == 0) {
        bf.setLeftMargin(p.left / kTwipsPerPixel);
        bf.setTextIndent(p.first / kTwipsPerPixel);
    }
    bf.setRightMargin(p.right / kTwipsPerPixel);
    bf.setTopMargin(p.before / kTwipsPerPixel);
    bf.setBottomMargin(p.after / kTwipsPerPixel);
    m_cursor.setBlockFormat(bf);
    m_cursor.setBlockCharFormat(formatOf(s.chr));
    if (p.list == 0)
        return;
    const int indent = qBound(1, int(std::lround(p.left / 360.0)), 8);
    if (m_list && m_listStyle == p.list && m_listIndent == indent && m_listBlock == m_blockNumber - 1) {
        m_list->add(m_cursor.block());
    } else {
        QTextListFormat lf;
        lf.setStyle(QTextListFormat::Style(p.list));
        lf.setIndent(indent);
        m_list = m_cursor.createList(lf);
        m_listStyle = p.list;
        m_listIndent = indent;
    }
    m_listBlock = m_blockNumber;
}

void RtfReader::insertPicture(const Picture &p)
{
    if (p.kind == PictureOther || p.data.isEmpty())
        return;
    QImage image;
    if (!image.loadFromData(p.data, p.kind == PicturePng ? "PNG" : "JPEG") || image.isNull())
        return;
    auto side = [](int goal, int scale, int natural) {
        double px = goal > 0 ? goal / kTwipsPerPixel : natural;
        if (scale > 0 && scale != 100)
            px = px * scale / 100.0;
        return (px >= 1 && px <= kMaxImageSide) ? px : double(natural);
    };
    emitLoneSurrogate();
    if (m_formatDirty)
        refreshFormat();
    flushBytes(true);
    flushRun();
    ensureBlock();
    const QUrl url = rtfImageUrl(++m_imageCount);
    m_doc->addResource(QTextDocument::ImageResource, url, image);
    m_doc->addResource(QTextDocument::ImageResource, rtfImageSourceUrl(url.toString()), p.data);
    QTextImageFormat f;
    f.merge(m_runFormat);
    f.setName(url.toString());
    f.setWidth(side(p.goalWidth, p.scaleX, image.width()));
    f.setHeight(side(p.goalHeight, p.scaleY, image.height()));
    m_cursor.insertImage(f);
}

void RtfReader::finish(const State &s)
{
    emitLoneSurrogate();
    flushBytes(true);
    flushRun();
    if (!m_pendingBlock)
        applyBlockFormat(s); // the last paragraph had no \par of its own
}

bool looksLikeRtf(QByteArrayView data)
{
    qsizetype i = 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    return data.sliced(i).startsWith("{\\rtf");
}

QString plainTextOf(QByteArrayView data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (utf8.hasError()) {
        text.clear();
        CodePageDecoder(936).decode(data, text, true);
    }
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.removeIf(isUnshowable);
    return text;
}

} // namespace

bool readRtf(QByteArrayView data, QTextDocument *document)
{
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    document->clear();
    const bool rtf = looksLikeRtf(data);
    if (rtf) {
        qsizetype start = data.indexOf('{');
        RtfReader reader(document);
        reader.read(data.sliced(start));
    } else {
        document->setPlainText(plainTextOf(data));
    }
    document->setUndoRedoEnabled(undo);
    document->setModified(false);
    return rtf;
}

bool readRtf(QIODevice *device, QTextDocument *document)
{
    if (!device || !device->isReadable())
        return false;
    const QByteArray data = device->readAll();
    return readRtf(QByteArrayView(data), document);
}
