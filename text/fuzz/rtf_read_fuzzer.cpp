// libFuzzer target: any bytes, taken as RTF, either read or raise rtf_error; what is read
// writes an RTF text that reads again to the same plain text.
#include "text/rtf_unit.h"

#include <QGuiApplication>
#include <QTextDocument>
#include <cstdint>
#include <cstdlib>

using namespace quillchart::text;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!bytes.startsWith("{\\rtf"))
        bytes.prepend("{\\rtf1 ");
    QTextDocument document;
    try {
        read_rtf(bytes, document);
    } catch (const rtf_error&) {
        return 0;
    }
    const QByteArray written = write_rtf(document);
    QTextDocument again;
    try {
        read_rtf(written, again);
    } catch (const rtf_error&) {
        std::abort(); // what we write must always read
    }
    if (again.toPlainText() != document.toPlainText())
        std::abort();
    return 0;
}
