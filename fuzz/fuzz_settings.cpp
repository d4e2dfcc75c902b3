// The settings reader on any tallivo.ini: every setting reads as some text, never a crash.

#include "core/settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {
QTemporaryDir &home()
{
    // Made on first use and kept for the whole process, so every input writes into the same
    // folder.
    static QTemporaryDir dir;
    return dir;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Set once before any input, so AppSettings::filePath points inside the temporary folder.
    qputenv("TALLIVO_HOME", home().path().toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        // The file is closed at the end of this scope, before the getters read it.
        QFile file(AppSettings::filePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    // Results are ignored; the calls only have to read each setting from the fuzzed file.
    AppSettings::databasePassword();
    AppSettings::userPassKeyText();
    AppSettings::backupPassKeyText();
    AppSettings::defaultAccountPassword();
    AppSettings::adminName();
    AppSettings::openExportedFiles();
    AppSettings::printToPdfFile();
    return 0;
}
