#include "sdk/core/report_generator.h"

#include <cstring>
#include <string_view>

#include "platform/text/code_page.h"
#include "platform/text/crt_printf.h"

namespace {

constexpr int WIDE_STAGING_SIZE = 256;
constexpr int ANSI_CONVERSION_SIZE = 512;
constexpr int WRITE_STAGING_SIZE = 512;
constexpr int LINE_VALUE_SIZE = 256;
constexpr const char* SECTION_RULE =
    "\n-------------------------------------------------------------------------\n\n";

std::string FormatNarrow(int size, const char* format, va_list args) {
    std::string text(static_cast<size_t>(size), '\0');
    text.resize(static_cast<size_t>(platform::FormatV(text.data(), text.size(), format, args)));
    return text;
}

}  // namespace

std::string CReportGenerator::WideToAnsi(const char16_t* text) {
    if (text == nullptr) {
        return {};
    }
    char converted[ANSI_CONVERSION_SIZE];
    int length = platform::AnsiFromUtf16(std::u16string_view(text), converted, sizeof converted);
    return std::string(converted, static_cast<size_t>(length));
}

std::string CReportGenerator::FormatWideToAnsi(const char16_t* format, va_list args) {
    char16_t staging[WIDE_STAGING_SIZE];
    platform::FormatWideV(staging, WIDE_STAGING_SIZE, format, args);
    return WideToAnsi(staging);
}

std::string CReportGenerator::FormatLineValue(const char* format, va_list args) {
    return FormatNarrow(LINE_VALUE_SIZE, format, args);
}

void CReportGenerator::WriteToFile(const char* text, size_t length) {
    if (file == nullptr) {
        return;
    }
    const char* end = text + length;
    while (text < end) {
        const char* lineFeed =
            static_cast<const char*>(std::memchr(text, '\n', static_cast<size_t>(end - text)));
        const char* stop = lineFeed == nullptr ? end : lineFeed;
        std::fwrite(text, 1, static_cast<size_t>(stop - text), file);
        if (lineFeed == nullptr) {
            break;
        }
        std::fwrite("\r\n", 1, 2, file);
        text = lineFeed + 1;
    }
}

void CReportGenerator::WriteW(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    WriteWV(format, args);
    va_end(args);
}

void CReportGenerator::Write(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteV(format, args);
    va_end(args);
}

void CReportGenerator::WriteLineW(const char16_t* label, const char16_t* tabs, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    WriteLineWV(label, tabs, format, args);
    va_end(args);
}

void CReportGenerator::WriteLine(const char* label, const char* tabs, const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteLineV(label, tabs, format, args);
    va_end(args);
}

void CReportGenerator::WriteLineF(const char* label, const char* tabs, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string value = FormatLineValue(format, args);
    va_end(args);
    WriteLine(label, tabs, "%s", value.c_str());
}

void CReportGenerator::WriteWV(const char16_t* format, va_list args) {
    if (file != nullptr) {
        WriteToFile(FormatWideToAnsi(format, args));
    }
}

void CReportGenerator::WriteV(const char* format, va_list args) {
    if (file != nullptr) {
        WriteToFile(FormatNarrow(WRITE_STAGING_SIZE, format, args));
    }
}

void CReportGenerator_TXT::WriteSectionW(const char16_t* title) {
    WriteSection(WideToAnsi(title).c_str());
}

void CReportGenerator_TXT::WriteSection(const char* title) {
    WriteToFile(title, std::strlen(title));
    WriteToFile(SECTION_RULE, std::strlen(SECTION_RULE));
}

void CReportGenerator_TXT::WriteLineWV(const char16_t* label, const char16_t* tabs, const char16_t* format,
                                       va_list args) {
    if (file == nullptr) {
        return;
    }
    WriteToFile(WideToAnsi(label) + WideToAnsi(tabs) + FormatWideToAnsi(format, args) + "\n");
}

void CReportGenerator_TXT::WriteLineV(const char* label, const char* tabs, const char* format, va_list args) {
    if (file == nullptr) {
        return;
    }
    WriteToFile(std::string(label) + tabs + FormatLineValue(format, args) + "\n");
}

void CReportGenerator_TXT::WriteRaw(const char* bytes, int length) {
    if (bytes != nullptr && length > 0) {
        WriteToFile(bytes, static_cast<size_t>(length));
    }
}

void CReportGenerator_TXT::NewLine() {
    WriteToFile("\n", 1);
}

void CReportGenerator_Buffer::WriteWV(const char16_t* format, va_list args) {
    text += FormatWideToAnsi(format, args);
}

void CReportGenerator_Buffer::WriteV(const char* format, va_list args) {
    text += FormatNarrow(WRITE_STAGING_SIZE, format, args);
}

void CReportGenerator_Buffer::WriteSectionW(const char16_t* title) {
    WriteSection(WideToAnsi(title).c_str());
}

void CReportGenerator_Buffer::WriteSection(const char* title) {
    text += title;
    text += SECTION_RULE;
}

void CReportGenerator_Buffer::WriteLineWV(const char16_t* label, const char16_t* tabs, const char16_t* format,
                                          va_list args) {
    text += WideToAnsi(label) + WideToAnsi(tabs) + FormatWideToAnsi(format, args) + "\n";
}

void CReportGenerator_Buffer::WriteLineV(const char* label, const char* tabs, const char* format,
                                         va_list args) {
    text += std::string(label) + tabs + FormatLineValue(format, args) + "\n";
}

void CReportGenerator_Buffer::WriteRaw(const char* bytes, int length) {
    if (bytes != nullptr && length > 0) {
        text.append(bytes, strnlen(bytes, static_cast<size_t>(length)));
    }
}

void CReportGenerator_Buffer::NewLine() {
    text += "\n";
}
