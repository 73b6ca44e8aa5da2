#include "sdk/access/register_space.h"

#include "platform/kernel/named_mutex.h"
#include "sdk/access/driver_access.h"
#include "sdk/access/io_request.h"
#include "sdk/access/io_space.h"
#include "sdk/core/access_mutex.h"
#include "sdk/core/report_generator.h"

namespace {

constexpr const char* DESCRIBE_LABEL = "Register space";
constexpr const char* DESCRIBE_TABS = "\t\t\t";
constexpr uint8_t VIA_MONITOR_CONTROL = 0x40;
constexpr uint8_t VIA_START_MONITORING = 0x01;

HANDLE FindOrCreateAccessMutex(int id) {
    if (id == 0) {
        return nullptr;
    }
    return ORVIKSDK::GetInstance()->FindOrCreateAccessMutex(id);
}

// The LPC and PMIO spaces decode a request alike: the kind is ignored, a read fills the low
// byte of data only when it succeeded.
template <typename Space>
int ProcessByteRequest(Space* space, CIORequest* request) {
    auto registerIndex = static_cast<uint8_t>(request->registerIndex);
    switch (request->GetDirection()) {
        case IOREQ_READ: {
            uint8_t value = 0xFF;
            if (!space->ReadRegister(registerIndex, &value)) {
                return 0;
            }
            request->data = (request->data & ~0xFFu) | value;
            return 1;
        }
        case IOREQ_WRITE:
            return space->WriteRegister(registerIndex, static_cast<uint8_t>(request->data));
        default:
            return 0;
    }
}

}  // namespace

CRegisterSpace::CRegisterSpace(CIOSpace* ioSpace, int classId, int accessMutexId, DWORD waitTime)
    : classId(classId),
      ioSpace(ioSpace),
      accessMutex(FindOrCreateAccessMutex(accessMutexId)),
      waitTime(waitTime),
      m_refusesAccess(accessMutexId != 0 && accessMutex == nullptr) {}

uint32_t CRegisterSpace::GetBaseHigh() {
    return ioSpace != nullptr ? ioSpace->GetBaseHigh() : REGSPACE_NO_BASE;
}

uint32_t CRegisterSpace::GetBaseLow() {
    return ioSpace != nullptr ? ioSpace->GetBaseLow() : REGSPACE_NO_BASE;
}

uint32_t CRegisterSpace::GetSize() {
    return ioSpace != nullptr ? ioSpace->GetSize() : REGSPACE_NO_BASE;
}

void CRegisterSpace::Describe(CReportGenerator* report) {
    if (GetBaseLow() == REGSPACE_NO_BASE) {
        report->WriteLine(DESCRIBE_LABEL, DESCRIBE_TABS, "class = 0x%X", classId);
    } else {
        report->WriteLine(DESCRIBE_LABEL, DESCRIBE_TABS, "class = 0x%X, base address = 0x%X%X", classId,
                          GetBaseHigh(), GetBaseLow());
    }
}

int CRegisterSpace::Lock() {
    if (m_refusesAccess) {
        return 0;
    }
    if (accessMutex == nullptr) {
        return 1;
    }
    DWORD result = WaitForSingleObject(accessMutex, waitTime);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED ? 1 : 0;
}

void CRegisterSpace::Unlock() {
    if (accessMutex != nullptr) {
        ReleaseMutex(accessMutex);
    }
}

int CRegisterSpace::Execute(CIORequest* request) {
    if (!Lock()) {
        return 0;
    }
    int result = ProcessRequest(request);
    Unlock();
    return result;
}

CLPCRegisterSpace::CLPCRegisterSpace(CPortIOSpace* ioSpace, uint32_t indexOffset, uint32_t dataOffset)
    : CRegisterSpace(ioSpace, REGSPACE_LPC, ACCESS_MUTEX_ISABUS, REGSPACE_MUTEX_WAIT_MS),
      basePort(GetBaseLow()),
      indexOffset(indexOffset),
      dataOffset(dataOffset) {}

int CLPCRegisterSpace::ReadRegister(uint8_t registerIndex, uint8_t* value) {
    return ioSpace != nullptr && WithDriver([&](CKMDriver* driver) {
               return driver->ReadIndexedPort(PortAt(basePort, indexOffset), PortAt(basePort, dataOffset),
                                              registerIndex, value);
           });
}

int CLPCRegisterSpace::WriteRegister(uint8_t registerIndex, uint8_t value) {
    return ioSpace != nullptr && WithDriver([&](CKMDriver* driver) {
               return driver->WriteIndexedPort(PortAt(basePort, indexOffset), PortAt(basePort, dataOffset),
                                               registerIndex, value);
           });
}

int CLPCRegisterSpace::ProcessRequest(CIORequest* request) {
    return ProcessByteRequest(this, request);
}

int CLPCRegisterSpace::ReadByte(uint8_t registerIndex, uint8_t* value) {
    *value = 0xFF;
    CLPCRequest request;
    request.operation = IOREQ_BYTE | IOREQ_READ;
    request.registerIndex = registerIndex;
    if (!Execute(&request)) {
        return 0;
    }
    *value = static_cast<uint8_t>(request.data);
    return 1;
}

int CLPCRegisterSpace::WriteByte(uint8_t registerIndex, uint8_t value) {
    CLPCRequest request;
    request.operation = IOREQ_BYTE | IOREQ_WRITE;
    request.registerIndex = registerIndex;
    request.data = value;
    return Execute(&request);
}

int CLPCRegisterSpace::ReadBasePort(int, uint8_t* value) {
    return ioSpace != nullptr &&
           WithDriver([&](CKMDriver* driver) { return driver->ReadPortByte(PortAt(basePort, 0), value); });
}

int CLPCRegisterSpace::WriteBasePort(int, uint8_t value) {
    return ioSpace != nullptr &&
           WithDriver([&](CKMDriver* driver) { return driver->WritePortByte(PortAt(basePort, 0), value); });
}

void CLPCRegisterSpace::Describe(CReportGenerator* report) {
    report->WriteLine(DESCRIBE_LABEL, DESCRIBE_TABS, "LPC, base address = 0x%X%X", GetBaseHigh(),
                      GetBaseLow());
}

PMIO_RegisterSpace::PMIO_RegisterSpace(CPortIOSpace* ioSpace)
    : CRegisterSpace(ioSpace, REGSPACE_PMIO, 0, 0) {}

int PMIO_RegisterSpace::ReadRegister(uint8_t registerIndex, uint8_t* value) {
    return ioSpace != nullptr ? ioSpace->ReadByte(registerIndex, value) : 0;
}

int PMIO_RegisterSpace::WriteRegister(uint8_t registerIndex, uint8_t value) {
    return ioSpace != nullptr ? ioSpace->WriteByte(registerIndex, value) : 0;
}

int PMIO_RegisterSpace::ProcessRequest(CIORequest* request) {
    return ProcessByteRequest(this, request);
}

void PMIO_RegisterSpace::Describe(CReportGenerator* report) {
    report->WriteLine(DESCRIBE_LABEL, DESCRIBE_TABS, "PMIO, base address = 0x%X%X", GetBaseHigh(),
                      GetBaseLow());
}

Banked_PMIO_RegisterSpace::Banked_PMIO_RegisterSpace(CPortIOSpace* ioSpace, uint8_t bankSelectRegister)
    : CRegisterSpace(ioSpace, REGSPACE_BANKED_PMIO, 0, 0), bankSelectRegister(bankSelectRegister) {}

int Banked_PMIO_RegisterSpace::SelectBank(int bank) {
    if (ioSpace == nullptr) {
        return 0;
    }
    if ((bank & 0xFF) == 0xFF) {
        return 1;
    }
    uint8_t select = 0;
    if (!ioSpace->ReadByte(bankSelectRegister, &select)) {
        return 0;
    }
    auto selected = static_cast<uint8_t>((select & 0xF0) | (bank & 0x0F));
    return ioSpace->WriteByte(bankSelectRegister, selected);
}

int Banked_PMIO_RegisterSpace::ReadRegister(int bank, int registerIndex, uint8_t* value) {
    if (!SelectBank(bank)) {
        return 0;
    }
    return ioSpace->ReadByte(static_cast<uint32_t>(registerIndex & 0xFF), value);
}

int Banked_PMIO_RegisterSpace::WriteRegister(int bank, int registerIndex, uint8_t value) {
    if (!SelectBank(bank)) {
        return 0;
    }
    return ioSpace->WriteByte(static_cast<uint32_t>(registerIndex & 0xFF), value);
}

VIA_686AB_HWM_RegisterSpace::VIA_686AB_HWM_RegisterSpace(CPortIOSpace* ioSpace)
    : CRegisterSpace(ioSpace, REGSPACE_VIA_686AB_HWM, 0, 0) {}

int VIA_686AB_HWM_RegisterSpace::ReadRegister(uint8_t registerIndex, int* value) {
    *value = 0xFF;
    uint8_t control = 0;
    uint8_t byte = 0;
    if (ioSpace == nullptr || !ioSpace->ReadByte(VIA_MONITOR_CONTROL, &control) ||
        !ioSpace->WriteByte(VIA_MONITOR_CONTROL, VIA_START_MONITORING) ||
        !ioSpace->ReadByte(registerIndex, &byte)) {
        return 0;
    }
    *value = byte;
    return 1;
}
