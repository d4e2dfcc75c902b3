// The report template loader on any bytes: a template or a refusal, never a crash or a hang.

#include "report/reporttemplate.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<report::ReportTemplate> loaded = report::parseReportTemplate(bytes, &error);
    if (loaded)
        loaded->findText(QStringLiteral("Mtype10"));
    return 0;
}
