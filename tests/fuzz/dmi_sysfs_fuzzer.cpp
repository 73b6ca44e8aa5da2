/*
 * Turns the input into identity files and raw memory entries in the fuzz folder, then reads them
 * back by two routes. The provider is first asked directly for each class and its properties are
 * checked. It is then installed for the whole process so that the SDK's scan draws on the same
 * files. It must be uninstalled before it goes out of scope at the end of the run.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

#include "platform/firmware/wmi_host_provider.h"
#include "sdk/firmware/wmi_interface.h"
#include "tests/fuzz/fuzz_files.h"

// Any contents of the kernel's DMI identity files and memory-device entries: every class
// answers, a release date is a CIM date and a capacity a number of bytes, and the SDK's scan
// of those classes keeps each text inside its field.
namespace {

constexpr const char* IDENTITY_FILES[] = {"board_vendor", "board_name",    "board_version", "board_serial",
                                          "sys_vendor",   "product_name",  "bios_vendor",   "bios_version",
                                          "bios_date",    "product_serial"};
constexpr const char16_t* CLASSES[] = {u"Win32_BaseBoard", u"Win32_ComputerSystem", u"Win32_BIOS",
                                       u"Win32_PhysicalMemory"};
constexpr int MOST_DEVICES = 4;

// The length is tested first, so the iterators stay inside the text. A count of 0 passes, even for
// empty text.
bool Digits(const std::u16string& text, size_t first, size_t count) {
    return text.size() >= first + count && std::all_of(text.begin() + first, text.begin() + first + count,
                                                       [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // Many inputs run in one process, so files left by the last one would otherwise mix with this
    // one's.
    RemoveFuzzFiles("id");
    RemoveFuzzFiles("entries");
    for (const char* file : IDENTITY_FILES) {
        // A file not written is absent, which is a different case from one written empty.
        if (input.ConsumeBool()) {
            WriteFuzzFile(std::string("id/") + file, input.ConsumeRandomLengthString());
        }
    }
    const int devices = input.ConsumeIntegralInRange(0, MOST_DEVICES);
    for (int n = 0; n < devices; ++n) {
        // 17 is the SMBIOS structure type of a memory device; n tells the entries apart.
        WriteFuzzFile("entries/17-" + std::to_string(n) + "/raw", input.ConsumeRandomLengthString());
    }

    platform::wmi::HostProvider provider(FuzzFolder() + "/id", FuzzFolder() + "/entries");
    for (const char16_t* className : CLASSES) {
        std::vector<platform::wmi::Instance> instances;
        // Must succeed even when no file was written.
        Check(provider.Enumerate(u"root\\cimv2", className, &instances));
        for (const platform::wmi::Instance& instance : instances) {
            for (const platform::wmi::stProperty& property : instance) {
                if (property.isNull) {
                    continue;
                }
                if (property.name == u"ReleaseDate") {
                    // 14 digits and the 11 characters of the fixed ending make the 25.
                    Check(property.text.size() == 25 && Digits(property.text, 0, 14) &&
                          property.text.substr(14) == u".000000+000");
                } else if (property.name == u"Capacity") {
                    // Digits accepts empty text here, so emptiness is ruled out separately.
                    Check(Digits(property.text, 0, property.text.size()) && !property.text.empty());
                }
            }
        }
        // Comparing pointers is enough, as className is copied from CLASSES itself. Fewer
        // instances than entries are accepted, more are not.
        Check(className != CLASSES[3] || instances.size() <= static_cast<size_t>(devices));
    }

    // The SDK's own reading, through COM, with the texts kept inside their fields.
    platform::wmi::UseProvider(&provider);
    {
        // The inner scope destroys the interface while the provider is still installed.
        CWMIInterface wmi;
        wmi.Scan();
        for (const char* text :
             {wmi.baseboard->manufacturer, wmi.baseboard->product, wmi.baseboard->version,
              wmi.baseboard->serial, wmi.system->manufacturer, wmi.system->model, wmi.bios->manufacturer,
              wmi.bios->version, wmi.bios->releaseDate, wmi.bios->serial}) {
            // A terminator must lie within the first WMI_TEXT_SIZE bytes of each field.
            Check(std::memchr(text, 0, WMI_TEXT_SIZE) != nullptr);
        }
    }
    platform::wmi::UseProvider(nullptr);
    return 0;
}
