// libFuzzer target for the diary's RTF reader: every input is read into a document, written
// back, and read again. Built and run by scripts/fuzz.
#include "rtf/rtfreader.h"
#include "rtf/rtfwriter.h"

#include <QGuiApplication>
#include <QTextDocument>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "rtf_reader_fuzzer";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTextDocument doc;
    readRtf(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)), &doc);
    const QByteArray written = writeRtf(doc);
    for (const char c : written) {
        if (static_cast<unsigned char>(c) >= 0x80)
            std::abort(); // the writer promises 7-bit output
    }
    QTextDocument again;
    readRtf(written, &again);
    if (again.toPlainText().size() != doc.toPlainText().size() &&
        doc.toPlainText().indexOf(QChar(0xFFFD)) < 0 &&
        !doc.toPlainText().contains(QChar::ObjectReplacementCharacter))
        std::abort(); // what the writer wrote reads back to the same amount of text
    return 0;
}
