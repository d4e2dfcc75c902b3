// The version reader on any program file: four numbers joined by full stops, or nothing.

#include "core/version.h"
#include "require.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QRegularExpression form(QStringLiteral("^\\d{1,5}\\.\\d{1,5}\\.\\d{1,5}\\.\\d{1,5}$"));
    const QString version = versionTextIn(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    require(version.isEmpty() || form.match(version).hasMatch());
    return 0;
}
