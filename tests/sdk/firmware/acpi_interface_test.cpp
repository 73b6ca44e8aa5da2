#include "sdk/firmware/acpi_interface.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/devices/library_loader.h"
#include "platform/hw/sim/acpi_tables.h"
#include "sdk/access/io_space.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/timer.h"
#include "tests/sdk/access/sim_sdk_fixture.h"

// The ACPI scan of a simulated PC: tables through the firmware-table function or, without
// it, through the root pointer in the BIOS area; the namespace through the driver.
namespace {

using platform::hw::sim::AcpiTable;
using platform::hw::sim::AcpiTables;
using platform::hw::sim::Fadt;
using platform::hw::sim::stFadtFields;

constexpr uint16_t PM_TIMER = 0x608;
constexpr uint32_t PM1A_EVENT_BLOCK = 0x600;
constexpr uint32_t FACS = 0x7FFF0000;
constexpr int ANY_BOARD = 0x1234;
constexpr int ALL_OPTIONS = 0x7FFFFFFF;

std::vector<uint8_t> QemuFadt(uint8_t revision = 4, uint32_t length = 276) {
    return Fadt(revision, length, {FACS, PM1A_EVENT_BLOCK, PM_TIMER, 0});
}

// A vendor table with its "ESDT" record at the offset of its body.
std::vector<uint8_t> VendorTable(size_t recordAt, size_t bodySize) {
    std::vector<uint8_t> body(bodySize, 0);
    const char banner[] = "GBT UTBG";
    std::memcpy(body.data(), banner, sizeof banner - 1);
    for (size_t i = 0; i + recordAt < bodySize && i < ACPI_VENDOR_RECORD_SIZE; ++i) {
        body[recordAt + i] = static_cast<uint8_t>(0x40 + i);
    }
    if (recordAt + 4 <= bodySize) {
        std::memcpy(&body[recordAt], "ESDT", 4);
    }
    return AcpiTable("TAMG", 1, body);
}

class ACPIInterfaceTest : public SimSdkTest {
protected:
    void SetUp() override {
        SimSdkTest::SetUp();
        pc.AddPmTimer(PM_TIMER);
        pc.Time().Advance(1000000);
        pc.Memory().AddImage(FACS, std::vector<uint8_t>(64, 0));
    }
    void TearDown() override {
        platform::ShowAllLibraryFunctions();
        SimSdkTest::TearDown();
    }
    void SetFirmwareTable(const char (&signature)[5], std::vector<uint8_t> table) {
        pc.Firmware().Set(platform::FIRMWARE_PROVIDER_ACPI, platform::AcpiTableId(signature),
                          std::move(table));
    }
    static std::vector<uint8_t> Bytes(const uint8_t* copy, size_t size) {
        return copy != nullptr ? std::vector<uint8_t>(copy, copy + size) : std::vector<uint8_t>{};
    }
};

TEST_F(ACPIInterfaceTest, FirmwareTablesGiveTheTimerTheLockFieldsTheRootCopyAndTheVendorRecord) {
    AcpiTables tables;
    tables.Add(QemuFadt()).Add(VendorTable(100, 200));
    tables.Install(pc);
    CACPIInterface acpi(ANY_BOARD, 0, ALL_OPTIONS);
    ASSERT_EQ(acpi.Init(), 1);

    ASSERT_NE(acpi.timer, nullptr);
    EXPECT_EQ(sdk->GetACPITimer(), acpi.timer);
    EXPECT_EQ(acpi.timer->ioSpace->GetBaseLow(), PM_TIMER);
    EXPECT_EQ(acpi.facsAddress, FACS);
    EXPECT_EQ(acpi.pm1aEventBlock, PM1A_EVENT_BLOCK);
    std::vector<uint8_t> root = tables.RootTable();
    root.resize(ACPI_RSDT_COPY_SIZE, 0);
    EXPECT_EQ(Bytes(acpi.rsdt, ACPI_RSDT_COPY_SIZE), root);
    const std::vector<uint8_t> vendor = VendorTable(100, 200);
    EXPECT_EQ(Bytes(acpi.vendorRecord, ACPI_VENDOR_RECORD_SIZE),
              std::vector<uint8_t>(vendor.begin() + 136, vendor.begin() + 136 + ACPI_VENDOR_RECORD_SIZE));
    EXPECT_EQ(acpi.rsdp, nullptr);
}

// Whether the fixed table's step runs, and what it keeps, by revision, length, options and
// board.
TEST_F(ACPIInterfaceTest, FixedTableStepFollowsRevisionLengthOptionsAndBoard) {
    struct stCase {
        const char* why;
        uint8_t revision;
        uint32_t length;
        int options;
        int boardKey;
        bool timer;
        bool lockFields;
    };
    const stCase cases[] = {
        {"revision 4 shorter than 300 bytes", 4, 276, ALL_OPTIONS, ANY_BOARD, true, true},
        {"revision 2 of 300 bytes", 2, 300, ALL_OPTIONS, ANY_BOARD, true, true},
        {"revision 3 of 300 bytes is not read", 3, 300, ALL_OPTIONS, ANY_BOARD, false, false},
        {"options without the timer bit", 4, 276, ALL_OPTIONS & ~ACPI_OPTION_TIMER, ANY_BOARD, false, true},
        {"board without timer", 4, 276, ALL_OPTIONS, static_cast<int>(0x8014E67A), false, true},
        {"board without timer", 4, 276, ALL_OPTIONS, static_cast<int>(0xA758B28A), false, true},
        {"board without timer", 4, 276, ALL_OPTIONS, 0x028BA654, false, true},
        {"board whose tables are not read", 4, 276, ALL_OPTIONS, 0x5685A0, false, false},
        {"board whose tables are not read", 4, 276, ALL_OPTIONS, 0x35580, false, false},
    };
    for (const stCase& test : cases) {
        SCOPED_TRACE(test.why);
        SetFirmwareTable("FACP", QemuFadt(test.revision, test.length));
        CACPIInterface acpi(test.boardKey, 0, test.options);
        ASSERT_EQ(acpi.Init(), 1);
        EXPECT_EQ(acpi.timer != nullptr, test.timer);
        EXPECT_EQ(acpi.facsAddress, test.lockFields ? FACS : ACPI_ADDRESS_UNKNOWN);
        EXPECT_EQ(acpi.pm1aEventBlock, test.lockFields ? PM1A_EVENT_BLOCK : ACPI_PORT_UNKNOWN);
        EXPECT_EQ(acpi.AcquireGlobalLock(10), test.lockFields ? 1 : 0);
        acpi.ReleaseGlobalLock();
    }
}

// Fields are read only inside the table: its own length, cut to the bytes delivered.
TEST_F(ACPIInterfaceTest, FieldsAndRecordsOutsideTheDeliveredTableAreNotTaken) {
    std::vector<uint8_t> shortFadt = QemuFadt();
    shortFadt.resize(60);
    SetFirmwareTable("FACP", shortFadt);
    SetFirmwareTable("TAMG", VendorTable(200 - ACPI_VENDOR_RECORD_SIZE + 1, 200));
    CACPIInterface cut(ANY_BOARD, 0, ALL_OPTIONS);
    cut.Init();
    EXPECT_EQ(cut.timer, nullptr);
    EXPECT_EQ(cut.facsAddress, FACS);
    EXPECT_EQ(cut.pm1aEventBlock, PM1A_EVENT_BLOCK);
    EXPECT_EQ(cut.vendorRecord, nullptr);

    SetFirmwareTable("TAMG", VendorTable(10, ACPI_TABLE_BUFFER_SIZE));
    SetFirmwareTable("RSDT", std::vector<uint8_t>(ACPI_TABLE_BUFFER_SIZE + 1, 'R'));
    CACPIInterface large(ANY_BOARD, 0, ALL_OPTIONS);
    large.Init();
    EXPECT_EQ(large.vendorRecord, nullptr);
    EXPECT_EQ(large.rsdt, nullptr);
}

TEST_F(ACPIInterfaceTest, TimerIsKeptOnlyWhereAPortCounts) {
    SetFirmwareTable("FACP", Fadt(4, 276, {FACS, PM1A_EVENT_BLOCK, 0x408, 0}));
    CACPIInterface acpi(ANY_BOARD, 0, ALL_OPTIONS);
    acpi.Init();
    EXPECT_EQ(acpi.timer, nullptr);
    EXPECT_EQ(sdk->GetACPITimer(), nullptr);
}

// An address of 0 is none: the 64-bit field stands in for it, else the lock is not offered.
TEST_F(ACPIInterfaceTest, ControlStructureComesFromTheWideFieldWhenTheNarrowOneIsZero) {
    SetFirmwareTable("FACP", Fadt(6, 276, {0, PM1A_EVENT_BLOCK, PM_TIMER, FACS}));
    CACPIInterface wide(ANY_BOARD, 0, ALL_OPTIONS);
    wide.Init();
    EXPECT_EQ(wide.facsAddress, FACS);
    EXPECT_EQ(wide.AcquireGlobalLock(10), 1);
    wide.ReleaseGlobalLock();

    SetFirmwareTable("FACP", Fadt(6, 276, {0, PM1A_EVENT_BLOCK, PM_TIMER, 0}));
    CACPIInterface none(ANY_BOARD, 0, ALL_OPTIONS);
    none.Init();
    EXPECT_EQ(none.facsAddress, ACPI_ADDRESS_UNKNOWN);
    EXPECT_EQ(none.AcquireGlobalLock(10), 0);
}

TEST_F(ACPIInterfaceTest, GlobalLockIsTheControlStructuresLockDword) {
    SetFirmwareTable("FACP", QemuFadt());
    CACPIInterface acpi(ANY_BOARD, 0, ALL_OPTIONS);
    acpi.Init();
    uint64_t lock = 0;
    ASSERT_EQ(acpi.AcquireGlobalLock(10), 1);
    ASSERT_TRUE(pc.ReadPhysicalRegister(FACS + 0x10, 4, &lock));
    EXPECT_EQ(lock & 2, 2u);
    EXPECT_EQ(acpi.AcquireGlobalLock(10), 0);
    acpi.ReleaseGlobalLock();
    ASSERT_TRUE(pc.ReadPhysicalRegister(FACS + 0x10, 4, &lock));
    EXPECT_EQ(lock, 0u);
}

class ACPIMemoryScanTest : public ACPIInterfaceTest {
protected:
    void SetUp() override {
        ACPIInterfaceTest::SetUp();
        platform::HideLibraryFunction("GetSystemFirmwareTable", true);
    }
};

TEST_F(ACPIMemoryScanTest, RootPointerLeadsToTheTablesWhenTheFunctionIsMissing) {
    AcpiTables tables;
    tables.Add(AcpiTable("APIC", 3, std::vector<uint8_t>(40, 1))).Add(QemuFadt()).Add(VendorTable(20, 100));
    tables.Install(pc);
    std::vector<uint8_t> decoy = tables.RootPointer();
    decoy[8] ^= 1;
    pc.Memory().AddImage(0xE0000, decoy);
    CACPIInterface acpi(ANY_BOARD, 0, ALL_OPTIONS);
    EXPECT_EQ(acpi.ReadTablesFromFirmware(), 0);
    ASSERT_EQ(acpi.ReadTablesFromMemory(), 1);
    EXPECT_EQ(Bytes(acpi.rsdp, ACPI_RSDP_COPY_SIZE), tables.RootPointer());
    EXPECT_NE(acpi.timer, nullptr);
    EXPECT_EQ(acpi.facsAddress, FACS);
    EXPECT_NE(acpi.vendorRecord, nullptr);
}

TEST_F(ACPIMemoryScanTest, RootTablesThatAreEmptyWrongOrMissingEndTheScan) {
    struct stCase {
        const char* why;
        std::vector<uint8_t> root;
        int result;
    };
    AcpiTables none;
    std::vector<uint8_t> empty = none.RootTable();
    std::vector<uint8_t> wrong = empty;
    std::memcpy(wrong.data(), "XSDT", 4);
    const stCase cases[] = {
        {"a root table of 36 bytes lists nothing", empty, 1},
        {"a root table of another signature", wrong, 0},
    };
    for (const stCase& test : cases) {
        SCOPED_TRACE(test.why);
        pc.Memory().AddImage(AcpiTables::ROOT_POINTER_ADDRESS, none.RootPointer());
        pc.Memory().AddImage(none.AddressOf(0), test.root);
        CACPIInterface acpi(ANY_BOARD, 0, ALL_OPTIONS);
        EXPECT_EQ(acpi.ReadTablesFromMemory(), test.result);
        EXPECT_EQ(acpi.timer, nullptr);
    }
}

TEST_F(ACPIMemoryScanTest, TablesLongerThanTheBufferAreSkipped) {
    std::vector<uint8_t> huge = QemuFadt();
    huge.resize(ACPI_TABLE_BUFFER_SIZE + 4);
    const uint32_t length = static_cast<uint32_t>(huge.size());
    std::memcpy(&huge[4], &length, 4);
    AcpiTables tables;
    tables.Add(huge);
    tables.Install(pc);
    CACPIInterface acpi(ANY_BOARD, 0, ALL_OPTIONS);
    EXPECT_EQ(acpi.ReadTablesFromMemory(), 1);
    EXPECT_EQ(acpi.facsAddress, ACPI_ADDRESS_UNKNOWN);
}

TEST_F(ACPIMemoryScanTest, NoRootPointerOrNoDriverReadsNothing) {
    CACPIInterface acpi(ANY_BOARD, 0, ALL_OPTIONS);
    EXPECT_EQ(acpi.ReadTablesFromMemory(), 0);
    EXPECT_EQ(acpi.Init(), 1);
    EXPECT_EQ(acpi.rsdt, nullptr);
    sdk->SetDriver(nullptr);
    AcpiTables tables;
    tables.Add(QemuFadt());
    tables.Install(pc);
    EXPECT_EQ(acpi.ReadTablesFromMemory(), 0);
    EXPECT_EQ(acpi.AcquireGlobalLock(10), 0);
}

class ACPINamespaceTest : public ACPIInterfaceTest {
protected:
    ~ACPINamespaceTest() override { tracked.DeleteAll(); }

    CACPITreeNode* Root() {
        CACPITreeNode* root = acpi.GetRootNode();
        CACPIInterface::TrackNode(root, &tracked);
        return root;
    }
    static std::string Name(const CACPITreeNode* node) {
        char text[5] = {};
        if (node != nullptr) {
            CACPIInterface::NameToString(node->name, text);
        }
        return text;
    }

    CACPIInterface acpi{ANY_BOARD, 0, ALL_OPTIONS};
    CTList<CACPITreeNode> tracked;
};

TEST_F(ACPINamespaceTest, NamesReadLowByteFirst) {
    char text[5];
    CACPIInterface::NameToString(0x5F424253, text);
    EXPECT_STREQ(text, "SBB_");
}

TEST_F(ACPINamespaceTest, FindChildMatchesByNameAndCollectsEveryChildWithoutOne) {
    pc.Namespace().AddNode("\\_TZ_.TZ01._TMP").AddNode("\\_TZ_.TZ02._TMP").AddNode("\\_TZ_.FAN0");
    CACPITreeNode* zones = acpi.FindChild(Root(), "_TZ_", &tracked);
    ASSERT_NE(zones, nullptr);
    CTList<CACPITreeNode> children;
    EXPECT_EQ(acpi.FindChild(zones, nullptr, &children), nullptr);
    std::vector<std::string> names;
    CTListIterator<CACPITreeNode> each(&children);
    for (CACPITreeNode* child = each.GetFirst(); child != nullptr; child = each.GetNext()) {
        names.push_back(Name(child));
    }
    children.DeleteAll();
    EXPECT_EQ(names, (std::vector<std::string>{"TZ01", "TZ02", "FAN0"}));

    CACPITreeNode* zone = acpi.FindChild(zones, "TZ01", &tracked);
    CTList<CACPITreeNode> walked;
    EXPECT_EQ(Name(acpi.FindChild(zone, "_TMP", &walked)), "_TMP");
    EXPECT_EQ(acpi.FindChild(zone, "_CRT", &walked), nullptr);
    EXPECT_EQ(walked.GetCount(), 2) << "a single child is the last: no sibling is asked for";
    walked.DeleteAll();
}

TEST_F(ACPINamespaceTest, FindChildStopsAfterTwoHundredSiblingsAndWhenTheListComesRound) {
    for (int i = 0; i < 205; ++i) {
        char path[32];
        std::snprintf(path, sizeof path, "\\WIDE.N%03d", i);
        pc.Namespace().AddNode(path);
    }
    CACPITreeNode* wide = acpi.FindChild(Root(), "WIDE", &tracked);
    EXPECT_EQ(Name(acpi.FindChild(wide, "N200", &tracked)), "N200");
    EXPECT_EQ(acpi.FindChild(wide, "N201", &tracked), nullptr);

    pc.Namespace().AddNode("\\RING.A").AddNode("\\RING.B").LinkChildrenInRing("\\RING");
    CACPITreeNode* ring = acpi.FindChild(Root(), "RING", &tracked);
    EXPECT_EQ(acpi.FindChild(ring, "NONE", &tracked), nullptr);
    EXPECT_EQ(acpi.FindNode(ring, "NONE", &tracked), nullptr);
}

TEST_F(ACPINamespaceTest, FindNodeSearchesDepthFirstAndEndsBelowTheDepthLimit) {
    pc.Namespace().AddNode("\\_SB_.PCI0.LPCB.EC0_.CUTP").AddNode("\\_SB_.PCI0.GFX0").AddNode("\\_TZ_.TZ01");
    CACPITreeNode* ec = acpi.FindNode(Root(), "EC0_", &tracked);
    ASSERT_NE(ec, nullptr);
    EXPECT_EQ(Name(acpi.FindChild(ec, "CUTP", &tracked)), "CUTP");
    EXPECT_EQ(Name(acpi.FindNode(Root(), "TZ01", &tracked)), "TZ01");

    std::string deep = "\\DEEP";
    for (int level = 0; level < 70; ++level) {
        deep += ".L" + std::to_string(level % 10) + "__";
    }
    pc.Namespace().AddNode(deep + ".LAST");
    EXPECT_EQ(acpi.FindNode(Root(), "LAST", &tracked), nullptr);
}

TEST_F(ACPINamespaceTest, ParentRelationGivesTheZoneOfItsMethod) {
    pc.Namespace().AddMethod("\\_TZ_.THRM._TMP", {platform::hw::sim::AcpiInteger(3032)});
    CACPITreeNode* zones = acpi.FindChild(Root(), "_TZ_", &tracked);
    CACPITreeNode* method = acpi.FindChild(acpi.FindChild(zones, "THRM", &tracked), "_TMP", &tracked);
    CACPITreeNode* zone = acpi.GetRelatedNode(method, ACPI_NODE_PARENT);
    EXPECT_EQ(Name(zone), "THRM");
    delete zone;
    CTList<CACPIMethod> results;
    ASSERT_EQ(acpi.EvaluateMethod(method, &results), 1);
    ASSERT_EQ(results.GetCount(), 1);
    EXPECT_EQ(CTListIterator<CACPIMethod>(&results).GetFirst()->value, 3032u);
    results.DeleteAll();
    EXPECT_EQ(acpi.EvaluateMethod(zones, &results), 0);
}

TEST_F(ACPINamespaceTest, ReportDumpsTheTreeIndentedByDepth) {
    pc.Namespace().AddNode("\\_SB_.PCI0").AddNode("\\_TZ_.TZ01._TMP");
    pc.Namespace().AddNode(std::string("\\") + std::string(4, '\0'));
    CReportGenerator_Buffer report;
    acpi.Report(&report);
    EXPECT_EQ(report.text, "ACPI\n" + std::string(73, '-') + "\n\n" +
                               "ACPI Tree\t\t\n_SB_\n  PCI0\n_TZ_\n  TZ01\n    _TMP\n[ ]\n");

    sdk->SetDriver(nullptr);
    CReportGenerator_Buffer without;
    EXPECT_EQ(acpi.DumpTree(nullptr, 0, &without), 0);
    EXPECT_EQ(without.text, "");
    EXPECT_EQ(acpi.GetRootNode(), nullptr);
}

}  // namespace
