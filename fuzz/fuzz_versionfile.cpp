// The update server's version file, read by the strict INI reader: a version file or a
// refusal, and a version it accepts is always a version text.

#include "require.h"
#include "update/initext.h"
#include "update/versionfile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<VersionFile> file = readVersionFile(bytes, &error);
    require(!file || !file->version || isVersionText(*file->version));
    // Whatever the version file reader accepts, the INI reader accepts too.
    require(!file || IniText::parse(bytes));
    return 0;
}
