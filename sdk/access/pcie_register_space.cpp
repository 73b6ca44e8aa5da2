#include "sdk/access/pcie_register_space.h"

#include "sdk/access/driver_access.h"
#include "sdk/access/io_request.h"
#include "sdk/access/io_space.h"
#include "sdk/core/report_generator.h"

namespace {

constexpr uint32_t FUNCTION_SPACE_SIZE = 0x1000;
constexpr uint64_t ADDRESS_LIMIT = uint64_t{1} << 32;

uint32_t FunctionOffset(uint32_t bus, uint32_t device, uint32_t function) {
    return (bus & 0xFF) << 20 | (device & 0x1F) << 15 | (function & 7) << 12;
}

int ReadIdDword(uint32_t bus, uint32_t device, uint32_t function, uint32_t* id) {
    *id = 0xFFFFFFFF;
    return WithDriver(
        [&](CKMDriver* driver) { return driver->ReadPCIConfig(bus, device, function, 0, sizeof(*id), id); });
}

}  // namespace

CPCIExpressRegisterSpace::CPCIExpressRegisterSpace(CMemoryIOSpace* ioSpace)
    : CRegisterSpace(ioSpace, REGSPACE_PCIE, 0, 0) {}

bool CPCIExpressRegisterSpace::WindowAddress(uint32_t bus, uint32_t device, uint32_t function,
                                             uint32_t offset, uint32_t* address) {
    if (ioSpace == nullptr || GetBaseHigh() != 0 || offset >= FUNCTION_SPACE_SIZE) {
        return false;
    }
    const uint64_t full = uint64_t{GetBaseLow()} + (FunctionOffset(bus, device, function) | offset);
    if (full + sizeof(uint32_t) > ADDRESS_LIMIT) {
        return false;
    }
    *address = static_cast<uint32_t>(full);
    return true;
}

int CPCIExpressRegisterSpace::ReadConfigDword(uint32_t bus, uint32_t device, uint32_t function,
                                              uint32_t offset, uint32_t* value) {
    *value = 0xFFFFFFFF;
    uint32_t address;
    uint32_t id;
    uint32_t reply;
    if (!WindowAddress(bus, device, function, offset, &address) || !ReadIdDword(bus, device, function, &id) ||
        !WithDriver([&](CKMDriver* driver) { return driver->ReadPCIExpressConfig(address, id, &reply); })) {
        return 0;
    }
    *value = reply >> ((address & 3) * 8);
    return 1;
}

// A failed id read leaves the id all ones, which the driver then finds only at a function
// that is not there.
int CPCIExpressRegisterSpace::WriteConfigDword(uint32_t bus, uint32_t device, uint32_t function,
                                               uint32_t offset, uint32_t value) {
    uint32_t address;
    if (offset % 4 != 0 || !WindowAddress(bus, device, function, offset, &address)) {
        return 0;
    }
    uint32_t id;
    ReadIdDword(bus, device, function, &id);
    return WithDriver([&](CKMDriver* driver) { return driver->WritePCIExpressConfig(address, id, value); });
}

int CPCIExpressRegisterSpace::ProcessRequest(CIORequest* ioRequest) {
    if (ioRequest->type != IOREQ_TYPE_PCI || ioRequest->operation != (IOREQ_BLOCK | IOREQ_READ) ||
        ioRequest->buffer == nullptr || ioSpace == nullptr || ioRequest->data > FUNCTION_SPACE_SIZE) {
        return 0;
    }
    auto* request = static_cast<CPCIRequest*>(ioRequest);
    const uint32_t address = (GetBaseLow() + (request->bus & 0xFF) * 0x100000) |
                             ((request->device & 0x1F) << 3 | (request->function & 7)) << 12;
    return WithDriver([&](CKMDriver* driver) {
        return driver->ReadPhysicalMemory(GetBaseHigh(), address, request->data, request->buffer);
    });
}

void CPCIExpressRegisterSpace::Describe(CReportGenerator* report) {
    report->WriteLine("Register space", "\t\t\t", "PCI Express, base address = 0x%X%X", GetBaseHigh(),
                      GetBaseLow());
}
