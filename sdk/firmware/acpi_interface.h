#pragma once

#include <cstdint>

#include "sdk/access/acpi_node.h"
#include "sdk/core/interface.h"
#include "sdk/core/list.h"

class CACPITimer;
class CReportGenerator;

enum : int {
    ACPI_OPTION_TIMER = 0x4000,
};

constexpr uint32_t ACPI_RSDP_COPY_SIZE = 20;
constexpr uint32_t ACPI_RSDT_COPY_SIZE = 104;
constexpr uint32_t ACPI_VENDOR_RECORD_SIZE = 48;
constexpr uint32_t ACPI_TABLE_BUFFER_SIZE = 4096;
constexpr uint64_t ACPI_ADDRESS_UNKNOWN = UINT64_MAX;
constexpr uint32_t ACPI_PORT_UNKNOWN = 0xFFFFFFFF;

// The SDK's scanner of the ACPI firmware. At start-up it reads the root and the fixed
// description tables (through the firmware-table function, else from physical memory) for
// the power-management timer, the firmware control structure and PM1a event block that the
// global lock needs, and the vendor record of one vendor table. Afterwards it walks and
// evaluates the namespace through the driver. Every table field is read inside the bytes
// the table really has: its header's length and what its source delivered, whichever ends
// first.
class CACPIInterface : public CInterface {
public:
    CACPIInterface(int boardKey, int boardSum, int options);
    CACPIInterface(const CACPIInterface&) = delete;
    CACPIInterface& operator=(const CACPIInterface&) = delete;
    ~CACPIInterface() override;

    int Init() override;
    void Close() override {}

    // 0 only when the firmware-table function is missing.
    int ReadTablesFromFirmware();
    // Needs the driver; 1 once the root table was read.
    int ReadTablesFromMemory();
    // The parts of one delivered table the scan uses: "FACP" and "TAMG"; others are skipped.
    void ParseTable(const uint8_t* table, uint32_t size);

    // Each call makes a new node, which the caller owns; null without a driver or namespace.
    CACPITreeNode* GetRootNode();
    CACPITreeNode* GetRelatedNode(CACPITreeNode* node, int relation);
    int EvaluateMethod(CACPITreeNode* node, CTList<CACPIMethod>* results);
    // With a name, the first child of that name among the first child and at most 200
    // further siblings; without, every child goes into the list. Every node made on the way
    // is tracked in the list, whose owner deletes them.
    CACPITreeNode* FindChild(CACPITreeNode* parent, const char* name, CTList<CACPITreeNode>* list);
    // Depth first below the parent.
    CACPITreeNode* FindNode(CACPITreeNode* parent, const char* name, CTList<CACPITreeNode>* list);
    static void TrackNode(CACPITreeNode* node, CTList<CACPITreeNode>* list);
    static void NameToString(uint32_t name, char out[5]);

    int AcquireGlobalLock(int timeout);
    void ReleaseGlobalLock();

    void Report(CReportGenerator* report);
    // The namespace below the node (the root when null) as indented lines; 0 without a driver.
    int DumpTree(CACPITreeNode* node, int depth, CReportGenerator* report);

    uint8_t* rsdp = nullptr;
    uint8_t* rsdt = nullptr;
    uint64_t facsAddress = ACPI_ADDRESS_UNKNOWN;
    uint32_t pm1aEventBlock = ACPI_PORT_UNKNOWN;
    CACPITimer* timer = nullptr;  // the SDK root's
    uint32_t rootHandle[2] = {};
    uint8_t* vendorRecord = nullptr;
    int boardKey;
    int boardSum;
    int options;

private:
    void ReadFadt(const uint8_t* table, uint32_t length);
    void FindVendorRecord(const uint8_t* table, uint32_t length);
    void KeepRsdt(const uint8_t* table, uint32_t size);
    // The search budget is shared by the whole walk, so that a namespace whose sibling lists
    // come round or nest without end still ends.
    CACPITreeNode* SearchBelow(CACPITreeNode* parent, const char* name, CTList<CACPITreeNode>* list,
                               int depth, int* budget);
    void DumpChildren(CACPITreeNode* parent, int depth, CReportGenerator* report, CTList<CACPITreeNode>* list,
                      int* budget);
    // The next sibling of current, tracked; null at the end of the parent's children or when
    // the walk came round to the first child.
    CACPITreeNode* NextChild(CACPITreeNode* parent, CACPITreeNode* first, CACPITreeNode* current,
                             CTList<CACPITreeNode>* list);
};
