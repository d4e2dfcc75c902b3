#include "core/gbk.h"

#include <QtGlobal>
#include <cerrno>
#include <iconv.h>

namespace {

// Opens a converter to or from GBK. glibc always has GBK; GB18030, a superset, stands in
// on a C library built without it.
iconv_t openConverter(bool toGbkDirection)
{
    for (const char *charset : {"GBK", "GB18030"}) {
        const iconv_t cd = toGbkDirection ? iconv_open(charset, "UTF-8") : iconv_open("UTF-8", charset);
        if (cd != iconv_t(-1))
            return cd;
    }
    return iconv_t(-1);
}

// The length of the UTF-8 sequence starting with `lead`; the input comes from
// QString::toUtf8, so it is well formed.
qsizetype utf8SequenceLength(unsigned char lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

// Runs `cd` over `input`. When iconv stops at a sequence it cannot convert, `skip` tells
// how many input bytes to drop and `replacement` is written in their place.
QByteArray convert(iconv_t cd, const QByteArray &input, const QByteArray &replacement,
                   qsizetype (*skip)(const char *at, size_t left))
{
    QByteArray output;
    char buffer[1024];
    char *in = const_cast<char *>(input.constData());
    size_t inLeft = size_t(input.size());
    while (inLeft > 0) {
        char *out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        output.append(buffer, out - buffer);
        if (rc != size_t(-1) || errno == E2BIG)
            continue;
        // EILSEQ (no such character) or EINVAL (a sequence cut off at the end).
        const size_t dropped = qMin(size_t(skip(in, inLeft)), inLeft);
        in += dropped;
        inLeft -= dropped;
        output.append(replacement);
    }
    return output;
}

} // namespace

QByteArray toGbk(const QString &text)
{
    const iconv_t cd = openConverter(true);
    if (cd == iconv_t(-1))
        return QByteArray(text.size(), '?');
    const QByteArray gbk = convert(cd, text.toUtf8(), QByteArrayLiteral("?"), [](const char *at, size_t) {
        return utf8SequenceLength(static_cast<unsigned char>(*at));
    });
    iconv_close(cd);
    return gbk;
}

QString fromGbk(const QByteArray &bytes)
{
    const iconv_t cd = openConverter(false);
    if (cd == iconv_t(-1))
        return QString(bytes.size(), QChar::ReplacementCharacter);
    const QByteArray utf8 = convert(cd, bytes, QStringLiteral("\uFFFD").toUtf8(),
                                    [](const char *, size_t) { return qsizetype(1); });
    iconv_close(cd);
    return QString::fromUtf8(utf8);
}
