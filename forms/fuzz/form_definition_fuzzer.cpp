// libFuzzer target: any bytes, taken as a form definition, a fill text and a project file,
// either read or raise form_format_error; a definition that reads writes back to a text
// that reads and writes again unchanged.
#include "forms/form_definition_unit.h"

#include <cstdint>
#include <cstdlib>

using namespace quillchart::forms;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    try {
        const form_definition definition = read_form_definition(text);
        (void)definition.box_order();
        const QString written = write_form_definition(definition);
        if (write_form_definition(read_form_definition(written)) != written)
            std::abort();
    } catch (const form_format_error&) {
    }
    try {
        const form_fill fill = read_fill_text(text);
        if (read_fill_text(write_fill_text(fill)).box_texts.size() > fill.box_texts.size())
            std::abort();
    } catch (const form_format_error&) {
    }
    try {
        const form_project project = read_form_project(bytes);
        if (read_form_project(write_form_project(project)).picture != project.picture)
            std::abort();
    } catch (const form_format_error&) {
    }
    return 0;
}
