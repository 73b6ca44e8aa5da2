#include "sdk/bus/pci_report.h"

#include <cstdarg>

#include "platform/text/crt_printf.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/value_writer.h"

namespace {

constexpr int ITEM_TEXT_SIZE = 512;

}  // namespace

void CPCIReportItems::Item(const char* label, const char* tabs, const char* format, ...) {
    char text[ITEM_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    platform::FormatV(text, sizeof text, format, args);
    va_end(args);
    WriteItem(label, tabs, text);
}

void CPCITextItems::Title(const char* title) {
    m_report->WriteLine(title, "", "%s", "");
}

void CPCITextItems::WriteItem(const char* label, const char* tabs, const char* text) {
    m_report->WriteLine(label, tabs, "%s", text);
}

void CPCIValueItems::BeginGroup(const char* title) {
    m_writer->BeginNamedGroup(title);
}

void CPCIValueItems::EndGroup() {
    m_writer->EndGroup();
}

void CPCIValueItems::Title(const char* title) {
    m_writer->WriteSectionTitle(title);
}

void CPCIValueItems::WriteItem(const char* label, const char*, const char* text) {
    m_writer->WriteValue(label[0] == '\t' ? label + 1 : label, "%s", text);
}
