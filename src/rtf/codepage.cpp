/*
 * Decodes the bytes of Windows code pages into UTF-16, and encodes single characters to GBK. Code
 * page 936 uses tables that are filled once, on first use, by asking iconv for every lead/trail
 * pair. Every other page converts through its own iconv handle, after a scan that holds back a
 * trailing lead byte. Both paths keep the same contract: a cut-off pair waits for the next call
 * unless final is set, and a byte or pair with no character yields U+FFFD.
 */
#include "rtf/codepage.h"

#include <QtEndian>
#include <array>
#include <cerrno>
#include <iconv.h>
#include <vector>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char *kUtf16 = "UTF-16LE";
#else
constexpr const char *kUtf16 = "UTF-16BE";
#endif

// GBK pairs: lead 0x81..0xFE, trail 0x40..0xFE except 0x7F.
constexpr int kLeadFirst = 0x81;
constexpr int kTrailFirst = 0x40;
constexpr int kTrailCount = 0xFE - kTrailFirst + 1;

bool isGbkTrail(unsigned char b)
{
    return b >= kTrailFirst && b <= 0xFE && b != 0x7F;
}

// Both directions of code page 936, built once from the C library's converter.
struct GbkTables
{
    // The table has 126 leads by 191 trail slots; the 0x7F slot is counted but stays 0. Example:
    // lead 0x82 with trail 0x41 gives index 1 * 191 + 1 = 192.
    std::vector<char16_t> decode; // [(lead - 0x81) * kTrailCount + trail - 0x40], 0 = none
    std::vector<quint16> encode;  // by UTF-16 unit: the pair (lead << 8 | trail), 0 = none
    // encode is spread into byte pairs, two per unit, so that gbkBytesOf can return a view into
    // storage that lives as long as the program.
    std::array<char, 2 * 65536> bytes{};

    GbkTables() : decode(size_t(126) * kTrailCount, 0), encode(65536, 0)
    {
        const iconv_t cd = iconv_open(kUtf16, "CP936");
        // If CP936 cannot be opened, both tables stay zero. Every pair then decodes to U+FFFD, and
        // gbkBytesOf finds no pair except for the euro sign.
        if (cd != iconv_t(-1)) {
            for (int lead = kLeadFirst; lead <= 0xFE; ++lead) {
                for (int trail = kTrailFirst; trail <= 0xFE; ++trail) {
                    if (!isGbkTrail(trail))
                        continue;
                    char in[2] = {char(lead), char(trail)};
                    char16_t out[2] = {0, 0};
                    char *inPtr = in;
                    char *outPtr = reinterpret_cast<char *>(out);
                    size_t inLeft = 2, outLeft = sizeof out;
                    // Resetting the converter before each pair keeps a failed pair from leaving
                    // behind state that would spoil the next one.
                    iconv(cd, nullptr, nullptr, nullptr, nullptr);
                    // A pair is kept only when it converts to exactly one UTF-16 unit, which
                    // leaves 2 of the 4 output bytes unused.
                    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || outLeft != 2)
                        continue;
                    decode[size_t(lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst)] = out[0];
                    // Leads and trails are visited in rising order, so when two pairs decode to
                    // the same unit, encode keeps the first and lowest pair.
                    if (encode[out[0]] == 0)
                        encode[out[0]] = quint16(lead << 8 | trail);
                }
            }
            iconv_close(cd);
        }
        for (int u = 0; u < 65536; ++u) {
            bytes[size_t(u) * 2] = char(encode[u] >> 8);
            bytes[size_t(u) * 2 + 1] = char(encode[u] & 0xFF);
        }
    }
};

const GbkTables &gbk()
{
    static const GbkTables tables;
    return tables;
}

bool isDoubleBytePage(int cp)
{
    return cp == 932 || cp == 936 || cp == 949 || cp == 950 || cp == 1361;
}

QByteArray iconvName(int cp)
{
    switch (cp) {
    case 10000:
        return "MACINTOSH";
    case 1361:
        return "JOHAB";
    case 20932:
        return "EUC-JP";
    case 65001:
        return "UTF-8";
    default:
        return "CP" + QByteArray::number(cp);
    }
}

} // namespace

int codePageOfCharset(int charset)
{
    switch (charset) {
    case 0:
        return 1252;
    case 2: // symbol fonts: their bytes are glyph numbers; shown as the Latin page
        return 1252;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default: // 1 (default charset) and anything unknown
        return 0;
    }
}

struct CodePageDecoder::Converter
{
    iconv_t cd = iconv_t(-1);
};

CodePageDecoder::CodePageDecoder(int codePage) : m_codePage(codePage), m_converter(new Converter)
{
    // Page 936 needs no handle. The shared tables are built here so that the first decode call
    // does not pay for building them.
    if (m_codePage == 936) {
        gbk();
        return;
    }
    m_converter->cd = iconv_open(kUtf16, iconvName(m_codePage).constData());
    // An unknown page falls back to 1252, and codePage() then reports 1252 rather than the page
    // that was asked for.
    if (m_converter->cd == iconv_t(-1)) {
        m_codePage = 1252;
        m_converter->cd = iconv_open(kUtf16, "CP1252");
    }
}

CodePageDecoder::~CodePageDecoder()
{
    if (m_converter->cd != iconv_t(-1))
        iconv_close(m_converter->cd);
}

bool CodePageDecoder::isDoubleByte() const
{
    return isDoubleBytePage(m_codePage);
}

bool CodePageDecoder::isLeadByte(unsigned char b) const
{
    // Pages outside this switch have no lead bytes, so the split scan in decode treats each of
    // their bytes as a character of its own.
    switch (m_codePage) {
    case 932:
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
        return b >= 0x81 && b <= 0xFE;
    case 1361:
        return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
    default:
        return false;
    }
}

qsizetype CodePageDecoder::decode(QByteArrayView bytes, QString &out, bool final)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;

    if (m_codePage == 936) {
        const GbkTables &t = gbk();
        while (i < size) {
            qsizetype run = i;
            // Bytes below 0x80 are ASCII in GBK, so a whole run of them is appended at once as
            // Latin-1.
            while (run < size && data[run] < 0x80)
                ++run;
            if (run > i) {
                out.append(QLatin1StringView(reinterpret_cast<const char *>(data + i), run - i));
                i = run;
                continue;
            }
            const unsigned char b = data[i];
            if (b == 0x80) {
                out.append(QChar(0x20AC));
                ++i;
            } else if (b == 0xFF) {
                out.append(QChar(kReplacement));
                ++i;
            } else if (i + 1 >= size) {
                if (!final)
                    return i;
                out.append(QChar(kReplacement));
                ++i;
            } else if (isGbkTrail(data[i + 1])) {
                const char16_t c =
                    t.decode[size_t(b - kLeadFirst) * kTrailCount + (data[i + 1] - kTrailFirst)];
                out.append(QChar(c ? c : kReplacement));
                i += 2;
            } else {
                out.append(QChar(kReplacement)); // the byte after it is read on its own
                ++i;
            }
        }
        return i;
    }

    // Other pages: split into characters here, then let the C library convert them.
    qsizetype end = size;
    // The scan pairs each lead with whatever byte follows it, only to find a lead cut off at the
    // end. Example: "A" followed by a lead byte, with final not set, gives end 1, so only "A" is
    // converted.
    if (isDoubleByte()) {
        for (qsizetype k = 0; k < size;) {
            if (isLeadByte(data[k])) {
                if (k + 1 >= size) {
                    end = final ? size : k;
                    break;
                }
                k += 2;
            } else {
                ++k;
            }
        }
    }
    if (m_converter->cd == iconv_t(-1)) {
        out.append(QLatin1StringView(reinterpret_cast<const char *>(data), end));
        return end;
    }
    iconv(m_converter->cd, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(reinterpret_cast<const char *>(data));
    size_t inLeft = size_t(end);
    char16_t buffer[512];
    while (inLeft > 0) {
        char *outPtr = reinterpret_cast<char *>(buffer);
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(m_converter->cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(QStringView(buffer, (sizeof buffer - outLeft) / sizeof(char16_t)));
        // E2BIG only means the 512-unit buffer is full; the loop appends that output and converts
        // on. Any other error falls through to skip the input iconv could not convert.
        if (rc != size_t(-1) || errno == E2BIG)
            continue;
        // A byte or pair with no character, or a lead byte cut off at the very end.
        const auto b = static_cast<unsigned char>(*in);
        // A lead followed by a byte of 0x40 or more is dropped as a pair, anything else as one
        // byte. The state is then reset before conversion goes on.
        const size_t skip =
            (isLeadByte(b) && inLeft >= 2 && static_cast<unsigned char>(in[1]) >= 0x40) ? 2 : 1;
        in += skip;
        inLeft -= skip;
        out.append(QChar(kReplacement));
        iconv(m_converter->cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Returns end rather than size, so a held-back lead counts as unused.
    return end;
}

QByteArrayView gbkBytesOf(char16_t ch)
{
    // Units below 0x80 also give an empty view. Only 0x20AC maps to the single byte 0x80, the same
    // byte that decode reads as the euro sign.
    if (ch < 0x80)
        return {};
    if (ch == 0x20AC)
        return QByteArrayView("\x80", 1);
    const GbkTables &t = gbk();
    if (t.encode[ch] == 0)
        return {};
    return QByteArrayView(t.bytes.data() + size_t(ch) * 2, 2);
}
