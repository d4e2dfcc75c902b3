#pragma once

#include <QByteArray>
#include <QString>

// Conversion between Qt's Unicode strings and the GBK bytes that passwords, key texts and
// the diary's word count are defined on (two bytes per Chinese character, one per ASCII one).

// A character that GBK cannot hold (an emoji, say) becomes a single '?' byte, so the result
// always has one entry per character and never fails.
QByteArray toGbk(const QString &text);

// A byte sequence that is not GBK (a stray lead byte, a byte pair with no character, a lead
// byte cut off at the end) becomes U+FFFD for its first byte, and decoding goes on after it.
QString fromGbk(const QByteArray &bytes);
