/*
 * Maps RTF control words to the reader's commands. One table, built on the first lookup, holds
 * each known word with an Op and an integer argument. The meaning of that argument depends on the
 * Op: a Dest, a character, a Qt alignment flag, a code page, a picture kind or a list style.
 * findControlWord looks a word up in this table, and a word that is not in it is unknown to the
 * reader.
 */
#include "rtf/rtfcontrolwords.h"

#include <QTextListFormat>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// The list ends in a blank. splitWords skips empty words, so extra or trailing blanks do no harm.
constexpr char kSkippedDestinations[] =
    "stylesheet info header headerl headerr headerf footer footerl footerr footerf footnote "
    "annotation pntext pntxta listtext object nonshppict xe tc txe rxe template fldinst "
    "themedata colorschememapping datastore latentstyles listtable listoverridetable revtbl "
    "rsidtbl generator xmlnstbl pgdsctbl filetbl docvar objdata bkmkstart bkmkend author "
    "operator title subject keywords comment doccomm company ftnsep ftnsepc ftncn aftnsep "
    "aftnsepc aftncn atnauthor atnid atndate atnref shp do background mmathPr panose falt "
    "blipuid picprop userprops pnseclvl listpicture nonesttables fldtype wgrffmtfilter ";

// The blank-separated words of a text that lives as long as the program.
std::vector<std::string_view> splitWords(std::string_view text)
{
    std::vector<std::string_view> words;
    size_t start = 0;
    // Example: "ab  c" gives stops at 2, 3 and 5, yielding "ab" and "c"; the empty word between
    // the two blanks is dropped.
    while (start < text.size()) {
        const size_t end = text.find(' ', start);
        const size_t stop = end == std::string_view::npos ? text.size() : end;
        if (stop > start)
            words.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return words;
}

using CommandTable = std::unordered_map<std::string_view, Command>;

const CommandTable &commands()
{
    // The keys are string_views into string literals and into kSkippedDestinations, all of which
    // live for the whole program, so no key can dangle. The table is filled on the first call and
    // only read after that.
    static const CommandTable table = [] {
        CommandTable t;
        // The Dest is stored as the command's int argument.
        auto dest = [&t](const char *w, Dest d) { t[w] = {Op::Destination, int(d)}; };
        dest("fonttbl", Dest::FontTable);
        dest("colortbl", Dest::ColorTable);
        dest("pict", Dest::Picture);
        dest("pn", Dest::ListDef);
        dest("pntxtb", Dest::ListGlyph);
        dest("shppict", Dest::Normal); // Word's wrapper of a picture: read what is inside
        dest("ud", Dest::Normal);
        dest("upr", Dest::Upr);
        // Destinations with nothing to show, skipped whole even without \*.
        for (std::string_view w : splitWords(kSkippedDestinations))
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
        // Section, page and row breaks all end the paragraph, just as \par does.
        for (const char *w : {"par", "sect", "page", "row"})
            t[w] = {Op::Par};
        t["line"] = {Op::Line};
        t["tab"] = {Op::Tab};
        // A table cell ends with a tab, so a row's cells come out separated by tabs and \row ends
        // the line.
        t["cell"] = {Op::Tab};
        // For Op::Char the argument is the UTF-16 character to insert.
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
        // The argument is the Qt alignment flag; \qd is treated as justified, the same as \qj.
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
        // For these charset words the argument is the code page itself.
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
        // Only PNG and JPEG are told apart; every other listed picture format maps to
        // PictureOther.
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
        // The argument is the QTextListFormat style; ordinal and cardinal numbering are both shown
        // as plain decimal.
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

} // namespace

// Matching compares the bytes exactly and is case-sensitive, so "B" does not find "b". The
// returned pointer points into the static table, so it stays valid for the life of the program.
const Command *findControlWord(QByteArrayView word)
{
    const CommandTable &table = commands();
    const auto it = table.find(std::string_view(word.data(), size_t(word.size())));
    return it == table.end() ? nullptr : &it->second;
}
