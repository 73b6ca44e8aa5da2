#include "sdk/hardware_monitors/register_dump.h"

#include "sdk/core/report_generator.h"
#include "sdk/core/text_utils.h"

namespace {

constexpr int COLUMNS = 16;
constexpr int ROW_TEXT_SIZE = 512;

void WriteRegisterDumpHeader(CReportGenerator* report) {
    char text[ROW_TEXT_SIZE] = {};
    for (int column = 0; column < COLUMNS; ++column) {
        AppendFormatToBuffer(text, ROW_TEXT_SIZE, "%02X ", column);
    }
    report->WriteLine("\t", "\t", "%s", text);
}

}  // namespace

void WriteRegisterDumpRow(CReportGenerator* report, uint8_t firstRegister, const RegisterReader& read) {
    char label[8] = {};
    FormatToBuffer(label, sizeof(label), "\t%02X", firstRegister);
    char text[ROW_TEXT_SIZE] = {};
    for (int column = 0; column < COLUMNS; ++column) {
        uint8_t value = 0xFF;
        if (read(static_cast<uint8_t>(firstRegister + column), &value)) {
            AppendFormatToBuffer(text, ROW_TEXT_SIZE, "%02X ", value);
        } else {
            AppendFormatToBuffer(text, ROW_TEXT_SIZE, "%s", "ER ");
        }
    }
    report->WriteLine(label, "\t", "%s", text);
}

void WriteRegisterDump(CReportGenerator* report, int rows, const RegisterReader& read) {
    WriteRegisterDumpHeader(report);
    for (int row = 0; row < rows; ++row) {
        WriteRegisterDumpRow(report, static_cast<uint8_t>(row * COLUMNS), read);
    }
}
