/*
 * Recognises Xeon Phi and reads a fixed set of registers for the dump. Identify makes two
 * independent tests, the brand string for name and class and the display model for codename,
 * process size and socket, so either half can be filled in without the other.
 */
#include "sdk/cpu/intel/intel_knl_infos.h"

#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/family_provider_tools.h"

namespace {

// In micrometres, so 14 nm is 0.014.
constexpr float PROCESS_14_NM = 0.014f;
constexpr int SOCKET_3647_LGA = 0x1005E;
constexpr int CLASS_XEON_PHI = CPU_CLASS_INTEL_KNL + 0x01;

// Read only so that the register dump shows them.
constexpr int DUMPED_MSRS[] = {0x17,  0xCE,  0x1A0, 0x35,  0x39,  0x194, 0x19A, 0x1A4, 0x1FC, 0x606,
                               0x601, 0x602, 0x610, 0x611, 0x639, 0x641, 0x614, 0x19C, 0x1B1};

}  // namespace

Intel_KNL_Infos::Intel_KNL_Infos() : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_INTEL_KNL) {}

void Intel_KNL_Infos::Initialize(CCPUThread* thread) {
    for (int msr : DUMPED_MSRS) {
        // The returned pointer is unused, so a null result needs no handling here.
        thread->GetMSR(msr);
    }
}

void Intel_KNL_Infos::Identify(CCPUThread* thread) {
    if (BrandHas(thread, "Xeon Phi")) {
        SetThreadText(thread->name, "Intel Xeon Phi");
        thread->classCode = CLASS_XEON_PHI;
    }
    if (thread->displayModel == 87) {
        thread->processSize = PROCESS_14_NM;
        SetThreadText(thread->codename, "Knights Landing");
        thread->packageCode = SOCKET_3647_LGA;
    }
}
