#pragma once

#include <QByteArrayView>

class QIODevice;
class QTextDocument;

// Replaces the content of `document` with the document in `data`, as Windows RichEdit shows
// it: fonts, sizes, colours, bold, italic, underline, strike-out, super- and subscript,
// alignment, indents, bullet and numbered lists, and PNG and JPEG pictures. Other pictures
// and embedded objects are left out; the text around them stays. Text is decoded with the
// code page of its font (\fcharset, \cpg) or of the document (\ansicpg), so GBK pairs, Big5
// and the Western pages all come out right; \uN characters replace their fallback bytes.
//
// The reader never fails: unknown control words are ignored, truncated or unbalanced input
// keeps what was read, groups nest at most a bounded number of levels, and \binN never reads
// past the data. Bytes that do not begin with "{\rtf" are shown as plain text (UTF-8 when
// they are valid UTF-8, GBK otherwise). Returns true when the data was RTF.
//
// Loading is not an undoable change and leaves the document unmodified.
bool readRtf(QByteArrayView data, QTextDocument *document);

// Reads the whole device, then as above. False also when the device cannot be read.
bool readRtf(QIODevice *device, QTextDocument *document);
