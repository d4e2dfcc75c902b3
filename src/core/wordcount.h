#pragma once

#include <QString>

// The diary's word count. The text is taken in GBK, as the old program counted it, and walked
// byte by byte: a printable ASCII byte other than the blank counts as a digit or letter, a byte
// from 0x7F up counts as half a Chinese character (so a GBK character whose second byte is
// ASCII counts half a Chinese character and one letter), anything else counts for nothing.
struct WordCount
{
    int asciiBytes = 0; // 0x21..0x7E
    int highBytes = 0;  // 0x7F..0xFF
};

WordCount countGbkBytes(const QString &plainText);

// The three-line message of "字数统计": "数字与英文：" + digits and letters (empty when there
// are none), "中文个数：  " + half the high bytes rounded down (empty when there are none), and
// "行数：      " + the editor's laid-out line count, joined by "\r" (a line break in a message).
QString CountWords(const QString &plainText, int lineCount);
