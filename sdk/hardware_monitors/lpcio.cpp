#include "sdk/hardware_monitors/lpcio.h"

#include <cstdint>

#include "sdk/access/register_space.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/text_utils.h"
#include "sdk/core/value_writer.h"
#include "sdk/hardware_monitors/config_mode.h"

namespace {

struct stChipName {
    int chipId;
    const char* model;
};

constexpr stChipName SMSC_CHIPS[] = {
    {0x51, "LPC47B27x"},  {0x59, "LPC47M10x"}, {0x5A, "LPC47N227"}, {0x5D, "LPC47B357"}, {0x5F, "LPC47M14x"},
    {0x60, "LPC47M192"},  {0x62, "LPC47S45x"}, {0x67, "EMC2700P"},  {0x6B, "LPC47M292"}, {0x74, "LPC47M182"},
    {0x76, "LPC47M584"},  {0x78, "DME1737"},   {0x7C, "SCH3112"},   {0x7D, "SCH3114"},   {0x7F, "SCH3116"},
    {0x81, "SCH5307-NS"}, {0x85, "SCH5317"},   {0x89, "SCH5027"},   {0x8C, "SCH5327"},   {0x90, "SCH5017"},
    {0xC6, "SCH5627"},    {0xC7, "SCH5636"},
};

constexpr stChipName ITE_CHIPS[] = {
    {0x8603, "IT8603"}, {0x8606, "IT8606"}, {0x8607, "IT8607"}, {0x8613, "IT8613"}, {0x8620, "IT8620"},
    {0x8623, "IT8623"}, {0x8625, "IT8625"}, {0x8628, "IT8628"}, {0x8655, "IT8655"}, {0x8665, "IT8665"},
    {0x8686, "IT8686"}, {0x8688, "IT8688"}, {0x8705, "IT8705"}, {0x8712, "IT8712"}, {0x8716, "IT8716"},
    {0x8718, "IT8718"}, {0x8720, "IT8720"}, {0x8721, "IT8721"}, {0x8728, "IT8728"}, {0x8732, "IT8732"},
    {0x8733, "IT8733"}, {0x8739, "IT8739"}, {0x8771, "IT8771"}, {0x8772, "IT8772"}, {0x8783, "IT8783"},
};

constexpr stChipName VIA_CHIPS[] = {
    {0x3C, "VT1211"},
};

constexpr stChipName FINTEK_CHIPS[] = {
    {0x0341, "F71872F"},  {0x0406, "F71805F"},  {0x0501, "F71862F"},  {0x0507, "F71858DG"},
    {0x0541, "F71882F"},  {0x0581, "F8000"},    {0x0601, "F71862FG"}, {0x0704, "F81865F"},
    {0x0723, "F71889F"},  {0x0814, "F71869"},   {0x0901, "F71808E"},  {0x0903, "F71858AD"},
    {0x0909, "F71889ED"}, {0x1001, "F71808A"},  {0x1005, "F71889A"},  {0x1007, "F71869A"},
    {0x1010, "F81866A"},  {0x1106, "F71868AD"}, {0x1117, "F71877"},   {0x1118, "F71811"},
    {0x1210, "F81803"},
};

// Winbond's vendor id also covers Asus's own and Nuvoton's chips; those name their maker.
struct stWinbondChip {
    int chipId;
    const char* model;
    const char* vendor;
};

constexpr stWinbondChip WINBOND_CHIPS[] = {
    {0x52, "W83627HF", "Winbond"},        {0x59, "AS99127F", "AsusTek"},  {0x60, "W83697HF", "Winbond"},
    {0x70, "W83637HF", "Winbond"},        {0x82, "W83627THF", "Winbond"}, {0x85, "W83687THF", "Winbond"},
    {0x87, "ASB100", "AsusTek"},          {0x88, "W83627EHF", "Winbond"}, {0xA0, "W83627DHG", "Winbond"},
    {0xA2, "W83627UHG", "Winbond"},       {0xA5, "W83667HG", "Winbond"},  {0xB0, "W83627DHG-P", "Winbond"},
    {0xB3, "W83667HG-A", "Winbond"},      {0xB2, "NCT6681", "Nuvoton"},   {0xB4, "NCT6771", "Nuvoton"},
    {0xC3, "NCT6776", "Nuvoton"},         {0xC4, "NCT6106", "Nuvoton"},   {0xC5, "NCT6779", "Nuvoton"},
    {0xC7, "NCT6683", "Nuvoton"},         {0xC8, "NCT6791", "Nuvoton"},   {0xC9, "NCT6792", "Nuvoton"},
    {0xD1, "NCT6793/NCT5563", "Nuvoton"}, {0xD3, "NCT6795", "Nuvoton"},   {0xD4, "NCT6796", "Nuvoton"},
};

constexpr int NCT6797_CHIP = 0xD4;
constexpr int NCT6797_REVISION = 0x51;

constexpr stChipName NS_CHIPS[] = {
    {0xE0, "PC87309"}, {0xE1, "PC87360"}, {0xE4, "PC87364"}, {0xE5, "PC87365"},
    {0xE8, "PC87363"}, {0xE9, "PC87366"}, {0xEC, "PC87591"}, {0xEE, "PC87417"},
    {0xF0, "PC87372"}, {0xF1, "PC8374L"}, {0xF2, "PC87427"},
};

template <typename Entry, size_t N>
const Entry* FindChip(const Entry (&chips)[N], int chipId) {
    for (const Entry& entry : chips) {
        if (entry.chipId == chipId) {
            return &entry;
        }
    }
    return nullptr;
}

void CopyName(char* destination, const char* name) {
    FormatToBuffer(destination, 256, "%s", name);
}

template <typename Entry, size_t N>
void NameFrom(const Entry (&chips)[N], int chipId, char* model) {
    if (const Entry* entry = FindChip(chips, chipId)) {
        CopyName(model, entry->model);
    }
}

// One identity line: text, or a number printed in hexadecimal.
struct stIdentityLine {
    const char* label;
    const char* text;
    int number;
    bool revision;
};

// The five identity lines that every report of the chip writes, each only when it is set.
template <typename Line>
void ForEachIdentityLine(const CLPCIO& chip, Line line) {
    if (chip.vendorName[0] != '\0') {
        line(stIdentityLine{"LPCIO Vendor", chip.vendorName, 0, false});
    }
    if (chip.modelName[0] != '\0') {
        line(stIdentityLine{"LPCIO Model", chip.modelName, 0, false});
    }
    if (chip.vendorId != -1) {
        line(stIdentityLine{"LPCIO Vendor ID", nullptr, chip.vendorId, false});
    }
    if (chip.chipId != -1) {
        line(stIdentityLine{"LPCIO Chip ID", nullptr, chip.chipId, false});
    }
    if (chip.revision != -1) {
        line(stIdentityLine{"LPCIO Revision ID", nullptr, chip.revision, true});
    }
}

// The revision's label is one tab longer than the others.
void WriteIdentity(const CLPCIO& chip, CReportGenerator* report, const char* tabs, const char* revisionTabs) {
    ForEachIdentityLine(chip, [&](const stIdentityLine& line) {
        if (line.text != nullptr) {
            report->WriteLine(line.label, tabs, "%s", line.text);
        } else {
            report->WriteLine(line.label, line.revision ? revisionTabs : tabs, "0x%X", line.number);
        }
    });
}

}  // namespace

CLPCIO::CLPCIO() : CDevice(DEVICE_TYPE_LPCIO) {}

CLPCIO::~CLPCIO() {
    delete configMode;
}

void CLPCIO::SetNames() {
    vendorName[0] = '\0';
    modelName[0] = '\0';
    switch (vendorId) {
        case LPCIO_VENDOR_SMSC:
            CopyName(vendorName, "SMSC");
            NameFrom(SMSC_CHIPS, chipId, modelName);
            break;
        case LPCIO_VENDOR_ITE:
            CopyName(vendorName, "ITE");
            NameFrom(ITE_CHIPS, chipId, modelName);
            break;
        case LPCIO_VENDOR_VIA:
            CopyName(vendorName, "VIA");
            NameFrom(VIA_CHIPS, chipId, modelName);
            break;
        case LPCIO_VENDOR_FINTEK:
            CopyName(vendorName, "Fintek");
            NameFrom(FINTEK_CHIPS, chipId, modelName);
            break;
        case LPCIO_VENDOR_WINBOND: {
            const stWinbondChip* entry = FindChip(WINBOND_CHIPS, chipId);
            CopyName(vendorName, entry != nullptr ? entry->vendor : "Winbond");
            if (chipId == NCT6797_CHIP && revision == NCT6797_REVISION) {
                CopyName(modelName, "NCT6797");
            } else if (entry != nullptr) {
                CopyName(modelName, entry->model);
            }
            break;
        }
        case LPCIO_VENDOR_NS:
            CopyName(vendorName, "NS");
            NameFrom(NS_CHIPS, chipId, modelName);
            break;
        default:
            break;
    }
}

void CLPCIO::Report(CReportGenerator* report) {
    WriteIdentity(*this, report, "\t\t\t", "\t\t");
    if (configMode != nullptr) {
        configMode->Dump(report);
    }
    for (CRegisterSpace* space : spaces) {
        if (space != nullptr) {
            space->Describe(report);
            report->NewLine();
        }
    }
}

void CLPCIO::ReportSummary(CReportGenerator* report) {
    WriteIdentity(*this, report, "\t\t", "\t");
}

void CLPCIO::ReportValues(CValueWriter* writer) {
    ForEachIdentityLine(*this, [&](const stIdentityLine& line) {
        if (line.text != nullptr) {
            writer->WriteValue(line.label, "%s", line.text);
        } else {
            writer->WriteValue(line.label, "0x%X", line.number);
        }
    });
}
