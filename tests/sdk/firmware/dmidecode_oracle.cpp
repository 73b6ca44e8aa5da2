#include "tests/sdk/firmware/dmidecode_oracle.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/firmware/com.h"

std::string stDmidecodeStructure::Missing(const std::string& key) const {
    ADD_FAILURE() << "dmidecode gives no \"" << key << "\" for " << handle;
    return {};
}

std::vector<stDmidecodeStructure> RunDmidecode(const std::string& dumpPath) {
    std::vector<stDmidecodeStructure> structures;
    std::string command = "dmidecode --from-dump '" + dumpPath + "' 2>&1";
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) {
        ADD_FAILURE() << "cannot run dmidecode";
        return structures;
    }
    std::string section;
    char line[1024];
    while (std::fgets(line, sizeof line, output) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        int type = -1;
        char handle[16] = {};
        if (std::sscanf(text.c_str(), "Handle %15[0-9A-Fx], DMI type %d", handle, &type) == 2) {
            structures.push_back({type, handle, {}});
            section.clear();
        } else if (structures.empty() || text.empty()) {
            continue;
        } else if (text[0] != '\t') {
            section = text;
        } else if (text.size() > 1 && text[1] != '\t') {
            size_t colon = text.find(": ");
            if (colon != std::string::npos) {
                structures.back().fields.push_back(
                    {section, text.substr(1, colon - 1), text.substr(colon + 2)});
            }
        }
    }
    int status = pclose(output);
    EXPECT_EQ(status, 0) << "dmidecode failed or is not installed (tools/common.sh installs it)";
    return structures;
}

namespace {

// The trimming the decoder applies, in the plainest form.
std::string Trimmed(const std::string& text, const std::string& removed = "\"',") {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    size_t last = first == 0 ? text.find_last_not_of(' ') : text.size() - 1;
    std::string kept;
    for (char c : text.substr(first, last - first + 1)) {
        if (removed.find(c) == std::string::npos) {
            kept += c;
        }
    }
    return kept;
}

// dmidecode's text of a string the structure does not give.
std::string StringOf(const std::string& value) {
    return value == "Not Specified" || value == "<BAD INDEX>" ? std::string() : value;
}

std::string TrimmedString(const std::string& value) {
    return Trimmed(StringOf(value));
}

// Case, blanks and hyphens aside, and the few names dmidecode words otherwise.
std::string Normalised(const std::string& text) {
    static const std::map<std::string, std::string> SYNONYMS = {
        {"System Board Or Motherboard", "Motherboard"},
        {"Parity", "8-bit parity"},
        {"Parallel Port XT/AT Compatible", "Parallel Port XT/AT"},
        {"Serial Port XT/AT Compatible", "Serial Port XT/AT"},
        {"Serial Port 16450 Compatible", "Serial Port 16450"},
        {"Serial Port 16550 Compatible", "Serial Port 16550"},
        {"Serial Port 16550A Compatible", "Serial Port 16550A"},
        {"SRIMM", "SRIM"},
    };
    static const char* const NO_VALUE[] = {"Other", "Unknown", "None", "Not Specified", "<OUT OF SPEC>"};
    for (const char* none : NO_VALUE) {
        if (text == none) {
            return {};
        }
    }
    auto synonym = SYNONYMS.find(text);
    std::string named = synonym != SYNONYMS.end() ? synonym->second : text;
    std::string plain;
    for (char c : named) {
        if (c != ' ' && c != '-') {
            plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return plain;
}

// "2 MB", "512 kB", "64 GB" in units of kB; "Unknown" and the like as -1.
long long Kilobytes(const std::string& value) {
    long long amount = 0;
    char unit[8] = {};
    if (std::sscanf(value.c_str(), "%lld %7s", &amount, unit) != 2) {
        return -1;
    }
    std::string u(unit);
    return u == "kB" ? amount : u == "MB" ? amount << 10 : u == "GB" ? amount << 20 : -1;
}

// "100 MHz", "60 ns", "72 bits": the number; anything else -1.
int Number(const std::string& value) {
    int number = -1;
    return std::sscanf(value.c_str(), "%d", &number) == 1 ? number : -1;
}

float Speed(const std::string& value) {
    int number = Number(value);
    return number > 0 ? static_cast<float>(number) : -1.0f;
}

// Processor families of the fixtures, by dmidecode's names.
int FamilyOf(const std::string& name) {
    static const std::map<std::string, int> FAMILIES = {
        {"Other", 1}, {"Unknown", 2}, {"Core i7", 0xC6}, {"Zen", 0x6B}};
    auto found = FAMILIES.find(name);
    return found != FAMILIES.end() ? found->second : -2;
}

std::string UuidText(const CDMI_System* system) {
    char text[GUID_TEXT_SIZE];
    system->FormatUuid(text, sizeof text);
    return std::string(text + 1, text + 37);
}

// dmidecode names the two UUIDs that mean none.
std::string UuidOf(const std::string& value) {
    if (value == "Not Settable") {
        return "00000000-0000-0000-0000-000000000000";
    }
    if (value == "Not Present") {
        return "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF";
    }
    std::string upper = value;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

}  // namespace

void ExpectAgreement(const CDMIStructure* ours, const stDmidecodeStructure& theirs) {
    SCOPED_TRACE("handle " + theirs.handle);
    ASSERT_EQ(ours->type, theirs.type);
    switch (ours->type) {
        case DMI_TYPE_BIOS: {
            auto* bios = static_cast<const CDMI_Bios*>(ours);
            EXPECT_EQ(bios->vendor, TrimmedString(theirs.Value("Vendor")));
            EXPECT_EQ(bios->version, TrimmedString(theirs.Value("Version")));
            EXPECT_EQ(bios->releaseDate, TrimmedString(theirs.Value("Release Date")));
            EXPECT_EQ(bios->romSize, Kilobytes(theirs.Value("ROM Size")));
            break;
        }
        case DMI_TYPE_SYSTEM: {
            auto* system = static_cast<const CDMI_System*>(ours);
            EXPECT_EQ(system->manufacturer, TrimmedString(theirs.Value("Manufacturer")));
            EXPECT_EQ(system->product, TrimmedString(theirs.Value("Product Name")));
            EXPECT_EQ(system->version, TrimmedString(theirs.Value("Version")));
            EXPECT_EQ(system->serial, TrimmedString(theirs.Value("Serial Number")));
            EXPECT_EQ(UuidText(system), UuidOf(theirs.Value("UUID")));
            EXPECT_EQ(system->sku, TrimmedString(theirs.Value("SKU Number")));
            EXPECT_EQ(system->family, TrimmedString(theirs.Value("Family")));
            break;
        }
        case DMI_TYPE_BASEBOARD: {
            auto* board = static_cast<const CDMI_Baseboard*>(ours);
            EXPECT_EQ(board->vendor, TrimmedString(theirs.Value("Manufacturer")));
            EXPECT_EQ(board->model, TrimmedString(theirs.Value("Product Name")));
            EXPECT_EQ(board->revision, TrimmedString(theirs.Value("Version")));
            EXPECT_EQ(board->serial, TrimmedString(theirs.Value("Serial Number")));
            break;
        }
        case DMI_TYPE_SYSTEM_ENCLOSURE: {
            auto* enclosure = static_cast<const CDMI_SystemEnclosure*>(ours);
            EXPECT_EQ(enclosure->manufacturer, TrimmedString(theirs.Value("Manufacturer")));
            if (enclosure->chassisType[0] != '0') {  // dmidecode names what this leaves in hexadecimal
                EXPECT_EQ(Normalised(enclosure->chassisType), Normalised(theirs.Value("Type")));
            }
            EXPECT_EQ(enclosure->chassisSerial, TrimmedString(theirs.Value("Serial Number")));
            break;
        }
        case DMI_TYPE_PROCESSOR: {
            auto* processor = static_cast<const CDMI_Processor*>(ours);
            EXPECT_EQ(processor->manufacturer, TrimmedString(theirs.Value("Manufacturer")));
            EXPECT_EQ(processor->model, TrimmedString(theirs.Value("Version")));
            EXPECT_EQ(processor->family, FamilyOf(theirs.Value("Family")));
            EXPECT_EQ(processor->fsbSpeed, Speed(theirs.Value("External Clock")));
            EXPECT_EQ(processor->clockSpeed, Speed(theirs.Value("Current Speed")));
            break;
        }
        case DMI_TYPE_MEMORY_CONTROLLER: {
            auto* controller = static_cast<const CDMI_MemoryController*>(ours);
            EXPECT_EQ(Normalised(controller->errorCorrection),
                      Normalised(theirs.Value("Error Detecting Method")));
            EXPECT_EQ(controller->maxModuleSize,
                      DmidecodeMegabytes(theirs.Value("Maximum Memory Module Size")));
            break;
        }
        case DMI_TYPE_MEMORY_MODULE: {
            auto* module = static_cast<const CDMI_MemoryModule*>(ours);
            EXPECT_EQ(module->designation, TrimmedString(theirs.Value("Socket Designation")));
            EXPECT_EQ(module->currentSpeed, Number(theirs.Value("Current Speed")));
            std::string installed = theirs.Value("Installed Size");
            EXPECT_EQ(module->size, DmidecodeMegabytes(installed));
            if (module->size != -1) {
                EXPECT_EQ(module->banks == 2, installed.find("Double-bank") != std::string::npos);
            }
            break;
        }
        case DMI_TYPE_PORT_CONNECTOR: {
            auto* port = static_cast<const CDMI_PortConnector*>(ours);
            EXPECT_EQ(port->internalDesignation,
                      TrimmedString(theirs.Value("Internal Reference Designator")));
            EXPECT_EQ(Normalised(port->internalConnector),
                      Normalised(theirs.Value("Internal Connector Type")));
            EXPECT_EQ(port->externalDesignation,
                      TrimmedString(theirs.Value("External Reference Designator")));
            EXPECT_EQ(Normalised(port->externalConnector),
                      Normalised(theirs.Value("External Connector Type")));
            EXPECT_EQ(Normalised(port->portType), Normalised(theirs.Value("Port Type")));
            break;
        }
        case DMI_TYPE_EXTENSION_SLOT: {
            auto* slot = static_cast<const CDMI_ExtensionSlot*>(ours);
            EXPECT_EQ(slot->designation, TrimmedString(theirs.Value("Designation")));
            EXPECT_EQ(Normalised(std::to_string(slot->dataWidth) + "-bit " + slot->slotType),
                      Normalised(theirs.Value("Type")));
            EXPECT_EQ(slot->populated, theirs.Value("Current Usage") == "In Use" ? 1 : 0);
            EXPECT_EQ(slot->slotId, Number(theirs.Value("ID")));
            break;
        }
        case DMI_TYPE_OEM_STRINGS: {
            auto* oem = static_cast<const CDMI_OEM_Strings*>(ours);
            for (int i = 0; i < oem->stringCount && i < DMI_OEM_STRING_SLOTS; ++i) {
                ASSERT_NE(oem->strings[i], nullptr);
                EXPECT_EQ(oem->strings[i], StringOf(theirs.Value("String " + std::to_string(i + 1))));
            }
            break;
        }
        case DMI_TYPE_PHYSICAL_MEMORY_ARRAY: {
            auto* array = static_cast<const CDMI_PhysicalMemoryArray*>(ours);
            EXPECT_EQ(Normalised(array->location), Normalised(theirs.Value("Location")));
            EXPECT_EQ(Normalised(array->use), Normalised(theirs.Value("Use")));
            EXPECT_EQ(Normalised(array->errorCorrection), Normalised(theirs.Value("Error Correction Type")));
            EXPECT_EQ(array->maxCapacity, DmidecodeMegabytes(theirs.Value("Maximum Capacity")));
            EXPECT_EQ(array->deviceCount, Number(theirs.Value("Number Of Devices")));
            break;
        }
        case DMI_TYPE_MEMORY_DEVICE: {
            auto* device = static_cast<const CDMI_MemoryDevice*>(ours);
            EXPECT_EQ(device->designation, StringOf(theirs.Value("Locator")));
            EXPECT_EQ(Normalised(device->formFactor), Normalised(theirs.Value("Form Factor")));
            EXPECT_EQ(Normalised(device->memoryType), Normalised(theirs.Value("Type")));
            EXPECT_EQ(device->size, DmidecodeMegabytes(theirs.Value("Size")));
            EXPECT_EQ(device->totalWidth, Number(theirs.Value("Total Width")));
            EXPECT_EQ(device->dataWidth, Number(theirs.Value("Data Width")));
            break;
        }
        case DMI_TYPE_ADDITIONAL_INFORMATION: {
            auto* information = static_cast<const CDMI_Additional_Information*>(ours);
            for (int i = 0; i < information->entryCount; ++i) {
                ASSERT_NE(information->entries[i], nullptr);
                EXPECT_EQ(
                    information->entries[i],
                    StringOf(theirs.Value("String", "Additional Information " + std::to_string(i + 1))));
            }
            break;
        }
        default:
            ADD_FAILURE() << "no comparison for type " << ours->type;
    }
}

int DmidecodeMegabytes(const std::string& value) {
    long long kilobytes = Kilobytes(value);
    return kilobytes < 0 ? -1 : static_cast<int>(kilobytes >> 10);
}

void ExpectAgreementWithDump(const CDMIInterface& dmi, const std::string& dumpPath) {
    std::vector<stDmidecodeStructure> theirs;
    for (stDmidecodeStructure& each : RunDmidecode(dumpPath)) {
        for (int decoded : {0, 1, 2, 3, 4, 5, 6, 8, 9, 11, 16, 17, 40}) {
            if (each.type == decoded) {
                theirs.push_back(std::move(each));
                break;
            }
        }
    }
    ASSERT_EQ(dmi.structures->GetCount(), static_cast<int>(theirs.size()));
    CTListIterator<CDMIStructure> iterator(dmi.structures);
    size_t i = 0;
    for (CDMIStructure* ours = iterator.GetFirst(); ours != nullptr; ours = iterator.GetNext()) {
        ExpectAgreement(ours, theirs[i++]);
    }
}

std::string WriteTemporary(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = testing::TempDir() + std::to_string(getpid()) + "_" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}
