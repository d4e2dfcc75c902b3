#pragma once

#include <QByteArray>

class QIODevice;
class QTextDocument;

// Writes `document` as RTF in the form Windows RichEdit writes on a Chinese system, so that
// other RTF readers open the entries too: code page 936, Chinese text as \'xx GBK pairs, a
// character GBK cannot hold as \uN with a '?' fallback, 7-bit bytes only. Fonts, sizes,
// colours, bold, italic, underline, strike-out, super- and subscript, alignment, indents,
// bullet and numbered lists and pictures (PNG or JPEG, as they were read; others as PNG)
// are kept, so that readRtf gives the same document back.
QByteArray writeRtf(const QTextDocument &document);

// As above, into a device; false when the device does not take all of it.
bool writeRtf(const QTextDocument &document, QIODevice *device);
