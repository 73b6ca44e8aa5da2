#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/text/crt_printf.h"
#include "sdk/core/value_writer.h"

// Records what the report-values operations write, as key/value pairs.
class FakeValueWriter : public CValueWriter {
public:
    void WriteSectionTitle(const char* title) override { values.emplace_back("#section", title); }
    void WriteText(const char* key, const char* text) override { values.emplace_back(key, text); }
    void BeginGroup() override { values.emplace_back("#begin", ""); }
    void BeginNamedGroup(const char* title) override { values.emplace_back("#begin", title); }
    void EndGroup() override { values.emplace_back("#end", ""); }

    std::vector<std::pair<std::string, std::string>> values;

protected:
    void WriteValueV(const char* key, const char* format, va_list args) override {
        char text[512];
        platform::FormatV(text, sizeof text, format, args);
        values.emplace_back(key, text);
    }
};
