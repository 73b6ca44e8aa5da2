#include "sdk/cpu/ia64_cpu_thread.h"

#include <algorithm>
#include <cstring>

#include "sdk/access/km_driver.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/text_utils.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/intel_ia64_cpu_infos.h"
#include "sdk/cpu/pal_procedure.h"

namespace {

// The driver fills at most this many registers; a larger count it reports is cut to them.
constexpr int REGISTER_BUFFER_QWORDS = 16;
constexpr int VENDOR_LENGTH = 12;
constexpr int LABEL_SIZE = 32;

}  // namespace

IA64_CPUThread::~IA64_CPUThread() {
    delete[] cpuidRegisters;
    palProcedures->DeleteAll();
    delete palProcedures;
}

int IA64_CPUThread::Identify() {
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    tscCounter = new CTSCCounter;
    sdk->timers->AddTail(tscCounter);
    CKMDriver* driver = sdk->GetDriver();
    uint64_t buffer[REGISTER_BUFFER_QWORDS] = {};
    int lastIndex = 0;
    if (driver != nullptr && driver->ReadIA64CPUID(buffer, &lastIndex)) {
        lastIndex = std::clamp(lastIndex, 0, REGISTER_BUFFER_QWORDS - 1);
        delete[] cpuidRegisters;
        cpuidRegisters = new uint64_t[lastIndex + 1];
        std::copy(buffer, buffer + lastIndex + 1, cpuidRegisters);
        cpuidRegisterCount = lastIndex;
        maxStandardLeaf = static_cast<uint32_t>(lastIndex);
        std::memcpy(vendor, buffer, VENDOR_LENGTH);
        vendor[VENDOR_LENGTH] = '\0';
    }
    if (std::strcmp(vendor, "GenuineIntel") == 0 || std::strcmp(vendor, "GenuineIotel") == 0) {
        FormatToBuffer(name, CPU_NAME_SIZE, "%s", "Intel Processor");
        InstallVendorInfos(new Intel_IA64_CPU_Infos);
    } else {
        FormatToBuffer(name, CPU_NAME_SIZE, "%s Processor", vendor);
    }
    return 1;
}

const uint64_t* IA64_CPUThread::GetCPUIDRegister(int index) const {
    if (cpuidRegisters == nullptr || index < 0 || index > cpuidRegisterCount) {
        return nullptr;
    }
    return &cpuidRegisters[index];
}

PAL_Procedure* IA64_CPUThread::FindPALProcedure(const uint32_t arguments[8]) {
    CTListIterator<PAL_Procedure> iterator(palProcedures);
    for (PAL_Procedure* each = iterator.GetFirst(); each != nullptr; each = iterator.GetNext()) {
        if (std::equal(arguments, arguments + 8, each->arguments)) {
            return each;
        }
    }
    return nullptr;
}

PAL_Procedure* IA64_CPUThread::CallPALProcedure(const uint32_t arguments[8]) {
    PAL_Procedure* cached = FindPALProcedure(arguments);
    if (cached != nullptr) {
        return cached->Call() ? cached : nullptr;
    }
    auto* fresh = new PAL_Procedure(arguments[0], arguments[1], arguments[2], arguments[3], arguments[4],
                                    arguments[5], arguments[6], arguments[7]);
    if (!fresh->Call()) {
        delete fresh;
        return nullptr;
    }
    palProcedures->AddTail(fresh);
    return fresh;
}

void IA64_CPUThread::ReportCPUIDRegisters(CReportGenerator* report) {
    for (int index = 0; cpuidRegisters != nullptr && index <= cpuidRegisterCount; ++index) {
        char label[LABEL_SIZE];
        FormatToBuffer(label, LABEL_SIZE, "\tFunction 0x%08X", static_cast<unsigned>(index));
        report->WriteLine(label, "\t\t", "0x%08X\t0x%08X", static_cast<uint32_t>(cpuidRegisters[index] >> 32),
                          static_cast<uint32_t>(cpuidRegisters[index]));
    }
}

void IA64_CPUThread::ReportPALProcedures(CReportGenerator* report) {
    CTListIterator<PAL_Procedure> iterator(palProcedures);
    for (PAL_Procedure* each = iterator.GetFirst(); each != nullptr; each = iterator.GetNext()) {
        each->Report(report);
    }
}
