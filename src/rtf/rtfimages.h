#pragma once

#include <QString>
#include <QUrl>

// Pictures read from RTF live in the document as image resources named "rtfimage:N". Beside
// each, under "rtfimage-source:N", the document keeps the picture's original PNG or JPEG bytes,
// so that saving writes the photo back as it came instead of re-encoding it.
inline QUrl rtfImageUrl(int number)
{
    return QUrl(QStringLiteral("rtfimage:%1").arg(number));
}

inline QUrl rtfImageSourceUrl(const QString &imageName)
{
    if (!imageName.startsWith(QLatin1String("rtfimage:")))
        return {};
    return QUrl(QStringLiteral("rtfimage-source:") + imageName.mid(9));
}
