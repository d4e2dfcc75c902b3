#pragma once

#include <QByteArrayView>
#include <QString>
#include <memory>

// Windows code pages as RTF names them: \ansicpgN for the document, \fcharsetN or \cpgN for a
// font. Text of a font is in the font's code page; double-byte pages (936 GBK, 950 Big5, 932,
// 949, 1361) pair a lead byte with the byte that follows it.

// The code page of a font charset (\fcharsetN); 0 when the charset says "use the document's".
int codePageOfCharset(int charset);

// Decodes the bytes of one code page. Decoding stops before a lead byte whose trail byte has
// not arrived yet, so a caller can complete the pair with bytes that come later (a GBK pair
// may be split over two groups). A byte or pair with no character becomes U+FFFD.
class CodePageDecoder final
{
public:
    explicit CodePageDecoder(int codePage);
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder &) = delete;
    CodePageDecoder &operator=(const CodePageDecoder &) = delete;

    int codePage() const { return m_codePage; }
    bool isDoubleByte() const;
    bool isLeadByte(unsigned char byte) const;

    // Appends the text of `bytes` to `out`. When `final` is false and the bytes end in a
    // lead byte, that byte is not decoded; the return value is the number of bytes used.
    qsizetype decode(QByteArrayView bytes, QString &out, bool final);

private:
    struct Converter;
    int m_codePage;
    std::unique_ptr<Converter> m_converter;
};

// GBK as Windows code page 936 writes it: the bytes of one character, or an empty array when
// the character has no GBK form. Table driven, for the RTF writer's hot loop.
QByteArrayView gbkBytesOf(char16_t ch);
