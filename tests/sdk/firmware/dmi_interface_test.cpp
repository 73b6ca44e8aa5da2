/*
 * Feeds hand-built SMBIOS tables to CDMIInterface and checks the typed records, report text and
 * name/value pairs that come out. Tables are built from Formatted areas and strings, go through
 * ParseTable or Scan, and the resulting records are then read from the interface's structures list
 * or through FindStructure. The parsing tests hand their bytes straight to ParseTable, while the
 * scan tests install a firmware-table or WMI source first and let Scan or the SDK's creator fetch
 * the table. Records belong to the interface that decoded them, so that interface must outlive
 * every pointer taken from it. Scan tests also share the SDK singleton and the process-wide WMI
 * provider, which their fixture resets around each test.
 */
#include "sdk/firmware/dmi_interface.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/firmware/wmi.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "tests/sdk/core/fake_value_writer.h"
#include "tests/sdk/firmware/crafted_tables.h"
#include "tests/sdk/firmware/smbios_table.h"

namespace {

// A structure no decoder reads, whose string makes the table larger than the interface's
// first buffer: the buffer then ends where the table does, and the sanitizers see any byte
// read past it.
SmbiosTable Padded() {
    // The structure takes 4 + 0x4000 + 2 = 16390 bytes. No End() follows, so that callers can add
    // their own structure as the very last bytes of the table.
    SmbiosTable table;
    table.Add(0x80, Formatted(4), {std::string(0x4000, 'p')});
    return table;
}

// A fresh interface that decoded the table.
std::unique_ptr<CDMIInterface> Decoded(const SmbiosTable& table) {
    // Each call gives a new interface, so a record decoded for one case cannot satisfy the next.
    // Callers often pass a temporary table that is gone before they look at the records, so the
    // records may not depend on the table's own bytes.
    auto dmi = std::make_unique<CDMIInterface>();
    dmi->ParseTable(table.bytes.data(), static_cast<uint32_t>(table.bytes.size()));
    return dmi;
}

// Lists the decoded records in the order of the list, which the tests expect to be table order. A
// structure without a decoder leaves no entry: the 0x80 padding and the end-of-table structure do
// not show up in the result.
std::vector<int> DecodedTypes(const CDMIInterface& dmi) {
    std::vector<int> types;
    CTListIterator<CDMIStructure> iterator(dmi.structures);
    for (CDMIStructure* each = iterator.GetFirst(); each != nullptr; each = iterator.GetNext()) {
        types.push_back(each->type);
    }
    return types;
}

// Uses a buffer of its own, so the text holds the section of this one structure. The pointer is
// dereferenced unchecked and must not be null.
std::string ReportOf(CDMIStructure* structure) {
    CReportGenerator_Buffer report;
    structure->Report(&report);
    return report.text;
}

// GoogleTest builds a new fixture for each test, so dmi starts out empty. Tests with several cases
// call Decoded for each of them instead of parsing again into the shared interface.
class DmiTableTest : public testing::Test {
protected:
    void Parse(const std::vector<uint8_t>& table) {
        dmi.ParseTable(table.data(), static_cast<uint32_t>(table.size()));
    }
    void Parse(const SmbiosTable& table) { Parse(table.bytes); }
    // The record of a table that holds one structure.
    template <typename Record>
    Record* One(uint8_t type, Formatted formatted, const std::vector<std::string>& strings = {}) {
        // End() adds a second structure to the table, yet the count below is 1 because the
        // end-of-table structure is not decoded.
        Parse(SmbiosTable().Add(type, std::move(formatted), strings).End());
        // A fatal ASSERT returns void and cannot be used in a function with a result, so a wrong
        // count is reported here and the test goes on.
        EXPECT_EQ(dmi.structures->GetCount(), 1);
        // The cast is unchecked: Record has to be the class decoded for this type. A missing
        // structure comes back as null, and the record stays owned by dmi.
        return static_cast<Record*>(dmi.FindStructure(type));
    }

    CDMIInterface dmi;
};

// The first table shows that the closing structure gives no record of its own. The second puts it
// in the middle, and the baseboard after it must still be decoded.
TEST_F(DmiTableTest, TheEndOfTableStructureDoesNotStopTheWalk) {
    Parse(SmbiosTable().Add(0, Formatted(0x18).Byte(0x04, 1), {"Vendor"}).End());
    EXPECT_EQ(DecodedTypes(dmi), std::vector<int>{DMI_TYPE_BIOS});

    // This BIOS structure has no strings, so the walk also has to step over an empty string set to
    // get to the next structure.
    auto again =
        Decoded(SmbiosTable().Add(0, Formatted(0x18)).End().Add(2, Formatted(0x0F).Byte(0x05, 1), {"B"}));
    EXPECT_EQ(DecodedTypes(*again), (std::vector<int>{DMI_TYPE_BIOS, DMI_TYPE_BASEBOARD}));
    EXPECT_EQ(again->FindStructure(DMI_TYPE_MEMORY_DEVICE), nullptr);
}

// Pins the order of the steps in TrimString. If a text starts with blanks, those are removed and
// the trailing ones stay; otherwise the trailing blanks go. Commas and quotes are dropped after
// that, so a blank laid bare by a removed comma remains. A tab does not count as a blank.
TEST(DmiTrimStringTest, BlanksQuotesAndCommas) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"Z370M Pro4", "Z370M Pro4"},
        {"Z370M Pro4  ", "Z370M Pro4"},
        {" Z370M Pro4 ", "Z370M Pro4 "},  // leading blanks keep the trailing ones
        {"  two  ", "two  "},
        {"Gigabyte Technology Co., Ltd.", "Gigabyte Technology Co. Ltd."},
        {"\"Quoted\" 'single'", "Quoted single"},
        {", x", " x"},  // trimmed before the comma goes
        {"tab\t", "tab\t"},
    };
    for (const Case& c : cases) {
        // TrimString edits the text in place, so each case works on a writable copy. The strcpy is
        // unchecked, which means a new case has to fit DMI_TEXT_SIZE with its terminator.
        char text[DMI_TEXT_SIZE];
        std::strcpy(text, c.text.c_str());
        CDMIInterface::TrimString(text);
        EXPECT_EQ(text, c.trimmed) << "[" << c.text << "]";
    }
    // 510 + 2 = 512 characters, exactly the length from which nothing is changed. The text ends in
    // both a comma and a blank, so either trimming step would show if it ran.
    std::string longText = std::string(510, 'x') + ", ";
    std::vector<char> text(longText.begin(), longText.end());
    // The vector was filled from the characters alone, and TrimString needs a terminated string.
    text.push_back('\0');
    CDMIInterface::TrimString(text.data());
    EXPECT_EQ(text.data(), longText) << "texts of 512 characters and more are left alone";
}

// The first structure has two strings and the second an empty set, so a lookup that ran on past
// the end of a set would show up as a wrong string or a wrong length.
TEST_F(DmiTableTest, GetStringCountsFromOneAndEndsWithTheSet) {
    Parse(SmbiosTable().Add(2, Formatted(0x0F), {"one", "two"}).Add(2, Formatted(0x0F)).End());
    const uint8_t* withStrings = dmi.GetTable();
    // The length covers the formatted area and the string set: 0x0F + "one" and its zero (4) +
    // "two" and its zero (4) + the closing zero = 24 bytes. Adding it leads to the next structure.
    const uint8_t* withoutStrings = withStrings + dmi.GetStructureLength(withStrings);
    // String numbers start at 1, and 0 in a field means that no string was given, so it gives null
    // and not the first string.
    EXPECT_EQ(dmi.GetString(0, withStrings), nullptr);
    EXPECT_STREQ(dmi.GetString(1, withStrings), "one");
    EXPECT_STREQ(dmi.GetString(2, withStrings), "two");
    EXPECT_EQ(dmi.GetString(3, withStrings), nullptr);
    EXPECT_EQ(dmi.GetString(1, withoutStrings), nullptr) << "an empty string set";
    // An empty string set still takes two zero bytes, hence 0x0F + 2 = 17.
    EXPECT_EQ(dmi.GetStructureLength(withoutStrings), 0x0F + 2);

    // By its contents this would pass for a structure of 0x0F + 2 bytes with an empty string set,
    // just like withoutStrings. The length of 0 therefore comes from its position outside the
    // parsed table and not from what it holds.
    uint8_t elsewhere[0x20] = {2, 0x0F};
    EXPECT_EQ(dmi.GetString(1, elsewhere), nullptr) << "a structure outside the table";
    EXPECT_EQ(dmi.GetStructureLength(elsewhere), 0);
}

TEST_F(DmiTableTest, SystemSkuAndFamilyOnlyFromTheLongerStructure) {
    // A length of 0x19 covers the offsets 0 to 0x18, while SKU and family sit at 0x19 and 0x1A.
    // The last byte inside names the string "x", so a read that is off by one would bring "x" into
    // the SKU.
    auto* short19 = One<CDMI_System>(1, Formatted(0x19).Byte(0x04, 1).Byte(0x19 - 1, 2), {"Maker", "x"});
    ASSERT_NE(short19, nullptr);
    EXPECT_STREQ(short19->manufacturer, "Maker");
    EXPECT_STREQ(short19->sku, "");
    // An absent text is an empty string in the record and turns into "unknown" in the report.
    EXPECT_NE(ReportOf(short19).find("\tSKU\t\t\tunknown\n\tfamily\t\t\tunknown\n"), std::string::npos);

    // 0x1B is the shortest length that holds the family byte at 0x1A, so both fields must now be
    // read.
    auto full =
        Decoded(SmbiosTable().Add(1, Formatted(0x1B).Byte(0x19, 1).Byte(0x1A, 2), {"SKU 7", "Fam"}).End());
    auto* system = static_cast<CDMI_System*>(full->FindStructure(DMI_TYPE_SYSTEM));
    EXPECT_STREQ(system->sku, "SKU 7");
    EXPECT_STREQ(system->family, "Fam");
}

// The same trimming as in DmiTrimStringTest, seen through the record. The model starts with a
// blank and so keeps its trailing one, while the revision has no leading blank and loses it.
TEST_F(DmiTableTest, BaseboardTextsAreTrimmedLeadingBlankFirst) {
    // Offsets 0x04 to 0x07 name the strings for vendor, model, revision and serial. The serial
    // asks for string 9 of 3, which must leave an empty text and not fail the structure.
    auto* board =
        One<CDMI_Baseboard>(2, Formatted(0x0F).Byte(0x04, 1).Byte(0x05, 2).Byte(0x06, 3).Byte(0x07, 9),
                            {"Gigabyte Technology Co., Ltd.", " Z370M Pro4 ", "Z370M Pro4 "});
    EXPECT_STREQ(board->vendor, "Gigabyte Technology Co. Ltd.");
    EXPECT_STREQ(board->model, "Z370M Pro4 ");
    EXPECT_STREQ(board->revision, "Z370M Pro4");
    EXPECT_STREQ(board->serial, "") << "a string number past the last string";
}

// The multiplier is clock / FSB rounded to a step of 0.5: 3300 / 133 = 24.81 gives 25.0, and 2133
// / 133 = 16.04 gives 16.0. If either value is 0 the multiplier is -1, and both its line and the
// line of the zero value are left out.
TEST_F(DmiTableTest, ProcessorMultiplierToTheNearestHalf) {
    struct Case {
        uint16_t fsb;
        uint16_t clock;
        float multiplier;
        // The end of the report. The zero cases start at the model line, so that a line printed
        // for the missing value would break the match.
        const char* lines;
    };
    const Case cases[] = {
        {100, 3600, 36.0f, "\tclock speed\t\t3600.0 MHz\n\tFSB speed\t\t100.0 MHz\n\tmultiplier\t\t36.0x\n"},
        {133, 3300, 25.0f, "\tclock speed\t\t3300.0 MHz\n\tFSB speed\t\t133.0 MHz\n\tmultiplier\t\t25.0x\n"},
        {133, 2133, 16.0f, "\tclock speed\t\t2133.0 MHz\n\tFSB speed\t\t133.0 MHz\n\tmultiplier\t\t16.0x\n"},
        {100, 0, -1.0f, "\tmodel\t\t\tunknown\n\tFSB speed\t\t100.0 MHz\n"},
        {0, 3600, -1.0f, "\tmodel\t\t\tunknown\n\tclock speed\t\t3600.0 MHz\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        auto each =
            Decoded(SmbiosTable().Add(4, Formatted(0x1A).Word(0x12, c.fsb).Word(0x16, c.clock)).End());
        auto* processor = static_cast<CDMI_Processor*>(each->FindStructure(DMI_TYPE_PROCESSOR));
        EXPECT_EQ(processor->multiplier, c.multiplier);
        std::string report = ReportOf(processor);
        // Compares the tail of the report. The subtraction is unsigned, so a report shorter than
        // the expected lines would make substr throw instead of failing the comparison.
        EXPECT_EQ(report.substr(report.size() - std::strlen(c.lines)), c.lines);
    }
}

// The size is in megabytes, with -1 for empty or unknown. The word 0x7FFF sends the decoder to the
// extended size, and bit 15 marks kilobytes: 0x9000 is 0x1000 = 4096 KB = 4 MB, and 0x8200 is 512
// KB, which rounds down to 0. Sizes of 0 and -1 print no line. The report changes to gigabytes
// above 1024 MB, so 1024 stays "1024 MB" and 2048 becomes "2 GB".
TEST_F(DmiTableTest, MemoryDeviceSizes) {
    struct Case {
        uint8_t length;
        uint16_t sizeWord;
        uint32_t extended;
        int size;
        const char* line;  // null: no size line
    };
    const Case cases[] = {
        {0x22, 0x7FFF, 32768, 32768, "\tsize\t\t\t32 GB\n"},
        {0x22, 1024, 0, 1024, "\tsize\t\t\t1024 MB\n"},
        {0x22, 2048, 0, 2048, "\tsize\t\t\t2 GB\n"},
        {0x22, 0x9000, 0, 4, "\tsize\t\t\t4 MB\n"},  // bit 15: kilobytes
        {0x22, 0x8200, 0, 0, nullptr},
        {0x22, 0, 0, -1, nullptr},
        {0x22, 0xFFFF, 0, -1, nullptr},
        {0x1C, 0x7FFF, 0, -1, nullptr},  // the extended size lies past this structure's end
    };
    for (const Case& c : cases) {
        // The braces make the uint8_t an int, since a stream would print it as a character.
        SCOPED_TRACE(testing::Message() << std::hex << c.sizeWord << " length " << int{c.length});
        Formatted formatted(c.length);
        formatted.Word(0x0C, c.sizeWord);
        // The extended size is four bytes at 0x1C to 0x1F, so it fits from a length of 0x20 on.
        // The case with length 0x1C ends right before it.
        if (c.length >= 0x20) {
            formatted.Dword(0x1C, c.extended);
        }
        auto each = Decoded(SmbiosTable().Add(17, formatted).End());
        auto* device = static_cast<CDMI_MemoryDevice*>(each->FindStructure(DMI_TYPE_MEMORY_DEVICE));
        EXPECT_EQ(device->size, c.size);
        std::string report = ReportOf(device);
        // Checks presence in both directions first, so a size line that should not be there fails
        // as well.
        EXPECT_EQ(report.find("\tsize") != std::string::npos, c.line != nullptr);
        if (c.line != nullptr) {
            EXPECT_NE(report.find(c.line), std::string::npos) << report;
        }
    }
}

// Bit 7 is masked off before the name is looked up: 0x83 & 0x7F = 3, "Desktop". A value without a
// name is shown in hex without padding, as in "0x1" for 0x01.
TEST_F(DmiTableTest, ChassisTypeIgnoresTheLockBit) {
    const std::pair<uint8_t, const char*> cases[] = {
        {0x83, "Desktop"}, {0x09, "LapTop"}, {0x19, "Multi-system"}, {0x1A, "0x1A"}, {0x01, "0x1"},
    };
    for (const auto& [value, name] : cases) {
        auto each = Decoded(SmbiosTable().Add(3, Formatted(0x09).Byte(0x05, value)).End());
        EXPECT_STREQ(static_cast<CDMI_SystemEnclosure*>(each->FindStructure(3))->chassisType, name);
    }
}

// The size codes of the memory controller and module: 2^n MB, none for 125 to 127. A module's
// bit 7 is its bank flag, so its codes are tested without it.
TEST_F(DmiTableTest, PowerOfTwoSizesAndTheirNoneCodes) {
    // Bit 7 decides the banks and the low seven bits the size: 0x8B is 0x0B = 11 with the flag, so
    // 2^11 = 2048 MB in 2 banks. 0xFD is 0x7D = 125 with the flag, which has no size but still
    // counts 2 banks.
    const struct {
        uint8_t installed;
        int size;
        int banks;
    } modules[] = {{0x0B, 2048, 1}, {0x8B, 2048, 2}, {0x7D, -1, 1},
                   {0x7F, -1, 1},   {0xFD, -1, 2},   {0xFF, -1, 2}};
    for (const auto& m : modules) {
        auto each = Decoded(SmbiosTable().Add(6, Formatted(0x0C).Byte(0x09, m.installed)).End());
        auto* module = static_cast<CDMI_MemoryModule*>(each->FindStructure(DMI_TYPE_MEMORY_MODULE));
        EXPECT_EQ(module->size, m.size) << std::hex << int{m.installed};
        EXPECT_EQ(module->banks, m.banks) << std::hex << int{m.installed};
    }
    // 0x7C is 124, the last code before the three that mean none. 2^124 does not fit an int; the
    // expected 1 << 28 matches a shift by the low five bits of the count, 124 - 96 = 28.
    const std::pair<uint8_t, int> controllers[] = {{0x0B, 2048}, {0x7C, 1 << 28}, {0x7D, -1}, {0x7F, -1}};
    for (const auto& [code, size] : controllers) {
        auto each = Decoded(SmbiosTable().Add(5, Formatted(0x0F).Byte(0x08, code)).End());
        EXPECT_EQ(static_cast<CDMI_MemoryController*>(each->FindStructure(5))->maxModuleSize, size)
            << int{code};
    }
}

// Width codes 3, 4 and 5 stand for 8, 16 and 32 bits, and usage 3 and 4 for free and in use. Codes
// outside the decoder's lists give -1, and an unnamed slot type is shown as its bare hex digits,
// "A5", without the 0x used for chassis types.
TEST_F(DmiTableTest, ExtensionSlotTypesWidthsAndUse) {
    const struct {
        uint8_t kind;
        uint8_t width;
        uint8_t usage;
        const char* slotType;
        int busClass;
        int dataWidth;
        // Three states: 1 in use, 0 free, -1 when the usage code says neither.
        int populated;
    } cases[] = {
        {0x06, 0x05, 0x04, "PCI", 6, 32, 1},  {0x13, 0x05, 0x03, "AGP 8x", 7, 32, 0},
        {0x03, 0x04, 0x03, "ISA", 1, 16, 0},  {0xA1, 0x03, 0x04, "PC/98/C24", 8, 8, 1},
        {0xA5, 0x0D, 0x05, "A5", -1, -1, -1},  // PCI Express: not among the named types
    };
    for (const auto& c : cases) {
        auto each = Decoded(SmbiosTable()
                                .Add(9, Formatted(0x0D)
                                            .Byte(0x05, c.kind)
                                            .Byte(0x06, c.width)
                                            .Byte(0x07, c.usage)
                                            .Word(0x09, 0x0102))
                                .End());
        auto* slot = static_cast<CDMI_ExtensionSlot*>(each->FindStructure(DMI_TYPE_EXTENSION_SLOT));
        EXPECT_STREQ(slot->slotType, c.slotType);
        EXPECT_EQ(slot->busClass, c.busClass) << c.slotType;
        EXPECT_EQ(slot->dataWidth, c.dataWidth) << c.slotType;
        EXPECT_EQ(slot->populated, c.populated) << c.slotType;
        // The two bytes of 0x0102 differ, so a swapped or one-byte read of the slot ID would be
        // noticed.
        EXPECT_EQ(slot->slotId, 0x0102);
    }
}

// The field counts kilobytes: 0x00100000 KB is 1024 MB, which is still printed in megabytes, and
// 0x00400000 KB is 4096 MB, printed as 4 GB. For 0x80000000 the capacity line is left out.
TEST_F(DmiTableTest, PhysicalMemoryArrayCapacity) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0x00100000, "\tmax capacity\t\t1024 MB\n"},
        {0x00400000, "\tmax capacity\t\t4 GB\n"},
        {0x80000000, nullptr},  // the capacity is in the extended field
    };
    for (const auto& [kilobytes, line] : cases) {
        auto each =
            Decoded(SmbiosTable().Add(16, Formatted(0x0F).Dword(0x07, kilobytes).Word(0x0D, 2)).End());
        std::string report = ReportOf(each->FindStructure(DMI_TYPE_PHYSICAL_MEMORY_ARRAY));
        EXPECT_EQ(report.find("max capacity") != std::string::npos, line != nullptr) << report;
        if (line != nullptr) {
            EXPECT_NE(report.find(line), std::string::npos) << report;
        }
        // The device count has to follow even when there is no capacity line.
        EXPECT_NE(report.find("\tmax# of devices\t\t2\n"), std::string::npos);
    }
}

// Each entry carries its own length; a length that cannot hold the entry's string number,
// or that runs past the formatted area, ends the entries instead of repeating one for ever.
TEST_F(DmiTableTest, AdditionalInformationEntriesStopAtTheirFormattedEnd) {
    // The count is at 0x04 and the entries start at 0x05. An entry begins with its length and has
    // its string number 4 bytes further on, so a usable entry is at least 5 bytes long. With a
    // length of 6 the first entry has its number at 0x09, and the second starts at 0x05 + 6 =
    // 0x0B, has its number at 0x0F and ends at 0x11. In a structure of 0x0E bytes that second
    // entry is cut off.
    const struct {
        const char* name;
        Formatted formatted;
        // One element for each entry the structure counts; null marks an entry that could not be
        // read.
        std::vector<const char*> entries;
    } cases[] = {
        {"two entries",
         Formatted(0x11).Byte(0x04, 2).Byte(0x05, 6).Byte(0x09, 1).Byte(0x0B, 6).Byte(0x0F, 2),
         {"A", "B"}},
        {"entry length 0", Formatted(0x11).Byte(0x04, 2).Byte(0x05, 0).Byte(0x09, 1), {nullptr, nullptr}},
        {"entry length 4", Formatted(0x11).Byte(0x04, 2).Byte(0x05, 4).Byte(0x09, 1), {nullptr, nullptr}},
        {"second entry past the end",
         Formatted(0x0E).Byte(0x04, 2).Byte(0x05, 6).Byte(0x09, 1).Byte(0x0B, 6),
         {"A", nullptr}},
        {"more entries counted than given",
         Formatted(0x0B).Byte(0x04, 3).Byte(0x05, 6).Byte(0x09, 2),
         {"B", nullptr, nullptr}},
        {"no entries", Formatted(0x05).Byte(0x04, 0), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The padding goes first and no End() follows, so the structure under test is the last
        // thing in the table.
        auto each = Decoded(Padded().Add(40, c.formatted, {"A", "B"}));
        auto* information = static_cast<CDMI_Additional_Information*>(each->FindStructure(40));
        ASSERT_NE(information, nullptr);
        // entryCount stays the number the structure states, even if fewer entries were read. A
        // mismatch has to stop the test, because the loop below indexes entries by the expected
        // count.
        ASSERT_EQ(information->entryCount, static_cast<int>(c.entries.size()));
        for (size_t i = 0; i < c.entries.size(); ++i) {
            if (c.entries[i] == nullptr) {
                EXPECT_EQ(information->entries[i], nullptr) << i;
            } else {
                ASSERT_NE(information->entries[i], nullptr) << i;
                EXPECT_STREQ(information->entries[i], c.entries[i]);
            }
        }
    }
}

// Tables no firmware should make. Each ends right at its buffer's end, so that a read past
// the table is a read past the buffer; what can be decoded is, and the walk ends at the
// first structure it cannot hold.
TEST(DmiCorruptTableTest, NoReadLeavesTheTable) {
    // A sound structure of 8 formatted bytes, with string 1 as its model, followed by "B" and two
    // zeros. It comes before each damaged tail, to show that damage further on does not cost what
    // was decoded earlier.
    const uint8_t baseboard[] = {2, 0x08, 0, 0, 0, 1, 0, 0, 'B', 0, 0};
    const struct {
        const char* name;
        // The bytes after the sound baseboard. An unfinished string set loses its structure, but a
        // memory controller is decoded without one: its 0x0F bytes may end the table, or the next
        // structure may follow directly, in which case the walk has to go on 15 bytes later.
        std::vector<uint8_t> tail;
        // The types decoded from the tail, without the leading baseboard. It is empty if the walk
        // ends at the damaged structure.
        std::vector<int> types;
    } cases[] = {
        {"fields read past a short formatted area",
         {17, 4, 0, 0, 0, 0, 4, 4, 0, 0, 0, 0, 1, 4, 0, 0, 0, 0},
         {DMI_TYPE_MEMORY_DEVICE, DMI_TYPE_PROCESSOR, DMI_TYPE_SYSTEM}},
        {"a system structure too short for its UUID",
         {1, 0x0A, 0, 0, 1, 0, 0, 0, 0, 0, 'S', 0, 0},
         {DMI_TYPE_SYSTEM}},
        {"strings without their terminator", {2, 0x08, 0, 0, 0, 1, 0, 0, 'B', 'o', 'a', 'r', 'd'}, {}},
        {"one zero after the strings", {2, 0x08, 0, 0, 0, 1, 0, 0, 'B', 0}, {}},
        {"a memory controller without its terminator",
         {5, 0x0F, 0, 0, 0, 0, 0, 0, 0x0B, 0, 0, 0, 0, 0, 0},
         {DMI_TYPE_MEMORY_CONTROLLER}},
        {"a memory controller whose string set is the next structure",
         {5, 0x0F, 0, 0, 6, 0, 0, 0, 0x0B, 0, 0, 0, 0, 0, 0, 2, 0x08, 0, 0, 0, 1, 0, 0, 'B', 0, 0},
         {DMI_TYPE_MEMORY_CONTROLLER, DMI_TYPE_BASEBOARD}},
        {"a formatted length below the header", {2, 2, 0, 0, 0, 0}, {}},
        {"a formatted length past the table", {2, 0x40, 0, 0, 0, 1, 0, 0}, {}},
        {"a header cut by the table's end", {2, 0x08, 0}, {}},
        {"an OEM string without its terminator", {11, 5, 0, 0, 2, 'O', 'E', 'M'}, {}},
        {"an additional-information entry of length 0",
         {40, 6, 0, 0, 1, 0, 0, 0},
         {DMI_TYPE_ADDITIONAL_INFORMATION}},
        {"an additional-information entry past the table",
         {40, 7, 0, 0, 1, 0xFF, 0, 0, 0},
         {DMI_TYPE_ADDITIONAL_INFORMATION}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmbiosTable table = Padded();
        // The tail is appended last and without an end-of-table structure, so its final byte is
        // the last byte of the table.
        table.Append(std::vector<uint8_t>(std::begin(baseboard), std::end(baseboard))).Append(c.tail);
        std::vector<int> expected = {DMI_TYPE_BASEBOARD};
        expected.insert(expected.end(), c.types.begin(), c.types.end());
        auto dmi = Decoded(table);
        EXPECT_EQ(DecodedTypes(*dmi), expected);
        CTListIterator<CDMIStructure> iterator(dmi->structures);
        for (CDMIStructure* each = iterator.GetFirst(); each != nullptr; each = iterator.GetNext()) {
            // The text is thrown away. The call is there to make each record read its fields, so
            // that the sanitizers catch one that was left pointing outside the table.
            ReportOf(each);
        }
    }
}

// All records write to one buffer, so the comparison also pins the order of the sections and that
// nothing is printed between them.
TEST(DmiReportTest, EverySectionWithItsLabels) {
    auto dmi = Decoded(EveryDecodedType());
    CReportGenerator_Buffer report;
    CTListIterator<CDMIStructure> iterator(dmi->structures);
    for (CDMIStructure* each = iterator.GetFirst(); each != nullptr; each = iterator.GetNext()) {
        each->Report(&report);
    }
    // Some absent values print "unknown", such as a chassis serial, while others drop their line,
    // such as the size of BANK_1 or the external designation of COM1. OEM strings keep their
    // blanks and commas, unlike the trimmed vendor texts. The first three groups of a UUID are
    // little-endian numbers, so the bytes 00 01 02 03 print as 03020100.
    EXPECT_EQ(report.text,
              "DMI BIOS\t\t\n"
              "\tvendor\t\t\tAmerican Megatrends Inc.\n"
              "\tversion\t\t\t1.40\n"
              "\tdate\t\t\t03/15/2019\n"
              "\tROM size\t\t2048 KB\n"
              "DMI System Information\t\t\n"
              "\tmanufacturer\t\tMicro-Star International Co. Ltd.\n"
              "\tproduct\t\t\tMS-7B49\n"
              "\tversion\t\t\t2.0\n"
              "\tserial\t\t\tS1 \n"
              "\tUUID\t\t\t{03020100-0504-0706-0809-0A0B0C0D0E0F}\n"
              "\tSKU\t\t\tSKU-1\n"
              "\tfamily\t\t\tDefault string\n"
              "DMI Baseboard\t\t\n"
              "\tvendor\t\t\tASUSTeK COMPUTER INC.\n"
              "\tmodel\t\t\tPRIME Z390-A\n"
              "\trevision\t\tRev 1.xx\n"
              "\tserial\t\t\t190436720000123\n"
              "DMI System Enclosure\t\t\n"
              "\tmanufacturer\t\tChassis Maker\n"
              "\tchassis type\t\tDesktop\n"
              "\tchassis serial\t\tCH-1\n"
              "DMI System Enclosure\t\t\n"
              "\tmanufacturer\t\tLaptop Inc.\n"
              "\tchassis type\t\tNotebook\n"
              "\tchassis serial\t\tunknown\n"
              "DMI Processor\t\t\n"
              "\tmanufacturer\t\tIntel(R) Corporation\n"
              "\tmodel\t\t\tIntel(R) Core(TM) i7-8700K CPU @ 3.70GHz\n"
              "\tclock speed\t\t3600.0 MHz\n"
              "\tFSB speed\t\t100.0 MHz\n"
              "\tmultiplier\t\t36.0x\n"
              "DMI Processor\t\t\n"
              "\tmanufacturer\t\tAuthenticAMD\n"
              "\tmodel\t\t\tAMD Ryzen 7 1700X\n"
              "\tclock speed\t\t3300.0 MHz\n"
              "\tFSB speed\t\t133.0 MHz\n"
              "\tmultiplier\t\t25.0x\n"
              "DMI Memory Controller\t\t\n"
              "\tcorrection\t\t64-bit ECC\n"
              "\tMax module size\t\t2048 MBytes\n"
              "DMI Memory Module\t\t\n"
              "\tdesignation\t\tBANK_0\n"
              "\tsize\t\t\t2048 MBytes (double bank)\n"
              "DMI Memory Module\t\t\n"
              "\tdesignation\t\tBANK_1\n"
              "DMI Port Connector\t\t\n"
              "\tdesignation\t\tJ1A1 (internal)\n"
              "\tdesignation\t\tPS2Mouse (external)\n"
              "\tport type\t\tMouse Port\n"
              "\tconnector\t\tPS/2\n"
              "DMI Port Connector\t\t\n"
              "\tdesignation\t\tJ3A1 (internal)\n"
              "\tdesignation\t\tRear USB (external)\n"
              "\tport type\t\tUSB\n"
              "\tconnector\t\tAccess Bus (USB)\n"
              "DMI Port Connector\t\t\n"
              "\tdesignation\t\tCOM1 (internal)\n"
              "\tport type\t\tSerial Port 16550A\n"
              "\tconnector\t\tDB-9 male\n"
              "DMI Extension Slot\t\t\n"
              "\tdesignation\t\tPCI1\n"
              "\ttype\t\t\tPCI\n"
              "\twidth\t\t\t32 bits\n"
              "\tpopulated\t\tyes\n"
              "DMI Extension Slot\t\t\n"
              "\tdesignation\t\tAGP\n"
              "\ttype\t\t\tAGP 8x\n"
              "\twidth\t\t\t32 bits\n"
              "\tpopulated\t\tno\n"
              "DMI OEM Strings\t\t\n"
              "\tstring[0]\t\tDefault string\n"
              "\tstring[1]\t\t spaced \n"
              "\tstring[2]\t\tx,y\n"
              "DMI Physical Memory Array\t\t\n"
              "\tlocation\t\tMotherboard\n"
              "\tusage\t\t\tSystem Memory\n"
              "\tcorrection\t\tNone\n"
              "\tmax capacity\t\t64 GB\n"
              "\tmax# of devices\t\t4\n"
              "DMI Physical Memory Array\t\t\n"
              "\tlocation\t\tMotherboard\n"
              "\tusage\t\t\tVideo Memory\n"
              "\tcorrection\t\tMulti-bit ECC\n"
              "\tmax capacity\t\t512 MB\n"
              "\tmax# of devices\t\t2\n"
              "DMI Memory Device\t\t\n"
              "\tdesignation\t\t DIMM_A1\n"
              "\tformat\t\t\tDIMM\n"
              "\ttype\t\t\tDDR4\n"
              "\ttotal width\t\t72 bits\n"
              "\tdata width\t\t64 bits\n"
              "\tsize\t\t\t32 GB\n"
              "DMI Memory Device\t\t\n"
              "\tdesignation\t\tChannelB-DIMM0\n"
              "\tformat\t\t\tSODIMM\n"
              "\ttype\t\t\tDDR3\n"
              "\tdata width\t\t64 bits\n"
              "\tsize\t\t\t8 GB\n"
              "DMI Memory Device\t\t\n"
              "\tdesignation\t\tU7\n"
              "\tformat\t\t\tRow of chips\n"
              "\ttype\t\t\tFLASH\n"
              "\ttotal width\t\t64 bits\n"
              "\tdata width\t\t64 bits\n"
              "DMI Memory Device\t\t\n"
              "\tdesignation\t\tDIMM_B2\n"
              "\tformat\t\t\tDIMM\n"
              "\ttype\t\t\tunknown\n"
              "DMI Additional Information Device\t\t\n"
              "\tstring #\t\t2\n"
              "\tstring[0]\t\tBoard Revision A\n"
              "\tstring[1]\t\t  Extra, info\n");
}

// ReportValues gives the values of the text report as pairs, without tabs. A begin and an end
// marker enclose each structure, and the type pair holds the section title without its "DMI "
// prefix.
TEST(DmiReportTest, ValuesGroupTheSameLinesUnderTheStructureName) {
    auto dmi = Decoded(EveryDecodedType());
    FakeValueWriter writer;
    dmi->FindStructure(DMI_TYPE_BASEBOARD)->ReportValues(&writer);
    // The table has two memory modules, and FindStructure returns the first, BANK_0.
    dmi->FindStructure(DMI_TYPE_MEMORY_MODULE)->ReportValues(&writer);
    using Pair = std::pair<std::string, std::string>;
    // The whole sequence is compared, so a missing end marker or a pair in the wrong group fails
    // too.
    EXPECT_EQ(writer.values, (std::vector<Pair>{{"#begin", ""},
                                                {"type", "Baseboard"},
                                                {"vendor", "ASUSTeK COMPUTER INC."},
                                                {"model", "PRIME Z390-A"},
                                                {"revision", "Rev 1.xx"},
                                                {"serial", "190436720000123"},
                                                {"#end", ""},
                                                {"#begin", ""},
                                                {"type", "Memory Module"},
                                                {"designation", "BANK_0"},
                                                {"size", "2048 MBytes (double bank)"},
                                                {"#end", ""}}));
}

// Scans that find their table through the firmware-table interface or WMI, without a driver.
class DmiScanTest : public testing::Test {
protected:
    // Removes any SDK instance an earlier test left behind, so that no driver is set and the scan
    // cannot turn to physical memory. The provider is put in place before a test can start a scan.
    void SetUp() override {
        ORVIKSDK::DeleteInstance();
        platform::wmi::UseProvider(&wmi);
    }
    void TearDown() override {
        // The provider is a member of this fixture, so the pointer handed out in SetUp has to be
        // withdrawn before the fixture is destroyed.
        platform::wmi::UseProvider(nullptr);
        ORVIKSDK::DeleteInstance();
    }
    // The raw SMBIOS tables WMI offers in root\wmi.
    void OfferWmiTable(const std::vector<uint8_t>& table) {
        // The property holds the bare structures. The firmware-table interface delivers the same
        // bytes behind a header, which is why its tests go through RawSmbios.
        wmi.AddInstance(u"root\\wmi", u"MSSmBios_RawSMBiosTables",
                        {platform::wmi::stProperty::Bytes(u"SMBiosData", table)});
    }
    // Null means that no baseboard was decoded, which is different from a board with an empty
    // model. The text belongs to the interface passed in.
    static const char* BoardModel(const CDMIInterface& dmi) {
        auto* board = static_cast<CDMI_Baseboard*>(dmi.FindStructure(DMI_TYPE_BASEBOARD));
        return board != nullptr ? board->model : nullptr;
    }
    static SmbiosTable Board(const char* model) {
        return SmbiosTable().Add(2, Formatted(0x0F).Byte(0x05, 1), {model}).End();
    }

    platform::wmi::TableProvider wmi;
};

TEST_F(DmiScanTest, NoSourceNoTable) {
    // Makes the firmware-table interface deliver nothing while this object is in scope, so the
    // result does not depend on the machine that runs the test. It has to exist before Scan is
    // called.
    RawSmbiosSource none({});
    CDMIInterface dmi;
    EXPECT_EQ(dmi.Scan(), 0);
    EXPECT_EQ(dmi.structures->GetCount(), 0);
}

// The header's length has 32 bits but entry.tableLength keeps 16: 70000 is stored as 4464 and
// 65536 as 0. The board must be found in both cases, so the walk cannot rely on the stored field.
TEST_F(DmiScanTest, FirmwareTableHeaderKeepsItsRevisionAndAllOfItsLength) {
    struct Case {
        const char* name;
        uint32_t padding;
        // Added to the true length in the header. 4096 claims 24096 bytes where 20000 were
        // delivered, and the scan has to keep to the delivered ones. -7 cuts into the board's
        // model text, so the board has no terminated string set and is not decoded.
        int64_t headerLengthChange;
        bool boardFound;
    };
    // The board is the table's last structure; the header's length must reach it.
    const Case cases[] = {
        {"a table of 70000 bytes", 70000, 0, true},
        {"a table of exactly 65536 bytes", 0, 0, true},
        {"a header longer than the bytes delivered", 20000, 4096, true},
        {"a header that stops before the board", 20000, -7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmbiosTable table;
        SmbiosTable board = Board("Far Board");
        // A padding of 0 stands for 65536, the first size that no longer fits in 16 bits.
        size_t fill = c.padding != 0 ? c.padding : 65536;
        // A structure of type 0x80 whose one string fills the table up to the board.
        table.Add(0x80, Formatted(4), {std::string(fill - board.bytes.size() - 4 - 2, 'f')});
        table.Append(board.bytes);
        // Guards the arithmetic of the filler: 4 formatted bytes, the string, its zero and the
        // closing zero, then the board, must add up to exactly the size the case is about.
        ASSERT_EQ(table.bytes.size(), fill);
        auto length = static_cast<uint32_t>(static_cast<int64_t>(table.bytes.size()) + c.headerLengthChange);
        RawSmbiosSource source(table.RawSmbios(length));
        CDMIInterface dmi;
        // The scan succeeds even when the board is cut off, since a table was found and the
        // structure before the board is whole.
        EXPECT_EQ(dmi.Scan(), 1);
        EXPECT_EQ(BoardModel(dmi) != nullptr, c.boardFound);
        EXPECT_EQ(dmi.entry.bcdRevision, 0x28);
        EXPECT_EQ(dmi.entry.tableLength, static_cast<uint16_t>(length));
    }
}

TEST_F(DmiScanTest, FirmwareTableOfNoMoreThanItsHeaderIsNone) {
    // Eight bytes of header with a length of 0 and no structure behind them. WMI offers nothing
    // here either, so the fallback cannot hide the refusal.
    RawSmbiosSource source({0, 2, 8, 0x28, 0, 0, 0, 0});
    CDMIInterface dmi;
    EXPECT_EQ(dmi.Scan(), 0);
}

// The WMI table stays on offer throughout. The first scan has no other source and takes it; the
// second also has a firmware table, which must win.
TEST_F(DmiScanTest, WmiGivesTheTableWhenTheFirmwareTableInterfaceDoesNot) {
    OfferWmiTable(Board("From WMI").bytes);
    {
        // The inner block ends this empty source before the next one is installed.
        RawSmbiosSource none({});
        CDMIInterface dmi;
        EXPECT_EQ(dmi.Scan(), 1);
        EXPECT_STREQ(BoardModel(dmi), "From WMI");
    }
    RawSmbiosSource firmware(Board("From the firmware").RawSmbios());
    CDMIInterface dmi;
    EXPECT_EQ(dmi.Scan(), 1);
    EXPECT_STREQ(BoardModel(dmi), "From the firmware");
}

// Three stages on the way to a table: no such class, a class without an instance, and an instance
// with no bytes. Each scan uses a new interface, so nothing carries over from the one before.
TEST_F(DmiScanTest, WmiWithoutTheTableOrWithAnEmptyOneGivesNone) {
    RawSmbiosSource none({});
    CDMIInterface withoutClass;
    EXPECT_EQ(withoutClass.Scan(), 0);
    wmi.AddClass(u"root\\wmi", u"MSSmBios_RawSMBiosTables");
    CDMIInterface withoutInstance;
    EXPECT_EQ(withoutInstance.Scan(), 0);
    OfferWmiTable({});
    CDMIInterface empty;
    EXPECT_EQ(empty.Scan(), 0);
}

// After a failed scan the SDK must hold neither a pointer nor a list entry for the interface, and
// a later call with a table must still succeed.
TEST_F(DmiScanTest, TheCreatorKeepsTheInterfaceOnlyWithATable) {
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    {
        RawSmbiosSource none({});
        EXPECT_EQ(sdk->CreateDMIInterface(), 0);
        EXPECT_EQ(sdk->dmiInterface, nullptr);
        EXPECT_EQ(sdk->interfaces->GetCount(), 0);
    }
    RawSmbiosSource firmware(Board("Board").RawSmbios());
    EXPECT_EQ(sdk->CreateDMIInterface(), 1);
    ASSERT_NE(sdk->dmiInterface, nullptr);
    // The interface is reachable in two ways, through its own member and by type through the SDK,
    // and both have to lead to the same object.
    EXPECT_EQ(sdk->FindInterface(INTERFACE_TYPE_DMI), sdk->dmiInterface);
    EXPECT_STREQ(BoardModel(*sdk->dmiInterface), "Board");
}

}  // namespace
