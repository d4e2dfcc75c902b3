#pragma once

#include <QByteArrayView>

// One lexical unit of an RTF stream.
struct RtfToken
{
    enum Type { End, GroupStart, GroupEnd, ControlWord, ControlSymbol, HexByte, Text, Binary };
    Type type = End;
    QByteArrayView word; // ControlWord: the letters; Text and Binary: the bytes
    int param = 0;
    bool hasParam = false;
    char symbol = 0;        // ControlSymbol
    unsigned char byte = 0; // HexByte
};

// Splits RTF bytes into tokens. Raw line breaks and other control bytes between the tokens
// are dropped (a tab is kept as text). A control word has at most 32 letters and its number
// at most 10 digits, saturated to the int range; the data of \binN is the next N bytes or
// whatever is left, never more.
class RtfTokenizer final
{
public:
    explicit RtfTokenizer(QByteArrayView data) : m_data(data) {}
    RtfToken next();
    qsizetype position() const { return m_pos; }

private:
    RtfToken readControl();
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};
