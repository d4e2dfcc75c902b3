/*
 * Counts the diary text byte by byte in its GBK form into a WordCount, then formats the word-count
 * message from those counts.
 */
#include "core/wordcount.h"

#include "core/gbk.h"

WordCount countGbkBytes(const QString &plainText)
{
    QString text = plainText;
    // Object replacement characters are removed before conversion, so they add to neither count.
    text.remove(QChar::ObjectReplacementCharacter); // a picture is no text
    WordCount count;
    for (const char c : toGbk(text)) {
        const auto b = static_cast<unsigned char>(c);
        // The blank and control bytes (0x00 to 0x20) are counted nowhere.
        if (b >= 0x21 && b <= 0x7E)
            ++count.asciiBytes;
        else if (b >= 0x7F)
            ++count.highBytes;
    }
    return count;
}

QString CountWords(const QString &plainText, int lineCount)
{
    const WordCount count = countGbkBytes(plainText);
    const QString first =
        count.asciiBytes > 0 ? QStringLiteral("数字与英文：") + QString::number(count.asciiBytes) : QString();
    const QString second = count.highBytes > 0
                               ? QStringLiteral("中文个数：  ") + QString::number(count.highBytes / 2)
                               : QString();
    // The "\r" separators are always written, so the message keeps three lines even when the first
    // or second is empty.
    return first + QLatin1Char('\r') + second + QLatin1Char('\r') + QStringLiteral("行数：      ") +
           QString::number(lineCount);
}
