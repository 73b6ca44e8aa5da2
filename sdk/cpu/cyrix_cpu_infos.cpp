#include "sdk/cpu/cyrix_cpu_infos.h"

#include "sdk/access/io_request.h"
#include "sdk/access/io_space.h"
#include "sdk/access/register_space.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/cpuid.h"
#include "sdk/cpu/family_provider_tools.h"
#include "sdk/cpu/vendor_provider_tools.h"

namespace {

constexpr uint32_t CONFIG_INDEX_PORT = 0x22;
constexpr uint32_t CONFIG_PORTS = 2;
constexpr uint8_t DIR0 = 0xFE;
constexpr uint8_t DIR1 = 0xFF;
constexpr uint8_t NO_REGISTER = 0xFF;

constexpr int SOCKET_5 = 0x10002;
constexpr int SOCKET_352_BGA = 0x10011;

// The unified level 1 of leaf 2's descriptor 0x80.
constexpr uint32_t UNIFIED_LEVEL1_DESCRIPTOR = 0x80;
constexpr int UNIFIED_LEVEL1_KB = 16;
constexpr int UNIFIED_LEVEL1_WAYS = 4;
constexpr int UNIFIED_LEVEL1_LINE = 16;

void Name(CCPUThread* thread, const char* name) {
    SetThreadText(thread->name, name);
}

void IdentifyByDir(CCPUThread* thread, uint8_t dir0, uint8_t dir1) {
    switch (dir0 & 0xF0) {
        case 0x00:
        case 0x10:
            Name(thread, "Cyrix 486");
            break;
        case 0x20:
            Name(thread, "Cyrix 5x86");
            break;
        case 0x30:
            Name(thread, "Cyrix 6x86");
            break;
        case 0x40:
            Name(thread, "Cyrix MediaGX");
            switch (dir1 & 0xF0) {
                case 0x30:
                case 0x50:
                    Name(thread, "Cyrix Geode GXm");
                    break;
                case 0x60:
                    Name(thread, "Cyrix Geode GXLV");
                    thread->packageCode = SOCKET_352_BGA;
                    break;
                case 0x80:
                    Name(thread, "Cyrix Geode GX1");
                    thread->packageCode = SOCKET_352_BGA;
                    break;
                default:
                    break;
            }
            break;
        case 0x50:
            Name(thread, "Cyrix 6x86MX");
            SetThreadText(thread->codename, "M2");
            thread->packageCode = SOCKET_5;
            break;
        default:
            break;
    }
}

void IdentifyByCpuid(CCPUThread* thread) {
    const auto socket5 = [thread](const char* name, const char* codename) {
        Name(thread, name);
        SetThreadText(thread->codename, codename);
        thread->packageCode = SOCKET_5;
    };
    if (thread->family == 4 && thread->model == 4) {
        Name(thread, "Cyrix Media GX");
    } else if (thread->family == 5 && thread->model == 2) {
        socket5("Cyrix 6x86", "M1");
    } else if (thread->family == 5 && thread->model == 4) {
        socket5("Cyrix GX", "M1");
    } else if (thread->family == 6 && thread->model == 0) {
        socket5("Cyrix 6x86MX", "M2");
    }
}

}  // namespace

Cyrix_CPU_Infos::Cyrix_CPU_Infos() : CCPUInfos(CPU_INFOS_LEVEL_VENDOR, CPU_CLASS_CYRIX) {}

Cyrix_CPU_Infos::~Cyrix_CPU_Infos() {
    delete request;
}

void Cyrix_CPU_Infos::Initialize(CCPUThread* thread) {
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    configSpace = static_cast<CLPCRegisterSpace*>(sdk->FindRegisterSpace(0, CONFIG_INDEX_PORT, REGSPACE_LPC));
    if (configSpace == nullptr) {
        auto* ports = new CPortIOSpace(CONFIG_INDEX_PORT, CONFIG_PORTS);
        sdk->ioSpaces->AddTail(ports);
        configSpace = new CLPCRegisterSpace(ports, 0, 1);
        sdk->registerSpaces->AddTail(configSpace);
    }
    delete request;
    request = new CLPCRequest;
    CopyBrandString(thread, false);
}

bool Cyrix_CPU_Infos::ReadConfigRegister(uint8_t registerIndex, uint8_t* value) {
    *value = NO_REGISTER;
    if (configSpace == nullptr || request == nullptr) {
        return false;
    }
    request->operation = IOREQ_BYTE | IOREQ_READ;
    request->registerIndex = registerIndex;
    if (!configSpace->Execute(request)) {
        return false;
    }
    *value = static_cast<uint8_t>(request->data);
    return true;
}

void Cyrix_CPU_Infos::Identify(CCPUThread* thread) {
    uint8_t dir0 = NO_REGISTER;
    if (ReadConfigRegister(DIR0, &dir0) && dir0 != NO_REGISTER) {
        uint8_t dir1 = NO_REGISTER;
        ReadConfigRegister(DIR1, &dir1);
        IdentifyByDir(thread, dir0, dir1);
    } else {
        IdentifyByCpuid(thread);
    }
}

void Cyrix_CPU_Infos::ReadCacheDescriptors(CCPUThread* thread) {
    if (thread->maxStandardLeaf < 2 || (ReadCPUID(2).edx & 0xFF) != UNIFIED_LEVEL1_DESCRIPTOR ||
        thread->FindCacheDescriptor(1, CACHE_TYPE_UNIFIED) != nullptr) {
        return;
    }
    auto* descriptor = new CCacheDescriptor;
    descriptor->level = 1;
    descriptor->type = CACHE_TYPE_UNIFIED;
    descriptor->size = UNIFIED_LEVEL1_KB;
    descriptor->ways = UNIFIED_LEVEL1_WAYS;
    descriptor->lineSize = UNIFIED_LEVEL1_LINE;
    descriptor->descriptorByte = static_cast<int>(UNIFIED_LEVEL1_DESCRIPTOR);
    thread->cacheDescriptors->AddTail(descriptor);
}

void Cyrix_CPU_Infos::Report(CReportGenerator* report) {
    const struct {
        const char* label;
        uint8_t index;
    } registers[] = {{"\tDIR0", DIR0}, {"\tDIR1", DIR1}};
    for (const auto& each : registers) {
        uint8_t value = NO_REGISTER;
        if (ReadConfigRegister(each.index, &value)) {
            report->WriteLine(each.label, "\t\t", "0x%X", value);
        }
    }
}
