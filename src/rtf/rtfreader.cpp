/*
 * Turns RTF bytes into QTextDocument content. RtfReader pulls tokens from RtfTokenizer and keeps a
 * stack of State, one per open group; each '{' below the depth bound copies the enclosing state,
 * so properties set inside a group are dropped when it closes. Each token is routed by the
 * innermost group's destination: font table, colour table, picture, list definition or document
 * text. Text bytes collect in m_bytes, are decoded with the current code page into m_run, and are
 * inserted at the cursor in m_runFormat whenever the format changes, a paragraph ends or a picture
 * comes. A \par only marks the next block as pending; that block is inserted when more content
 * arrives.
 */
#include "rtf/rtfreader.h"

#include "core/hexdigit.h"
#include "rtf/codepage.h"
#include "rtf/rtfcontrolwords.h"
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

namespace {

// Deeper groups than this share the state of the deepest one; memory stays bounded.
constexpr int kMaxGroupDepth = 1000;
constexpr double kTwipsPerPixel = 15.0; // 1440 twips an inch, 96 pixels an inch
constexpr int kMaxImageSide = 20000;    // pixels; a larger claimed size falls back to the picture's own

// Character properties of one group. Two groups' values are compared with == to tell whether the
// run format must be rebuilt; color and background are indexes into the colour table.
struct CharProps
{
    int font = -1; // -1: the document's default font
    // Size in half points: the default 24 becomes 12 points when formatOf divides by two.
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

// Paragraph properties, reset by \pard and applied to a block by applyBlockFormat when its
// paragraph ends.
struct ParaProps
{
    // A Qt::Alignment value, taken from the alignment word's argument.
    int align = Qt::AlignLeft;
    int left = 0; // twips
    int right = 0;
    // First-line indent in twips; becomes the block's TextIndent outside lists.
    int first = 0;
    int before = 0;
    int after = 0;
    int list = 0; // a QTextListFormat::Style, 0 for none
};

// The state of one open group; a nested group starts as a copy of its parent.
struct State
{
    // Where the group's text and words go; nested groups inherit it, so a whole table or picture
    // shares one destination.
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
    // Set at the ';' that ends the name, so any later bytes of the entry are not appended.
    bool done = false;
};

// The \pict being read: its hex text becomes bytes two digits at a time, and \bin data is appended
// as it stands.
struct Picture
{
    int kind = PictureOther;
    QByteArray data;
    int nibble = -1; // a first hex digit waiting for its second
    // scaleX and scaleY are percentages, so 100 leaves a side unscaled.
    int width = 0, height = 0, goalWidth = 0, goalHeight = 0, scaleX = 100, scaleY = 100;
};

// Control characters show nothing, and U+FDD0, U+FDD1 and U+FFFC mark frames and objects
// inside a QTextDocument: as text they would corrupt its structure.
bool isUnshowable(QChar c)
{
    // Tab and newline pass here so plainTextOf keeps its line breaks; flushRun removes newlines
    // from RTF text on its own.
    const char16_t u = c.unicode();
    return (u < 0x20 && u != '\t' && u != '\n') || u == 0x7F || u == 0xFDD0 || u == 0xFDD1 ||
           u == QChar::ObjectReplacementCharacter;
}

// Reads one RTF stream into a document through a single cursor; none of the state below is reset
// by read, and readRtf makes a fresh reader for each call.
class RtfReader final
{
public:
    // The cursor starts at the document's start, which readRtf has just cleared.
    explicit RtfReader(QTextDocument *doc) : m_doc(doc), m_cursor(doc) {}
    void read(QByteArrayView data);

private:
    // Only valid while a group is open; the callers that can run before the first '{' or after the
    // last '}' test m_stack.empty() first.
    State &top() { return m_stack.back(); }
    void pushGroup();
    bool popGroup(); // false once the outermost group has closed
    void endDestination(const State &closed);

    void handleWord(const RtfToken &t);
    void startDestination(Dest d);
    void fontTableWord(const Command &cmd, int param);
    void pictureWord(const Command &cmd, int param);
    void textWord(const Command &cmd, const RtfToken &t);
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
    // Empty before the root '{' and again after it closes.
    std::vector<State> m_stack;
    // Groups opened past kMaxGroupDepth; their closing braces are used up here without popping a
    // state.
    int m_overflow = 0;
    // Set by \*; the next control word or brace clears it.
    bool m_ignorableNext = false;
    int m_skip = 0; // fallback characters of a \uN still to drop
    char16_t m_highSurrogate = 0;

    int m_ansiCodePage = 1252;
    int m_defaultFont = 0;
    QHash<int, FontDef> m_fonts;
    int m_fontTableIndex = -1;
    // One entry per ';' of the colour table, in order; an entry with no \red, \green or \blue is
    // an invalid QColor and gives no colour.
    QVector<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorGiven = false;
    // One decoder per code page, created on first use and kept for the rest of the read.
    std::map<int, std::unique_ptr<CodePageDecoder>> m_decoders;

    // The format of m_run and of the bytes still in m_bytes.
    QTextCharFormat m_runFormat;
    QTextCharFormat m_blockCharFormat; // of the block being filled, as it was inserted
    int m_textCodePage = 1252;
    // Character properties, the document code page or the default font changed; the format and
    // code page are recomputed at the next content, not at each word.
    bool m_formatDirty = true;
    QByteArray m_bytes; // text bytes not decoded yet
    // The code page that the bytes in m_bytes are in, which may differ from m_textCodePage until
    // emitBytes switches.
    int m_bytesCodePage = 1252;
    QString m_run; // decoded text not inserted yet, all in m_runFormat

    bool m_pendingBlock = false; // a \par ended a block; the next one starts with the next content
    // Blocks inserted by ensureBlock, with the document's first block as 0; used to tell whether a
    // list paragraph directly follows the last one added to m_list.
    int m_blockNumber = 0;
    QTextList *m_list = nullptr;
    // Style and indent of m_list, and the block number that last joined it.
    int m_listStyle = 0, m_listIndent = 0, m_listBlock = -1;

    Picture m_picture;
    // 0 none, 1 bullet, 2 numbered, as set by the list-definition words; endDestination turns it
    // into a list style.
    int m_pnStyle = 0;
    int m_pnNumbering = QTextListFormat::ListDecimal;
    // First byte of the list glyph text, -1 until one is seen.
    int m_pnGlyph = -1;
    // Numbers pictures from 1 for their resource names.
    int m_imageCount = 0;
};

// Feeds each token to the handler for its type until the root group closes or the data ends.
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
            // The token outlives this call, so its single byte can be viewed in place.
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

// The first '{' creates the root state with defaults; later ones copy the innermost state. Past
// kMaxGroupDepth nothing is pushed, so words there change the deepest stored state.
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

// Pops the closed group's state, then lets endDestination compare it with the now-innermost one,
// so a destination's work runs only when its own outermost group closes.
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
    // The root has closed: flush what is left and stop reading.
    if (m_stack.empty()) {
        finish(closed);
        return false;
    }
    endDestination(closed);
    // Leaving a group restores the parent's character properties; only a real difference marks the
    // format for rebuilding.
    if (!(closed.chr == top().chr))
        m_formatDirty = true;
    return true;
}

// A destination's nested groups inherit its dest, so each action waits until the enclosing state
// has another. In {\fonttbl{\f0 Arial;}{\f1 Times;}} closing {\f0 ...} only finishes that name,
// and closing \fonttbl also ends the table.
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
                // Bullets take their shape from the glyph byte: 'o' gives a circle, 0xA7 a square,
                // anything else a disc.
                style = m_pnGlyph == 'o'    ? QTextListFormat::ListCircle
                        : m_pnGlyph == 0xA7 ? QTextListFormat::ListSquare
                                            : QTextListFormat::ListDisc;
            } else if (m_pnStyle == 2) {
                style = m_pnNumbering;
            }
            // Set on the group that holds the list definition, so the style lasts until \pard or
            // until that group closes.
            top().para.list = style;
        }
        break;
    default:
        break;
    }
}

// Looks up the word, then routes it by the innermost destination. \* applies to the very next word
// only: if that word is unknown or not a destination, the whole group is skipped.
void RtfReader::handleWord(const RtfToken &t)
{
    const Command *found = findControlWord(t.word);
    const bool ignorable = m_ignorableNext;
    m_ignorableNext = false;
    if (m_stack.empty())
        return;
    State &s = top();
    if (!found || (ignorable && found->op != Op::Destination)) {
        if (ignorable)
            s.dest = Dest::Skip; // {\*\unknown ...}: a destination this reader does not know
        return;
    }
    // A skipped group ignores everything in it, destinations included.
    if (s.dest == Dest::Skip)
        return;
    if (found->op == Op::Destination) {
        startDestination(Dest(found->arg));
        return;
    }
    if (found->op == Op::SkipDestination) {
        s.dest = Dest::Skip;
        return;
    }
    switch (s.dest) {
    case Dest::FontTable:
        fontTableWord(*found, t.param);
        break;
    case Dest::ColorTable:
        // Components are clamped, so \red300 stores 255; the colour is stored at the next ';'.
        if (found->op == Op::Red || found->op == Op::Green || found->op == Op::Blue) {
            const int v = qBound(0, t.param, 255);
            (found->op == Op::Red ? m_red : found->op == Op::Green ? m_green : m_blue) = v;
            m_colorGiven = true;
        }
        break;
    case Dest::Picture:
        pictureWord(*found, t.param);
        break;
    case Dest::ListDef:
        if (found->op == Op::ListBullet)
            m_pnStyle = 1;
        else if (found->op == Op::ListBody)
            m_pnStyle = 2;
        else if (found->op == Op::ListNumbering)
            m_pnNumbering = found->arg;
        break;
    case Dest::ListGlyph:
    case Dest::Skip:
        break;
    case Dest::Normal:
    case Dest::Upr:
        textWord(*found, t);
        break;
    }
}

// Entering a picture or list definition clears what the previous one left.
void RtfReader::startDestination(Dest d)
{
    State &s = top();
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
}

// \fN finishes the previous name and starts entry N afresh, so a repeated number replaces the
// earlier entry. \fcharset sets the code page only when \cpg has not, so \cpg wins in either
// order.
void RtfReader::fontTableWord(const Command &cmd, int p)
{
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
        top().uc = qBound(0, p, 16);
        break;
    default:
        break;
    }
}

// Records the picture's type and its size words for insertPicture.
void RtfReader::pictureWord(const Command &cmd, int p)
{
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
}

// Character and paragraph properties, and the words that put text into the document.
void RtfReader::textWord(const Command &cmd, const RtfToken &t)
{
    State &s = top();
    const int p = t.param;
    // A word turns on with no parameter or a nonzero one: \b and \b1 set bold, \b0 clears it.
    const bool on = !t.hasParam || p != 0;
    CharProps &c = s.chr;
    // Kept to detect any change to character properties below.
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
        // No parameter or a value of 0 or less restores 24; larger values stop at 3000, so \fs21
        // gives 10.5 points and \fs9999 gives 1500.
        c.halfPoints = t.hasParam && p > 0 ? qMin(p, 3000) : 24;
        break;
    case Op::Color:
        // A negative index falls back to 0, automatic.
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
        // \plain resets all character properties, \pard all paragraph ones, list included.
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
        // A list override without a list definition in effect shows as a disc list.
        if (p > 0 && s.para.list == 0)
            s.para.list = QTextListFormat::ListDisc;
        break;
    case Op::Uc:
        top().uc = qBound(0, p, 16);
        break;
    case Op::Unicode:
        if (t.hasParam)
            handleUnicode(p);
        break;
    case Op::AnsiCodePage:
        // \ansicpg0 keeps the current page, yet the format is still rebuilt.
        if (p > 0)
            m_ansiCodePage = p;
        m_formatDirty = true;
        break;
    case Op::DocumentCharset:
        // The charset word's argument is the code page itself.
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
        // U+2028 breaks the line inside the same block.
        emitText(u"\u2028");
        break;
    case Op::Tab:
        emitText(u"\t");
        break;
    case Op::Char: {
        // Words that stand for one character carry it in their argument.
        const char16_t ch = char16_t(cmd.arg);
        emitText(QStringView(&ch, 1));
        break;
    }
    default:
        break;
    }
}

// Escaped backslashes and braces are literal bytes and go where any text would, font names
// included; the other symbols matter only in document text.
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
    // The tokenizer turns a backslash before CR or LF into this, and it ends the paragraph like
    // \par.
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

// Routes literal bytes by destination. In the font table ';' ends the name; in the colour table
// only ';' counts, closing one entry; in a picture hex digits pair into bytes and other bytes are
// skipped; a list glyph keeps its first byte.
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
            const int v = hexDigitValue(static_cast<unsigned char>(b));
            if (v < 0)
                continue;
            if (m_picture.nibble < 0) {
                m_picture.nibble = v;
            } else {
                // The first digit is the high half: 8 then 9 gives the byte 0x89.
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

// \bin data counts only inside a picture; elsewhere it is dropped.
void RtfReader::handleBinary(QByteArrayView bytes)
{
    if (!m_stack.empty() && top().dest == Dest::Picture)
        m_picture.data.append(bytes.data(), bytes.size());
}

void RtfReader::handleUnicode(int value)
{
    // The fallback is dropped even where the character itself is not used.
    m_skip = top().uc;
    if (value < 0)
        value += 65536;
    const char16_t ch = (value < 0 || value > 0xFFFF) ? char16_t(0xFFFD) : char16_t(value);
    const Dest dest = top().dest;
    if (dest == Dest::FontTable) {
        // Bytes already gathered are decoded first so the name keeps its order; surrogates are
        // left out of names.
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
    // An earlier high surrogate that never got its low half becomes U+FFFD before this one waits.
    if (QChar::isHighSurrogate(ch)) {
        emitLoneSurrogate();
        m_highSurrogate = ch;
        return;
    }
    if (QChar::isLowSurrogate(ch)) {
        // A low surrogate with no high one before it shows as U+FFFD.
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

// Decodes the rest of the name with the final flag so no bytes wait, trims the spaces around it,
// and closes the entry.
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

// Builds the run format from character properties; font -1 means the \deffN font. Colour index 0,
// an index past the table and an entry without components leave the colour unset: with the table
// ;\red255\green0\blue0; entry 0 is invalid and \cf1 is red.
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

// The font's own code page if it has one, else the document's; a font missing from the table also
// falls back.
int RtfReader::codePageOf(const CharProps &c) const
{
    const auto font = m_fonts.constFind(c.font >= 0 ? c.font : m_defaultFont);
    if (font != m_fonts.constEnd() && font->codePage > 0)
        return font->codePage;
    return m_ansiCodePage;
}

// Flushes text only when the visible format really changed; the code page is updated either way
// and emitBytes handles its switch.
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

// Bytes in a new code page first force the old ones out with final decoding; a buffer of 4096
// bytes or more is decoded early, leaving any incomplete trailing sequence in m_bytes.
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

// Decoded characters must follow the text bytes before them, so those bytes are decoded completely
// first.
void RtfReader::emitText(QStringView text)
{
    emitLoneSurrogate();
    if (m_formatDirty)
        refreshFormat();
    flushBytes(true);
    m_run.append(text);
}

// Replaces a pending high surrogate with U+FFFD before any other content is added.
void RtfReader::emitLoneSurrogate()
{
    if (!m_highSurrogate)
        return;
    m_highSurrogate = 0;
    flushBytes(true);
    m_run.append(QChar(0xFFFD));
}

// decode reports how many bytes it used; the rest, such as a lead byte without its trail when
// final is false, stays for the next call.
void RtfReader::flushBytes(bool final)
{
    if (m_bytes.isEmpty())
        return;
    const qsizetype used = decoder(m_bytesCodePage).decode(m_bytes, m_run, final);
    m_bytes.remove(0, used);
}

// Newlines and unshowable characters are dropped here; an empty run inserts nothing, so formatting
// words alone never start a pending block.
void RtfReader::flushRun()
{
    m_run.removeIf([](QChar c) { return c == QLatin1Char('\n') || isUnshowable(c); });
    if (m_run.isEmpty())
        return;
    ensureBlock();
    m_cursor.insertText(m_run, m_runFormat);
    m_run.clear();
}

// Inserts the block a \par left pending and records its character format, so applyBlockFormat can
// skip setting an equal one.
void RtfReader::ensureBlock()
{
    if (!m_pendingBlock)
        return;
    m_cursor.insertBlock(QTextBlockFormat(), m_runFormat);
    m_blockCharFormat = m_runFormat;
    m_pendingBlock = false;
    ++m_blockNumber;
}

// The order matters: text goes into the current block first, then any block left pending by an
// earlier \par is inserted, then the block under the cursor takes the paragraph properties in
// force at this \par, and the next block is deferred.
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

// Twips become pixels by dividing by 15: \li720 gives a 48-pixel margin.
void RtfReader::applyBlockFormat(const State &s)
{
    const ParaProps &p = s.para;
    // Only what differs from a fresh block is set: a document of many plain paragraphs then
    // costs one block insertion each.
    QTextBlockFormat bf;
    if (p.align != Qt::AlignLeft)
        bf.setAlignment(Qt::Alignment(p.align));
    auto margin = [&bf](QTextFormat::Property property, int twips) {
        if (twips != 0)
            bf.setProperty(property, twips / kTwipsPerPixel);
    };
    // In a list the left indent sets the list level instead, and the first-line indent is left
    // out.
    if (p.list == 0) {
        margin(QTextFormat::BlockLeftMargin, p.left);
        margin(QTextFormat::TextIndent, p.first);
    }
    margin(QTextFormat::BlockRightMargin, p.right);
    margin(QTextFormat::BlockTopMargin, p.before);
    margin(QTextFormat::BlockBottomMargin, p.after);
    if (!(bf == QTextBlockFormat()))
        m_cursor.setBlockFormat(bf);
    // The paragraph mark takes the character properties in force at this point.
    const QTextCharFormat markFormat = formatOf(s.chr);
    if (markFormat != m_blockCharFormat)
        m_cursor.setBlockCharFormat(markFormat);
    if (p.list == 0)
        return;
    // The list level is the left indent in steps of 360 twips, rounded and kept within 1..8:
    // \li720 gives 2, \li0 gives 1.
    const int indent = qBound(1, int(std::lround(p.left / 360.0)), 8);
    // A paragraph joins the current list only with the same style and level and directly after
    // that list's last block; any other paragraph between starts a new list.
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

// Only PNG and JPEG are decoded; other kinds, empty data and undecodable bytes leave nothing. The
// image goes in under rtfimage:N and its bytes under rtfimage-source:N.
void RtfReader::insertPicture(const Picture &p)
{
    if (p.kind == PictureOther || p.data.isEmpty())
        return;
    QImage image;
    if (!image.loadFromData(p.data, p.kind == PicturePng ? "PNG" : "JPEG") || image.isNull())
        return;
    // A side is the goal size in twips turned to pixels, or the image's own size, then scaled by
    // the percentage; a result below 1 or above kMaxImageSide takes the image's own size.
    // \picwgoal1440 with \picscalex50 gives 96, then 48 pixels.
    auto side = [](int goal, int scale, int natural) {
        double px = goal > 0 ? goal / kTwipsPerPixel : natural;
        if (scale > 0 && scale != 100)
            px = px * scale / 100.0;
        return (px >= 1 && px <= kMaxImageSide) ? px : double(natural);
    };
    // Pending text goes in first so the picture follows it in place.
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
    // The picture takes the surrounding run format, then its name and size.
    f.merge(m_runFormat);
    f.setName(url.toString());
    f.setWidth(side(p.goalWidth, p.scaleX, image.width()));
    f.setHeight(side(p.goalHeight, p.scaleY, image.height()));
    m_cursor.insertImage(f);
}

// Runs when the root group closes, or with the innermost state when the data ends early.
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
    // Only spaces, tabs, CR and LF may come before {\rtf.
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    return data.sliced(i).startsWith("{\\rtf");
}

// A UTF-8 byte order mark is dropped and the rest decodes as UTF-8; on any decoding error the
// whole input is decoded as code page 936 instead. CR LF and lone CR become LF, and unshowable
// characters are removed.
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

// The caller's undo setting is restored afterwards, and the document is cleared before either path
// fills it.
bool readRtf(QByteArrayView data, QTextDocument *document)
{
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    document->clear();
    const bool rtf = looksLikeRtf(data);
    if (rtf) {
        // looksLikeRtf has checked that the first '{' follows only blanks.
        qsizetype start = data.indexOf('{');
        // One edit block: the document updates its layout once at the end instead of after
        // every paragraph, and cursors skip their position bookkeeping meanwhile.
        QTextCursor edit(document);
        edit.beginEditBlock();
        RtfReader reader(document);
        reader.read(data.sliced(start));
        edit.endEditBlock();
    } else {
        document->setPlainText(plainTextOf(data));
    }
    document->setUndoRedoEnabled(undo);
    document->setModified(false);
    return rtf;
}

bool readRtf(QIODevice *device, QTextDocument *document)
{
    // A null or unreadable device returns false without touching the document.
    if (!device || !device->isReadable())
        return false;
    const QByteArray data = device->readAll();
    return readRtf(QByteArrayView(data), document);
}
