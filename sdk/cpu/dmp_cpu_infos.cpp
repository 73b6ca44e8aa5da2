#include "sdk/cpu/dmp_cpu_infos.h"

#include <cstring>

#include "sdk/bus/pci_interface.h"
#include "sdk/core/orviksdk.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/cpuid.h"
#include "sdk/cpu/family_provider_tools.h"
#include "sdk/cpu/vendor_provider_tools.h"

namespace {

// The host bridge's part mark: four characters in memory order.
constexpr uint32_t PART_MARK_REGISTER = 0x90;

constexpr int CLASS_VORTEX86_DX3 = CPU_CLASS_DMP + 0x05;
constexpr int SOCKET_720_BGA = 0x1005B;
constexpr int VORTEX86_DX3_CORES = 2;
constexpr int VORTEX86_DX3_BUS_CLOCK = 100;

bool IsDX3(const CCPUThread* thread) {
    return thread->family == 6 && thread->model == 1;
}

// Empty when the SDK has no PCI interface or the register does not read.
void ReadPartMark(char mark[5]) {
    mark[0] = '\0';
    CPCIInterface* pci = ORVIKSDK::GetInstance()->GetPCIInterface();
    uint32_t value = 0xFFFFFFFF;
    if (pci == nullptr || !pci->ReadConfigDword(0, 0, 0, PART_MARK_REGISTER, &value) || value == 0xFFFFFFFF) {
        return;
    }
    std::memcpy(mark, &value, 4);
    mark[4] = '\0';
}

void SetCache(CCPUThread* thread, int level, int type, int size, int ways) {
    CCacheDescriptor* descriptor = FindOrAddCache(thread, level, type);
    descriptor->size = size;
    descriptor->ways = ways;
}

}  // namespace

DMP_CPU_Infos::DMP_CPU_Infos() : CCPUInfos(CPU_INFOS_LEVEL_VENDOR, CPU_CLASS_DMP) {}

void DMP_CPU_Infos::Initialize(CCPUThread* thread) {
    if (thread->maxStandardLeaf >= 1) {
        thread->apicId = static_cast<int>(CPUIDBits(ReadCPUID(1).ebx, 24, 31));
    }
    CopyBrandString(thread, true);
    if (IsDX3(thread)) {
        thread->ratedBusClock = VORTEX86_DX3_BUS_CLOCK;
    }
}

float DMP_CPU_Infos::GetBusClock(CCPUThread* thread) {
    return IsDX3(thread) ? static_cast<float>(VORTEX86_DX3_BUS_CLOCK) : -1.0f;
}

// Runs before Identify, so it reads the part mark itself.
void DMP_CPU_Infos::ReadCacheDescriptors(CCPUThread* thread) {
    char mark[5];
    ReadPartMark(mark);
    if (std::strcmp(mark, "DMP6") == 0) {
        SetCache(thread, 1, CACHE_TYPE_INSTRUCTION, 32, 8);
        SetCache(thread, 1, CACHE_TYPE_DATA, 32, 8);
    } else {
        SetCache(thread, 1, CACHE_TYPE_INSTRUCTION, 16, -1);
        SetCache(thread, 1, CACHE_TYPE_DATA, 16, -1);
    }
    if (std::strcmp(mark, "DMP2") == 0 || std::strcmp(mark, "DMP6") == 0) {
        SetCache(thread, 2, CACHE_TYPE_UNIFIED, 512, 4);
    }
}

void DMP_CPU_Infos::Identify(CCPUThread* thread) {
    if (thread->family == 5) {
        SetThreadText(thread->name, thread->model == 2   ? "DM&P Vortex86 DX"
                                    : thread->model == 8 ? "DM&P Vortex86 MX"
                                                         : "DM&P Vortex86");
    } else if (thread->family == 6) {
        SetThreadText(thread->name, "DM&P Vortex86");
        if (IsDX3(thread)) {
            SetThreadText(thread->name, "DM&P Vortex86 DX3");
            SetThreadText(thread->codename, "A9126");
            thread->processSize = 0.04f;
            thread->classCode = CLASS_VORTEX86_DX3;
            thread->packageCode = SOCKET_720_BGA;
            thread->coresPerPackage = VORTEX86_DX3_CORES;
            thread->threadsPerPackage = VORTEX86_DX3_CORES;
        }
    }
    char mark[5];
    ReadPartMark(mark);
    const struct {
        const char* mark;
        const char* name;
    } parts[] = {{"DMP1", "DM&P Vortex86 SX"}, {"DMP2", "DM&P Vortex86 DX"}, {"DMP3", "DM&P Vortex86 MX"}};
    for (const auto& part : parts) {
        if (std::strcmp(mark, part.mark) == 0) {
            SetThreadText(thread->name, part.name);
        }
    }
}
