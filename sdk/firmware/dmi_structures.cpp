#include "sdk/firmware/dmi_structures.h"

#include <cstdarg>
#include <cstring>

#include "platform/firmware/com.h"
#include "platform/text/code_page.h"
#include "platform/text/crt_printf.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/text_utils.h"
#include "sdk/core/value_writer.h"
#include "sdk/firmware/dmi_interface.h"

namespace {

struct stName {
    int value;
    const char* text;
};

constexpr stName CHASSIS_TYPES[] = {
    {3, "Desktop"},
    {4, "Low Profile Desktop"},
    {5, "Pizza Box"},
    {6, "Mini Tower"},
    {7, "Tower"},
    {8, "Portable"},
    {9, "LapTop"},
    {10, "Notebook"},
    {11, "HandHeld"},
    {12, "Docking Station"},
    {13, "All In One"},
    {14, "SubNotebook"},
    {15, "Space Saving"},
    {16, "Lunch Box"},
    {17, "Main Server Chassis"},
    {18, "Expansion Chassis"},
    {19, "Sub Chassis"},
    {20, "Bus Expansion Chassis"},
    {21, "Peripheral Chassis"},
    {22, "RAID Chassis"},
    {23, "Rack Mount Chassis"},
    {24, "Sealed-case PC"},
    {25, "Multi-system"},
};

constexpr stName CONTROLLER_ERROR_CORRECTIONS[] = {
    {4, "8-bit parity"}, {5, "32-bit ECC"}, {6, "64-bit ECC"}, {7, "128-bit ECC"}, {8, "CRC"},
};

constexpr stName CONNECTOR_TYPES[] = {
    {1, "Centronics"},
    {2, "Mini Centronics"},
    {3, "Proprietary"},
    {4, "DB-25 male"},
    {5, "DB-25 female"},
    {6, "DB-15 male"},
    {7, "DB-15 female"},
    {8, "DB-9 male"},
    {9, "DB-9 female"},
    {10, "RJ-11"},
    {11, "RJ-45"},
    {12, "50 Pin MiniSCSI"},
    {13, "Mini DIN"},
    {14, "Micro DIN"},
    {15, "PS/2"},
    {16, "Infrared"},
    {17, "HP-HIL"},
    {18, "Access Bus (USB)"},
    {19, "SSA SCSI"},
    {20, "Circular DIN-8 male"},
    {21, "Circular DIN-8 female"},
    {22, "On Board IDE"},
    {23, "On Board Floppy"},
    {24, "9 Pin Dual Inline (pin 10 cut)"},
    {25, "25 Pin Dual Inline (pin 26 cut)"},
    {26, "50 Pin Dual Inline"},
    {27, "68 Pin Dual Inline"},
    {28, "On Board Sound Input From CD-ROM"},
    {29, "Mini Centronics Type-14"},
    {30, "Mini Centronics Type-26"},
    {31, "Mini Jack (headphones)"},
    {32, "BNC"},
    {33, "IEEE 1394"},
    {160, "PC-98"},
    {161, "PC-98 Hireso"},
    {162, "PC-H98"},
    {163, "PC-98 Note"},
    {164, "PC-98 Full"},
};

constexpr stName PORT_TYPES[] = {
    {1, "Parallel Port XT/AT"},
    {2, "Parallel Port PS/2"},
    {3, "Parallel Port ECP"},
    {4, "Parallel Port EPP"},
    {5, "Parallel Port ECP/EPP"},
    {6, "Serial Port XT/AT"},
    {7, "Serial Port 16450"},
    {8, "Serial Port 16550"},
    {9, "Serial Port 16550A"},
    {10, "SCSI Port"},
    {11, "MIDI Port"},
    {12, "Joystick Port"},
    {13, "Keyboard Port"},
    {14, "Mouse Port"},
    {15, "SSA SCSI"},
    {16, "USB"},
    {17, "Firewire (IEEE P1394)"},
    {18, "PCMCIA Type I"},
    {19, "PCMCIA Type II"},
    {20, "PCMCIA Type III"},
    {21, "Cardbus"},
    {22, "Access Bus Port"},
    {23, "SCSI II"},
    {24, "SCSI Wide"},
    {25, "PC-98"},
    {26, "PC-98 Hireso"},
    {27, "PC-H98"},
    {28, "Video Port"},
    {29, "Audio Port"},
    {30, "Modem Port"},
    {31, "Network Port"},
    {160, "8251 Compatible"},
    {161, "8251 FIFO Compatible"},
};

struct stSlotType {
    int value;
    const char* text;
    int busClass;
};

constexpr stSlotType SLOT_TYPES[] = {
    {3, "ISA", 1},
    {4, "MCA", 2},
    {5, "EISA", 3},
    {6, "PCI", 6},
    {7, "PCMCIA", 4},
    {8, "VL-VESA", 5},
    {9, "Proprietary", 8},
    {10, "Processor Card Slot", 8},
    {11, "Memory Card Slot", 8},
    {12, "I/O Riser Card Slot", 8},
    {13, "NuBus", 8},
    {14, "PCI66", 6},
    {15, "AGP", 7},
    {16, "AGP 2x", 7},
    {17, "AGP 4x", 7},
    {18, "PCI-X", 6},
    {19, "AGP 8x", 7},
    {160, "PC-98/C20", 8},
    {161, "PC/98/C24", 8},
    {162, "PC-98/E", 8},
    {163, "PC-98/Local Bus", 8},
    {164, "PC-98/Card", 8},
};

constexpr int SLOT_DATA_WIDTHS[] = {8, 16, 32, 64, 128};  // codes 3 to 7
constexpr int SLOT_USAGE_AVAILABLE = 3;
constexpr int SLOT_USAGE_IN_USE = 4;

constexpr stName ARRAY_LOCATIONS[] = {
    {3, "Motherboard"},
    {4, "ISA Add-on Card"},
    {5, "EISA Add-on Card"},
    {6, "PCI Add-on Card"},
    {7, "MCA Add-on Card"},
    {8, "PCMCIA Add-on Card"},
    {9, "Proprietary Add-on Card"},
    {10, "NuBus"},
    {160, "PC-98/C20 Add-on Card"},
    {161, "PC-98/C24 Add-on Card"},
    {162, "PC-98/E Add-on Card"},
    {163, "PC-98/Local Bus Add-on Card"},
    {164, "PC-98/Card Slot Add-on Card"},
};

constexpr stName ARRAY_USES[] = {
    {3, "System Memory"},    {4, "Video Memory"}, {5, "Flash Memory"},
    {6, "Non-volatile RAM"}, {7, "Cache Memory"},
};

constexpr stName ARRAY_ERROR_CORRECTIONS[] = {
    {3, "None"}, {4, "Parity"}, {5, "Single-bit ECC"}, {6, "Multi-bit ECC"}, {7, "CRC"},
};

constexpr stName FORM_FACTORS[] = {
    {3, "SIMM"},     {4, "SIP"},     {5, "Chip"},
    {6, "DIP"},      {7, "ZIP"},     {8, "Proprietary Card"},
    {9, "DIMM"},     {10, "TSOP"},   {11, "Row of chips"},
    {12, "RIMM"},    {13, "SODIMM"}, {14, "SRIM"},
    {15, "FB-DIMM"},
};

constexpr stName MEMORY_TYPES[] = {
    {3, "DRAM"},   {4, "EDRAM"},  {5, "VRAM"},          {6, "SRAM"},    {7, "RAM"},
    {8, "ROM"},    {9, "FLASH"},  {10, "EEPROM"},       {11, "FEPROM"}, {12, "EPROM"},
    {13, "CDRAM"}, {14, "3DRAM"}, {15, "SDRAM"},        {16, "SGRAM"},  {17, "RDRAM"},
    {18, "DDR"},   {19, "DDR2"},  {20, "DDR2 FB-DIMM"}, {24, "DDR3"},   {25, "FBD2"},
    {26, "DDR4"},  {27, "LPDDR"}, {28, "LPDDR2"},       {29, "LPDDR3"}, {30, "LPDDR4"},
};

// Memory sizes given as a power of two: these codes mean "not determinable", "disabled" and
// "not installed".
constexpr int SIZE_CODE_NONE_FIRST = 125;
constexpr int SIZE_CODE_NONE_LAST = 127;
constexpr int MODULE_DOUBLE_BANK = 0x80;
constexpr uint32_t ARRAY_CAPACITY_UNKNOWN = 0x80000000u;
constexpr int DEVICE_SIZE_EXTENDED = 0x7FFF;
constexpr int DEVICE_SIZE_UNKNOWN = 0xFFFF;
constexpr int DEVICE_SIZE_IN_KB = 0x8000;
constexpr int DEVICE_WIDTH_UNKNOWN = 0xFFFF;
constexpr int ADDITIONAL_ENTRY_STRING = 4;
constexpr int ADDITIONAL_ENTRY_MINIMUM = 5;

constexpr int NAME_LIMIT = DMI_TEXT_SIZE;
constexpr int PROCESSOR_TEXT_LIMIT = 128;
constexpr int PORT_DESIGNATION_LIMIT = 128;
constexpr int SLOT_DESIGNATION_LIMIT = 64;

template <typename Entry, size_t N>
const Entry* Find(const Entry (&table)[N], int value) {
    for (const Entry& entry : table) {
        if (entry.value == value) {
            return &entry;
        }
    }
    return nullptr;
}

template <size_t N>
void CopyName(const stName (&table)[N], int value, char* destination) {
    const stName* found = Find(table, value);
    if (found != nullptr) {
        std::strcpy(destination, found->text);
    }
}

// Fields past the formatted length are not the structure's: they read as absent (-1).
int Byte(const uint8_t* structure, int offset) {
    return offset < structure[1] ? structure[offset] : -1;
}

int Word(const uint8_t* structure, int offset) {
    return offset + 2 <= structure[1] ? structure[offset] | structure[offset + 1] << 8 : -1;
}

bool Dword(const uint8_t* structure, int offset, uint32_t* value) {
    if (offset + 4 > structure[1]) {
        return false;
    }
    std::memcpy(value, structure + offset, sizeof *value);
    return true;
}

// A heap text of DMI_TEXT_SIZE characters, or null when there is no text.
char* DuplicateText(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    char* copy = new char[DMI_TEXT_SIZE];
    FormatToBuffer(copy, DMI_TEXT_SIZE, "%s", text);
    return copy;
}

// The string whose number is at offset, cut to limit - 1 characters.
void CopyString(const CDMIInterface* dmi, const uint8_t* structure, int offset, char* destination,
                int limit) {
    const char* text = dmi->GetString(Byte(structure, offset), structure);
    if (text != nullptr) {
        FormatToBuffer(destination, limit, "%s", text);
    }
}

void CopyTrimmedString(const CDMIInterface* dmi, const uint8_t* structure, int offset, char* destination,
                       int limit) {
    CopyString(dmi, structure, offset, destination, limit);
    CDMIInterface::TrimString(destination);
}

// A power-of-two size in MB from the low five bits, unless the code says there is none.
int PowerOfTwoSize(int code, int value) {
    if (code >= SIZE_CODE_NONE_FIRST && code <= SIZE_CODE_NONE_LAST) {
        return -1;
    }
    return static_cast<int>(1u << (value & 0x1F));
}

}  // namespace

// Where a record's lines go: the text report, or the value writer, keyed by the label
// without its tabs.
class CDMILineSink {
public:
    virtual ~CDMILineSink() = default;
    virtual void Line(const char* label, const char* tabs, const char* value) = 0;

    // An empty text reads "unknown".
    void Text(const char* label, const char* tabs, const char* text) {
        Line(label, tabs, text[0] != '\0' ? text : "unknown");
    }
    [[gnu::format(printf, 4, 5)]] void Format(const char* label, const char* tabs, const char* format, ...) {
        char value[DMI_TEXT_SIZE];
        va_list args;
        va_start(args, format);
        platform::FormatV(value, sizeof value, format, args);
        va_end(args);
        Line(label, tabs, value);
    }
    // Sizes up to 1024 MB in MB, larger ones in whole GB.
    void Size(const char* label, const char* tabs, int megabytes) {
        if (megabytes <= 1024) {
            Format(label, tabs, "%d MB", megabytes);
        } else {
            Format(label, tabs, "%d GB", megabytes / 1024);
        }
    }
};

namespace {

class CReportSink final : public CDMILineSink {
public:
    explicit CReportSink(CReportGenerator* report) : m_report(report) {}
    void Line(const char* label, const char* tabs, const char* value) override {
        m_report->WriteLine(label, tabs, "%s", value);
    }

private:
    CReportGenerator* m_report;
};

class CValueSink final : public CDMILineSink {
public:
    explicit CValueSink(CValueWriter* writer) : m_writer(writer) {}
    void Line(const char* label, const char*, const char* value) override {
        while (*label == '\t') {
            ++label;
        }
        m_writer->WriteValue(label, "%s", value);
    }

private:
    CValueWriter* m_writer;
};

}  // namespace

void CDMIStructure::Report(CReportGenerator* report) {
    if (report == nullptr) {
        return;
    }
    report->WriteLine(m_header, "\t\t", "%s", "");
    CReportSink sink(report);
    WriteLines(&sink);
}

void CDMIStructure::ReportValues(CValueWriter* writer) {
    if (writer == nullptr) {
        return;
    }
    writer->BeginGroup();
    writer->WriteText("type", m_name);
    CValueSink sink(writer);
    WriteLines(&sink);
    writer->EndGroup();
}

void CDMI_Bios::Decode(const CDMIInterface* dmi, const uint8_t* structure) {
    CopyTrimmedString(dmi, structure, 0x04, vendor, NAME_LIMIT);
    CopyTrimmedString(dmi, structure, 0x05, version, NAME_LIMIT);
    CopyTrimmedString(dmi, structure, 0x08, releaseDate, NAME_LIMIT);
    int romBlocks = Byte(structure, 0x09);
    if (romBlocks >= 0) {
        romSize = (romBlocks + 1) * 64;
    }
}

void CDMI_Bios::WriteLines(CDMILineSink* sink) {
    sink->Text("\tvendor", "\t\t\t", vendor);
    sink->Text("\tversion", "\t\t\t", version);
    sink->Text("\tdate", "\t\t\t", releaseDate);
    if (romSize != -1) {
        sink->Format("\tROM size", "\t\t", "%d KB", romSize);
    }
}

void CDMI_System::Decode(const CDMIInterface* dmi, const uint8_t* structure) {
    CopyTrimmedString(dmi, structure, 0x04, manufacturer, NAME_LIMIT);
    CopyTrimmedString(dmi, structure, 0x05, product, NAME_LIMIT);
    CopyTrimmedString(dmi, structure, 0x06, version, NAME_LIMIT);
    CopyTrimmedString(dmi, structure, 0x07, serial, NAME_LIMIT);
    if (0x08 + static_cast<int>(sizeof uuid) <= structure[1]) {
        std::memcpy(uuid, structure + 0x08, sizeof uuid);
    }
    if (structure[1] >= 0x1B) {
        CopyTrimmedString(dmi, structure, 0x19, sku, NAME_LIMIT);
        CopyTrimmedString(dmi, structure, 0x1A, family, NAME_LIMIT);
    }
}

void CDMI_System::FormatUuid(char* text, int size) const {
    GUID guid;
    std::memcpy(&guid.Data1, uuid, 4);
    std::memcpy(&guid.Data2, uuid + 4, 2);
    std::memcpy(&guid.Data3, uuid + 6, 2);
    std::memcpy(guid.Data4, uuid + 8, 8);
    OLECHAR wide[GUID_TEXT_SIZE];
    StringFromGUID2(guid, wide, GUID_TEXT_SIZE);
    platform::AnsiFromUtf16(wide, text, size);
}

void CDMI_System::WriteLines(CDMILineSink* sink) {
    char uuidText[GUID_TEXT_SIZE];
    FormatUuid(uuidText, sizeof uuidText);
    sink->Text("\tmanufacturer", "\t\t", manufacturer);
    sink->Text("\tproduct", "\t\t\t", product);
    sink->Text("\tversion", "\t\t\t", version);
    sink->Text("\tserial", "\t\t\t", serial);
    sink->Text("\tUUID", "\t\t\t", uuidText);
    sink->Text("\tSKU", "\t\t\t", sku);
    sink->Text("\tfamily", "\t\t\t", family);
}

void CDMI_Baseboard::Decode(const CDMIInterface* dmi, const uint8_t* structure) {
    CopyTrimmedString(dmi, structure, 0x04, vendor, NAME_LIMIT);
    CopyTrimmedString(dmi, structure, 0x05, model, NAME_LIMIT);
    CopyTrimmedString(dmi, structure, 0x06, revision, NAME_LIMIT);
    CopyTrimmedString(dmi, structure, 0x07, serial, NAME_LIMIT);
}

void CDMI_Baseboard::WriteLines(CDMILineSink* sink) {
    sink->Text("\tvendor", "\t\t\t", vendor);
    sink->Text("\tmodel", "\t\t\t", model);
    sink->Text("\trevision", "\t\t", revision);
    sink->Text("\tserial", "\t\t\t", serial);
}

void CDMI_SystemEnclosure::Decode(const CDMIInterface* dmi, const uint8_t* structure) {
    CopyTrimmedString(dmi, structure, 0x04, manufacturer, NAME_LIMIT);
    int chassis = Byte(structure, 0x05);
    if (chassis >= 0) {
        int kind = chassis & 0x7F;  // bit 7: chassis lock present
        const stName* name = Find(CHASSIS_TYPES, kind);
        if (name != nullptr) {
            std::strcpy(chassisType, name->text);
        } else {
            FormatToBuffer(chassisType, sizeof chassisType, "0x%X", kind);
        }
    }
    CopyTrimmedString(dmi, structure, 0x07, chassisSerial, NAME_LIMIT);
}

void CDMI_SystemEnclosure::WriteLines(CDMILineSink* sink) {
    sink->Text("\tmanufacturer", "\t\t", manufacturer);
    sink->Text("\tchassis type", "\t\t", chassisType);
    sink->Text("\tchassis serial", "\t\t", chassisSerial);
}

void CDMI_Processor::Decode(const CDMIInterface* dmi, const uint8_t* structure) {
    family = Byte(structure, 0x06);
    CopyTrimmedString(dmi, structure, 0x07, manufacturer, PROCESSOR_TEXT_LIMIT);
    CopyTrimmedString(dmi, structure, 0x10, model, PROCESSOR_TEXT_LIMIT);
    int externalClock = Word(structure, 0x12);
    if (externalClock > 0) {
        fsbSpeed = static_cast<float>(externalClock);
    }
    int currentSpeed = Word(structure, 0x16);
    if (currentSpeed > 0) {
        clockSpeed = static_cast<float>(currentSpeed);
    }
    if (clockSpeed > 0.0f && fsbSpeed > 0.0f) {
        // The ratio to the nearest half.
        int twentieths = static_cast<int>(clockSpeed * 20.0f / fsbSpeed + 0.51f);
        multiplier = static_cast<float>((twentieths + 5) / 10) * 0.5f;
    }
}

void CDMI_Processor::WriteLines(CDMILineSink* sink) {
    sink->Text("\tmanufacturer", "\t\t", manufacturer);
    sink->Text("\tmodel", "\t\t\t", model);
    if (clockSpeed > 0.0f) {
        sink->Format("\tclock speed", "\t\t", "%.1f MHz", clockSpeed);
    }
    if (fsbSpeed > 0.0f) {
        sink->Format("\tFSB speed", "\t\t", "%.1f MHz", fsbSpeed);
    }
    if (multiplier > 0.0f) {
        sink->Format("\tmultiplier", "\t\t", "%.1fx", multiplier);
    }
}

void CDMI_MemoryController::Decode(const CDMIInterface*, const uint8_t* structure) {
    CopyName(CONTROLLER_ERROR_CORRECTIONS, Byte(structure, 0x04), errorCorrection);
    int sizeCode = Byte(structure, 0x08);
    if (sizeCode >= 0) {
        maxModuleSize = PowerOfTwoSize(sizeCode, sizeCode);
    }
}

void CDMI_MemoryController::WriteLines(CDMILineSink* sink) {
    sink->Text("\tcorrection", "\t\t", errorCorrection);
    if (maxModuleSize != -1) {
        sink->Format("\tMax module size", "\t\t", "%d MBytes", maxModuleSize);
    }
}

void CDMI_MemoryModule::Decode(const CDMIInterface* dmi, const uint8_t* structure) {
    CopyTrimmedString(dmi, structure, 0x04, designation, NAME_LIMIT);
    int speed = Byte(structure, 0x06);
    if (speed > 0) {
        currentSpeed = speed;
    }
    int installed = Byte(structure, 0x09);
    if (installed >= 0) {
        // Bit 7 is the bank flag, not part of the size code.
        size = PowerOfTwoSize(installed & 0x7F, installed);
        banks = (installed & MODULE_DOUBLE_BANK) != 0 ? 2 : 1;
    }
}

void CDMI_MemoryModule::WriteLines(CDMILineSink* sink) {
    sink->Text("\tdesignation", "\t\t", designation);
    if (size != -1) {
        sink->Format("\tsize", "\t\t\t", "%d MBytes (%s)", size, banks == 2 ? "double bank" : "single bank");
    }
}

void CDMI_PortConnector::Decode(const CDMIInterface* dmi, const uint8_t* structure) {
    CopyTrimmedString(dmi, structure, 0x04, internalDesignation, PORT_DESIGNATION_LIMIT);
    CopyName(CONNECTOR_TYPES, Byte(structure, 0x05), internalConnector);
    CopyTrimmedString(dmi, structure, 0x06, externalDesignation, PORT_DESIGNATION_LIMIT);
    CopyName(CONNECTOR_TYPES, Byte(structure, 0x07), externalConnector);
    portTypeValue = Byte(structure, 0x08);
    CopyName(PORT_TYPES, portTypeValue, portType);
}

void CDMI_PortConnector::WriteLines(CDMILineSink* sink) {
    if (internalDesignation[0] != '\0') {
        sink->Format("\tdesignation", "\t\t", "%s (internal)", internalDesignation);
    }
    if (externalDesignation[0] != '\0') {
        sink->Format("\tdesignation", "\t\t", "%s (external)", externalDesignation);
    }
    if (portType[0] != '\0') {
        sink->Text("\tport type", "\t\t", portType);
    }
    if (internalConnector[0] != '\0') {
        sink->Text("\tconnector", "\t\t", internalConnector);
    }
    if (externalConnector[0] != '\0') {
        sink->Text("\tconnector", "\t\t", externalConnector);
    }
}

void CDMI_ExtensionSlot::Decode(const CDMIInterface* dmi, const uint8_t* structure) {
    CopyTrimmedString(dmi, structure, 0x04, designation, SLOT_DESIGNATION_LIMIT);
    int kind = Byte(structure, 0x05);
    const stSlotType* slot = Find(SLOT_TYPES, kind);
    if (slot != nullptr) {
        std::strcpy(slotType, slot->text);
        busClass = slot->busClass;
    } else if (kind >= 0) {
        FormatToBuffer(slotType, sizeof slotType, "%X", kind);
    }
    int width = Byte(structure, 0x06);
    if (width >= 3 && width <= 7) {
        dataWidth = SLOT_DATA_WIDTHS[width - 3];
    }
    int usage = Byte(structure, 0x07);
    if (usage == SLOT_USAGE_AVAILABLE || usage == SLOT_USAGE_IN_USE) {
        populated = usage == SLOT_USAGE_IN_USE ? 1 : 0;
    }
    slotId = Word(structure, 0x09);
}

void CDMI_ExtensionSlot::WriteLines(CDMILineSink* sink) {
    sink->Text("\tdesignation", "\t\t", designation);
    sink->Text("\ttype", "\t\t\t", slotType);
    if (dataWidth != -1) {
        sink->Format("\twidth", "\t\t\t", "%d bits", dataWidth);
    }
    if (populated != -1) {
        sink->Text("\tpopulated", "\t\t", populated != 0 ? "yes" : "no");
    }
}

CDMI_OEM_Strings::~CDMI_OEM_Strings() {
    for (char* text : strings) {
        delete[] text;
    }
}

void CDMI_OEM_Strings::Decode(const CDMIInterface* dmi, const uint8_t* structure) {
    stringCount = Byte(structure, 0x04);
    for (int i = 0; i < DMI_OEM_STRING_SLOTS; ++i) {
        strings[i] = DuplicateText(dmi->GetString(i + 1, structure));
    }
}

void CDMI_OEM_Strings::WriteLines(CDMILineSink* sink) {
    for (int i = 0; i < DMI_OEM_STRING_SLOTS; ++i) {
        if (strings[i] != nullptr) {
            char label[32];
            FormatToBuffer(label, sizeof label, "\tstring[%d]", i);
            sink->Text(label, "\t\t", strings[i]);
        }
    }
}

void CDMI_PhysicalMemoryArray::Decode(const CDMIInterface*, const uint8_t* structure) {
    CopyName(ARRAY_LOCATIONS, Byte(structure, 0x04), location);
    CopyName(ARRAY_USES, Byte(structure, 0x05), use);
    CopyName(ARRAY_ERROR_CORRECTIONS, Byte(structure, 0x06), errorCorrection);
    uint32_t capacity;
    if (Dword(structure, 0x07, &capacity) && capacity != ARRAY_CAPACITY_UNKNOWN) {
        maxCapacity = static_cast<int>(capacity >> 10);
    }
    deviceCount = Word(structure, 0x0D);
}

void CDMI_PhysicalMemoryArray::WriteLines(CDMILineSink* sink) {
    sink->Text("\tlocation", "\t\t", location);
    sink->Text("\tusage", "\t\t\t", use);
    sink->Text("\tcorrection", "\t\t", errorCorrection);
    if (maxCapacity != -1) {
        sink->Size("\tmax capacity", "\t\t", maxCapacity);
    }
    if (deviceCount != -1) {
        sink->Format("\tmax# of devices", "\t\t", "%d", deviceCount);
    }
}

void CDMI_MemoryDevice::Decode(const CDMIInterface* dmi, const uint8_t* structure) {
    int total = Word(structure, 0x08);
    if (total != 0 && total != DEVICE_WIDTH_UNKNOWN) {
        totalWidth = total;
    }
    int data = Word(structure, 0x0A);
    if (data != 0 && data != DEVICE_WIDTH_UNKNOWN) {
        dataWidth = data;
    }
    int sizeWord = Word(structure, 0x0C);
    uint32_t extended;
    if (sizeWord == DEVICE_SIZE_EXTENDED) {
        if (Dword(structure, 0x1C, &extended)) {
            size = static_cast<int>(extended);
        }
    } else if (sizeWord > 0 && sizeWord != DEVICE_SIZE_UNKNOWN) {
        // Bit 15 gives the size in KB.
        size = (sizeWord & DEVICE_SIZE_IN_KB) != 0 ? (sizeWord & 0x7FFF) / 1024 : sizeWord;
    }
    CopyName(FORM_FACTORS, Byte(structure, 0x0E), formFactor);
    CopyString(dmi, structure, 0x10, designation, NAME_LIMIT);
    CopyName(MEMORY_TYPES, Byte(structure, 0x12), memoryType);
}

void CDMI_MemoryDevice::WriteLines(CDMILineSink* sink) {
    sink->Text("\tdesignation", "\t\t", designation);
    sink->Text("\tformat", "\t\t\t", formFactor);
    sink->Text("\ttype", "\t\t\t", memoryType);
    if (totalWidth != -1) {
        sink->Format("\ttotal width", "\t\t", "%d bits", totalWidth);
    }
    if (dataWidth != -1) {
        sink->Format("\tdata width", "\t\t", "%d bits", dataWidth);
    }
    if (size > 0) {
        sink->Size("\tsize", "\t\t\t", size);
    }
    if (speed != -1) {
        sink->Format("\tspeed", "\t\t\t", "%d MHz", speed);
    }
}

CDMI_Additional_Information::~CDMI_Additional_Information() {
    for (int i = 0; entries != nullptr && i < entryCount; ++i) {
        delete[] entries[i];
    }
    delete[] entries;
}

// Each entry starts with its own length; one shorter than its string number's offset, or
// running past the formatted area, ends the entries.
void CDMI_Additional_Information::Decode(const CDMIInterface* dmi, const uint8_t* structure) {
    entryCount = Byte(structure, 0x04);
    if (entryCount <= 0) {
        return;
    }
    entries = new char*[entryCount]();
    int offset = 0x05;
    for (int i = 0; i < entryCount; ++i) {
        int length = Byte(structure, offset);
        if (length < ADDITIONAL_ENTRY_MINIMUM || offset + length > structure[1]) {
            break;
        }
        entries[i] = DuplicateText(dmi->GetString(structure[offset + ADDITIONAL_ENTRY_STRING], structure));
        offset += length;
    }
}

void CDMI_Additional_Information::WriteLines(CDMILineSink* sink) {
    if (entryCount == -1) {
        return;
    }
    sink->Format("\tstring #", "\t\t", "%d", entryCount);
    for (int i = 0; entries != nullptr && i < entryCount; ++i) {
        if (entries[i] != nullptr) {
            char label[32];
            FormatToBuffer(label, sizeof label, "\tstring[%d]", i);
            sink->Text(label, "\t\t", entries[i]);
        }
    }
}
