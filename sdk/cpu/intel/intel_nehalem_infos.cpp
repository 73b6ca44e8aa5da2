#include "sdk/cpu/intel/intel_nehalem_infos.h"

#include <cstring>

#include "sdk/access/io_space.h"
#include "sdk/access/pcie_register_space.h"
#include "sdk/bus/pci_device.h"
#include "sdk/bus/pci_interface.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/family_provider_tools.h"
#include "sdk/cpu/intel/intel_name_chain.h"
#include "sdk/cpu/intel_cpu_infos.h"
#include "sdk/cpu/msr_register.h"
#include "sdk/cpu/perf_status_fidvid_control.h"

namespace {

constexpr float PROCESS_45_NM = 0.045f;
constexpr float PROCESS_32_NM = 0.032f;
constexpr double EFFECTIVE_CLOCK_TICKS = 15000.0;
constexpr int TIME_STAMP_COUNTER_MSR = 0x10;
constexpr int PLATFORM_INFO_MSR = 0xCE;
constexpr int TURBO_RATIO_LIMIT_MSR = 0x1AD;
constexpr int TURBO_POWER_CURRENT_LIMIT_MSR = 0x1AC;
constexpr int UNCORE_BUS_NUMBER_MSR = 0x300;
constexpr uint32_t CONFIGURATION_WINDOW_MASK = 0xFFF00000;
constexpr uint32_t CONFIGURATION_WINDOW_SIZE = 4096;
constexpr int CORE_THERMAL_STATUS_MSR = 0x19C;
constexpr int DTS_READING_VALID_BIT = 31;
constexpr float TDP_STEP_WATTS = 0.125f;
// What the limit register gives where firmware left it unprogrammed.
constexpr uint32_t UNSET_LIMITS = 0xFFFFFFFF;
constexpr uint32_t UNSET_LIMITS_ALT = 0xFEFEFEFE;
constexpr uint32_t ABSENT_WORD = 0xFFFFFFFF;
constexpr uint32_t QPI_MULTIPLIER_WORD = 0x50;
constexpr float MAX_VCORE = 1.3f;

constexpr int SOCKET_1156_LGA = 0x10027;
constexpr int SOCKET_1366_LGA = 0x10028;
constexpr int SOCKET_989_RPGA = 0x10029;
constexpr int SOCKET_1567_LGA = 0x1002C;

enum : int {
    CLASS_CORE_I7 = CPU_CLASS_INTEL_NEHALEM + 0x01,
    CLASS_CORE_I7_EXTREME = CPU_CLASS_INTEL_NEHALEM + 0x02,
    CLASS_XEON = CPU_CLASS_INTEL_NEHALEM + 0x03,
    CLASS_CORE_I3 = CPU_CLASS_INTEL_NEHALEM + 0x04,
    CLASS_CORE_I5 = CPU_CLASS_INTEL_NEHALEM + 0x05,
    CLASS_PENTIUM = CPU_CLASS_INTEL_NEHALEM + 0x07,
    CLASS_CELERON = CPU_CLASS_INTEL_NEHALEM + 0x08,
};

// Later entries win: a brand string may name both the clock and its rounded form.
const struct {
    const char* mhzText;
    const char* ghzText;
    int mhz;
} BRAND_CLOCKS[] = {
    {"3466MHz", "3.47GHz", 3466}, {"3333MHz", "3.33GHz", 3333}, {"3200MHz", "3.20GHz", 3200},
    {"3066MHz", "3.07GHz", 3066}, {"2933MHz", "2.93GHz", 2933}, {"2800MHz", "2.80GHz", 2800},
    {"2666MHz", "2.67GHz", 2666}, {"2533MHz", "2.53GHz", 2533}, {"2400MHz", "2.40GHz", 2400},
    {"2266MHz", "2.27GHz", 2266},
};

// The uncore functions, in the order they are attached.
constexpr uint16_t UNCORE_DEVICE_IDS[] = {0x2C10, 0x2C1C, 0x2C91, 0x2C9C, 0x2D11,
                                          0x2D51, 0x2D90, 0x2D94, 0x2D9C};
constexpr uint16_t ONE_QPI_LINK_ID = 0x2D90;
constexpr uint16_t TWO_QPI_LINKS_ID = 0x2D94;
constexpr uint16_t QPI_MULTIPLIER_IDS[] = {0x2C11, 0x2C91, 0x2D11, 0x2D51, 0x2D91};

Intel_CPU_Infos* VendorOf(CCPUThread* thread) {
    return static_cast<Intel_CPU_Infos*>(thread->vendorInfos);
}

bool ReadingValid(const MSR_Register* status) {
    return status != nullptr && MSRBits(status->Value(), DTS_READING_VALID_BIT, DTS_READING_VALID_BIT) != 0;
}

void IdentifyBloomfield(IntelNameChain& chain, bool unlocked) {
    if (!chain.Has("Xeon")) {
        chain.AppendFirst({{2666, " 920"},
                           {2800, " 930"},
                           {2933, " 940"},
                           {3066, " 950"},
                           {3200, " 965", nullptr, unlocked},
                           {3200, " 960"},
                           {3333, " 975", nullptr, unlocked},
                           {3333, " 970"}});
        return;
    }
    chain.Name("Intel Xeon", CLASS_XEON);
    chain.AppendFirst({{2666, " W3520"},
                       {2800, " W3530"},
                       {2933, " W3540"},
                       {3066, " W3550"},
                       {3200, " W3565", nullptr, chain.thread->busMultiplier == 18},
                       {3200, " W3570"},
                       {3333, " W3580"}});
}

void IdentifyGainestown(IntelNameChain& chain, int tdp, int l3) {
    chain.Name("Intel Xeon", CLASS_XEON);
    chain.Codename("Gainestown");
    chain.thread->packageCode = SOCKET_1366_LGA;
    chain.AppendFirst({{1866, " E5502"},
                       {2000, " E5503", nullptr, chain.threads == 2},
                       {2000, " E5504"},
                       {2133, " L5506", nullptr, l3 == 4096},
                       {2133, " L5518", nullptr, l3 == 8192},
                       {2266, " E5507", nullptr, tdp == 80 && l3 == 4096},
                       {2266, " E5520", nullptr, tdp == 80 && l3 == 8192},
                       {2266, " L5520", nullptr, tdp == 60},
                       {2400, " E5530", nullptr, tdp == 80},
                       {2400, " L5530", nullptr, tdp == 60},
                       {2533, " E5540"},
                       {2666, " X5550"},
                       {2800, " X5560"},
                       {2933, " X5570"},
                       {3200, " W5580"},
                       {3333, " W5590"}});
}

void IdentifyLynnfield(IntelNameChain& chain, bool unlocked, bool turbo, int tdp) {
    chain.Codename("Lynnfield");
    if (chain.Has("Xeon")) {
        chain.Name("Intel Xeon", CLASS_XEON);
        chain.AppendFirst({{1866, " L3426"},
                           {2400, " X3430"},
                           {2533, " X3440"},
                           {2666, " X3450"},
                           {2800, " X3460"},
                           {2933, " X3470"},
                           {3066, " X3480"}});
    } else if (chain.threads == -1) {
        chain.Name("Intel Core i7", CLASS_CORE_I7);
    } else if (chain.threads == 8 && turbo) {
        chain.Name("Intel Core i7", CLASS_CORE_I7);
        if (unlocked && chain.mhz == 2933) {
            chain.Append(" 875K");
        } else {
            chain.AppendFirst({{2666, " 850", nullptr, tdp == 95},
                               {2800, " 860", nullptr, tdp == 95},
                               {2933, " 870", nullptr, tdp == 95},
                               {3066, " 880", nullptr, tdp == 95},
                               {2533, " 860S", nullptr, tdp == 82}});
        }
    } else if (chain.threads == 4 && turbo) {
        chain.Name("Intel Core i5", CLASS_CORE_I5);
        chain.AppendFirst({{2400, " 730", nullptr, tdp == 95},
                           {2533, " 740", nullptr, tdp == 95},
                           {2666, " 750", nullptr, tdp == 95},
                           {2800, " 760", nullptr, tdp == 95},
                           {2933, " 770", nullptr, tdp == 95},
                           {2400, " 750S", nullptr, tdp == 82}});
    } else {
        chain.Name("Intel Core i3", CLASS_CORE_I3);
    }
}

void IdentifyClarksfield(IntelNameChain& chain, bool unlocked, bool turbo, int l3) {
    chain.Codename("Clarksfield");
    const int l = chain.threads;
    if (l > 3 && turbo && l3 > 4095) {
        chain.Name("Intel Core i7", CLASS_CORE_I7);
        if (unlocked && (chain.mhz == 2000 || chain.mhz == 2133 || chain.mhz == 2266)) {
            chain.thread->classCode = CLASS_CORE_I7_EXTREME;
        }
        chain.AppendFirst({{1600, " 720QM"},
                           {1733, " 740QM", nullptr, l3 == 6144},
                           {1733, " 820QM", nullptr, l3 == 8192},
                           {1866, " 840QM", nullptr, l3 == 8192},
                           {2000, " 920XM", nullptr, unlocked},
                           {2000, " 920QM"},
                           {2133, " 940XM", nullptr, unlocked},
                           {2266, " 940XM", nullptr, unlocked},
                           {2266, " 940QM"}});
    } else if (l == 4 && turbo && l3 == 3072) {
        chain.Name("Intel Core i5", CLASS_CORE_I5);
    } else if (l == 4 && l3 == 3072) {
        chain.Name("Intel Core i3", CLASS_CORE_I3);
    } else if (l == 2 && l3 == 1024) {
        chain.Name("Intel Celeron", CLASS_CELERON);
        chain.AppendFirst({{2000, " T3300"}});
    }
}

void IdentifyClarkdale(IntelNameChain& chain, bool unlocked, bool turbo, int tdp, int l3) {
    chain.Codename("Clarkdale");
    if (chain.threads == 4 && turbo) {
        chain.Name("Intel Core i5", CLASS_CORE_I5);
        if (unlocked && chain.mhz == 3200) {
            chain.Append(" 655K");
        } else {
            chain.AppendFirst({{3200, " 650"},
                               {3333, " 661", nullptr, tdp == 87},
                               {3333, " 660"},
                               {3466, " 670"},
                               {3600, " 680"}});
        }
    } else if (chain.threads == 4) {
        chain.Name("Intel Core i3", CLASS_CORE_I3);
        chain.AppendFirst({{2933, " 530"}, {3066, " 540"}, {3200, " 550"}, {3333, " 560"}});
    } else if (chain.threads == 2 && l3 == 2048) {
        chain.Name("Intel Celeron", CLASS_CELERON);
        chain.AppendFirst({{2266, " G1101"}});
    } else if (chain.threads == 2 && l3 == 3072) {
        chain.Name("Intel Pentium", CLASS_PENTIUM);
        chain.AppendFirst({{2800, " G6950"}});
    }
}

void IdentifyArrandale(IntelNameChain& chain, bool turbo, int tdp, int l3, int turboMHz) {
    chain.Codename("Arrandale");
    const int l = chain.threads;
    if (l == 4 && turbo && l3 == 4096) {
        chain.Name("Intel Core i7", CLASS_CORE_I7);
        chain.AppendFirst({{1066, " 620UM"},
                           {1200, " 640UM"},
                           {1466, " 680UM"},
                           {2000, " 620LM"},
                           {2133, " 640LM"},
                           {2266, " 660LM"},
                           {2666, " 620M"},
                           {2800, " 640M"}});
    } else if (l == 4 && turbo && l3 == 3072) {
        chain.Name("Intel Core i5", CLASS_CORE_I5);
        chain.AppendFirst({{1066, " 520UM"},
                           {1200, " 430UM", nullptr, turboMHz == 1733},
                           {1200, " 540UM", nullptr, turboMHz == 2000},
                           {1333, " 470UM", nullptr, tdp == 18 && turboMHz == 1866},
                           {1333, " 560UM", nullptr, tdp == 18 && turboMHz == 2133},
                           {2266, " 430M", "430"},
                           {2266, " 660LM", "660"},
                           {2400, " 450M", nullptr, turboMHz == 2666},
                           {2400, " 520M", nullptr, turboMHz == 2933},
                           {2533, " 460M", nullptr, turboMHz == 2800},
                           {2533, " 540M", nullptr, turboMHz == 3066},
                           {2666, " 480M", nullptr, turboMHz == 2933},
                           {2666, " 560M", nullptr, turboMHz == 3200},
                           {2666, " 580M", nullptr, turboMHz == 3333}});
    } else if (l == 4 && l3 == 3072) {
        chain.Name("Intel Core i3", CLASS_CORE_I3);
        chain.AppendFirst({{1200, " 330UM"},
                           {1333, " 380UM"},
                           {2133, " 330M"},
                           {2266, " 350M"},
                           {2400, " 370M"},
                           {2533, " 380M"},
                           {2666, " 390M"}});
    } else if (l == 2 && l3 == 3072) {
        chain.Name("Intel Pentium", CLASS_PENTIUM);
        chain.AppendFirst({{1866, " P6000"}, {2000, " P6100"}, {2133, " P6200"}});
    } else if (l == 2 && l3 == 2048) {
        chain.Name("Intel Celeron", CLASS_CELERON);
        chain.AppendFirst({{1866, " P4500"}, {2000, " P4600"}});
    }
}

void IdentifyWestmereEP(IntelNameChain& chain, int qpiLinks) {
    chain.Name("Intel Xeon", CLASS_XEON);
    chain.Codename("Westmere-EP");
    const int l = chain.threads;
    const bool workstation = l == 12 && qpiLinks == 1;
    if ((chain.mhz == 3200 && !chain.Has("X5679") && chain.Has("W3670")) ||
        ((chain.mhz == 3333 || chain.mhz == 3466) && workstation)) {
        chain.Codename("Westmere-WS");
    }
    chain.AppendFirst({{2133, " L5639", nullptr, l == 12},
                       {2133, " L5630", nullptr, l == 8},
                       {2133, " E5606", nullptr, l == 4},
                       {2266, " L5640"},
                       {2400, " E5620", "E5620"},
                       {2400, " E5645"},
                       {2533, " E5630", nullptr, l == 8},
                       {2533, " E5649", nullptr, l == 12},
                       {2666, " E5640", nullptr, l == 8},
                       {2666, " X5650", nullptr, l == 12},
                       {2800, " X5660"},
                       {2933, " X5670"},
                       {3066, " X5675", "X5675"},
                       {3066, " X5667"},
                       {3200, " X5679", "X5679"},
                       {3200, " W3670", "W3670"},
                       {3333, " W3680", nullptr, workstation},
                       {3333, " X5680", nullptr, l == 12},
                       {3466, " X5677", nullptr, l == 8},
                       {3466, " W3690", nullptr, workstation},
                       {3466, " X5690", nullptr, l == 12},
                       {4400, " X5698"}});
}

void IdentifyWestmereEX(IntelNameChain& chain, int l3) {
    chain.Name("Intel Xeon E7", CLASS_XEON);
    chain.Codename("Westmere-EX");
    chain.AppendFirst({{1733, " 2803"},
                       {1866, " 4807"},
                       {2000, " 8850", "8850"},
                       {2000, " 4850", "4850"},
                       {2000, " 4820", "4820"},
                       {2000, " 2820", nullptr, l3 == 18432},
                       {2000, " 2850", nullptr, l3 == 24576},
                       {2133, " 8867L", "8867"},
                       {2133, " 8830", "8830"},
                       {2133, " 4830", "4830"},
                       {2133, " 2830"},
                       {2266, " 8860", "8860"},
                       {2266, " 4860", "4860"},
                       {2266, " 2860"},
                       {2400, " 8870", "8870"},
                       {2400, " 4870", "4870"},
                       {2400, " 2870"},
                       {2500, " 2870"}});
}

}  // namespace

Intel_Nehalem_Infos::Intel_Nehalem_Infos() : Intel_MSR_Infos(CPU_CLASS_INTEL_NEHALEM) {}

void Intel_Nehalem_Infos::Initialize(CCPUThread* thread) {
    ReadTurboState(thread);
    if (VendorOf(thread)->enhancedSpeedStep) {
        fidvidControl = new Nehalem_FIDVID_Control;
        fidvidControl->ReadState();
    }
    ReadPlatform(thread);
    ReadStockClock(thread);
    CacheRegisters(thread, {0x31, 0x35, 0x39, 0xC1, 0xC2, 0xC3, 0xC4, 0x186, 0x187});
    MSR_Register* platformInfo = thread->GetMSR(PLATFORM_INFO_MSR);
    if (platformInfo != nullptr) {
        const uint64_t value = platformInfo->Value();
        if (maxNonTurboRatio == -1 && MSRBits(value, 8, 15) > 0) {
            maxNonTurboRatio = MSRBits(value, 8, 15);
        }
        if (MSRBits(value, 40, 47) > 0) {
            maxEfficiencyRatio = MSRBits(value, 40, 47);
        }
        unlocked = MSRBits(value, 28, 29) != 0 ? 1 : 0;
        MSR_Register* turboLimit =
            thread->displayModel != 46 ? thread->GetMSR(TURBO_RATIO_LIMIT_MSR) : nullptr;
        if (turboLimit != nullptr && MSRBits(turboLimit->Value(), 0, 7) > 0) {
            maxTurboRatio = MSRBits(turboLimit->Value(), 0, 7);
            thread->maxRatio = static_cast<float>(maxTurboRatio);
            const float busClock = thread->SnapBusClock();
            if (busClock > 0.0f) {
                maxTurboFrequency = static_cast<int>(busClock * static_cast<float>(maxTurboRatio));
            }
        }
    }
    if (unlocked) {
        CacheRegisters(thread, {0x194});
    }
    CacheRegisters(thread, {0x19A, 0x1A4});
    ReadPowerLimits(thread);
    CacheRegisters(thread, {0x1FC});
    ReadMaxBusNumber(thread);
    if (ReadingValid(thread->GetMSR(CORE_THERMAL_STATUS_MSR))) {
        CreateCoreTemperatureSensor(thread);
    }
    CacheRegisters(thread, {0x802, 0x803, 0x80D, static_cast<int>(0xC0000103)});
    AttachUncoreDevices(thread);
    ReadBusMultiplier(thread);
}

void Intel_Nehalem_Infos::ReadPlatform(CCPUThread* thread) {
    ReadPlatformIds(thread);
    const int model = thread->displayModel;
    const int pf = thread->platformId;
    if (model == 26) {
        if (pf == 1) {
            thread->packageCode = SOCKET_1366_LGA;
        } else if (pf == 2) {
            thread->packageCode = SOCKET_1567_LGA;
        } else if (pf == 4) {
            thread->packageCode = SOCKET_989_RPGA;
            thread->mobile = 1;
        }
    } else if (model == 30 || model == 37) {
        if (pf == 1 || pf == 7) {
            thread->packageCode = SOCKET_1156_LGA;
        } else if (pf == 4) {
            thread->packageCode = SOCKET_989_RPGA;
            thread->mobile = 1;
        }
    } else if ((model == 46 || model == 47) && pf == 2) {
        thread->packageCode = SOCKET_1567_LGA;
    }
}

void Intel_Nehalem_Infos::ReadStockClock(CCPUThread* thread) {
    thread->ratedBusClock = 133;
    if (thread->specification[0] != '\0') {
        for (const auto& clock : BRAND_CLOCKS) {
            if (std::strstr(thread->specification, clock.mhzText) != nullptr ||
                std::strstr(thread->specification, clock.ghzText) != nullptr) {
                thread->stockClock = clock.mhz;
            }
        }
    }
    if (thread->stockClock == -1) {
        ReadStockClockFromRatio(thread);
    }
}

void Intel_Nehalem_Infos::ReadPowerLimits(CCPUThread* thread) {
    MSR_Register* limits = thread->GetMSR(TURBO_POWER_CURRENT_LIMIT_MSR);
    if (limits == nullptr || limits->low == UNSET_LIMITS || limits->low == UNSET_LIMITS_ALT) {
        return;
    }
    const uint64_t value = limits->Value();
    if (MSRBits(value, 15, 15) == 0 && MSRBits(value, 0, 14) > 0) {
        thread->tdp = static_cast<float>(MSRBits(value, 0, 14)) * TDP_STEP_WATTS;
    }
    if (MSRBits(value, 31, 31) == 0 && MSRBits(value, 19, 30) > 0) {
        tdcLimit = MSRBits(value, 19, 30);
    }
    if (thread->tdp > 0.0f && tdcLimit != -1 && thread->packagePowerSensor == nullptr) {
        thread->packagePowerSensor =
            NewRegisteredSensor<CPowerSensor>(0, SENSOR_ROLE_PACKAGE_POWER, "Package");
    }
}

// The highest bus number the uncore decodes; its functions sit on the buses below it, one
// per socket.
void Intel_Nehalem_Infos::ReadMaxBusNumber(CCPUThread* thread) {
    MSR_Register* busNumber = thread->GetMSR(UNCORE_BUS_NUMBER_MSR);
    if (busNumber == nullptr || (busNumber->low & 1) == 0 ||
        ORVIKSDK::GetInstance()->GetPCIInterface() == nullptr) {
        return;
    }
    switch (MSRBits(busNumber->low, 1, 3)) {
        case 0:
            maxBusNumber = 255;
            break;
        case 6:
            maxBusNumber = 63;
            break;
        case 7:
            maxBusNumber = 127;
            break;
        default:
            break;
    }
    AttachConfigurationWindow(busNumber->low & CONFIGURATION_WINDOW_MASK);
}

// The enhanced configuration window at the register's base, for the whole PCI interface when
// it has none yet. A window that does not answer with the host bridge's own identity (an
// emulator that models the register oddly) would misroute every extended read, so it is left
// out.
void Intel_Nehalem_Infos::AttachConfigurationWindow(uint32_t base) {
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    CPCIInterface* pci = sdk->GetPCIInterface();
    if (base == 0 || pci->GetExtendedConfigSpace() != nullptr) {
        return;
    }
    auto* window = static_cast<CMemoryIOSpace*>(sdk->FindIOSpace(0, base, IOSPACE_MEMORY));
    const bool made = window == nullptr;
    if (made) {
        window = new CMemoryIOSpace(0, base, CONFIGURATION_WINDOW_SIZE);
    }
    auto* extended = new CPCIExpressRegisterSpace(window);
    uint32_t identity = 0;
    uint32_t answered = 0;
    if (!pci->ReadConfigDword(0, 0, 0, 0, &identity) || (identity & 0xFFFF) == 0xFFFF ||
        !extended->ReadConfigDword(0, 0, 0, 0, &answered) || answered != identity) {
        delete extended;
        if (made) {
            delete window;
        }
        return;
    }
    if (made) {
        sdk->ioSpaces->AddTail(window);
    }
    sdk->registerSpaces->AddTail(extended);
    pci->AttachExtendedConfigSpace();
}

void Intel_Nehalem_Infos::AttachUncoreDevices(CCPUThread* thread) {
    CPCIInterface* pci = ORVIKSDK::GetInstance()->GetPCIInterface();
    if (pci == nullptr) {
        return;
    }
    if (attachedDevices == nullptr) {
        attachedDevices = new CTList<CDevice>;
    }
    if (attachedDevices->GetCount() != 0) {
        return;
    }
    int shift = 0;
    while ((1 << shift) < VendorOf(thread)->GetThreadsPerPackage()) {
        ++shift;
    }
    const int socketBus = maxBusNumber - (thread->apicId >> shift);
    for (uint16_t id : UNCORE_DEVICE_IDS) {
        CTList<CDevice> found;
        if (pci->FindDevices(0x8086, id, &found) > 0) {
            if (id == ONE_QPI_LINK_ID) {
                qpiLinks = 1;
            } else if (id == TWO_QPI_LINKS_ID) {
                qpiLinks = 2;
            }
        }
        CTListIterator<CDevice> each(&found);
        for (CDevice* device = each.GetFirst(); device != nullptr; device = each.GetNext()) {
            if (maxBusNumber != -1 && static_cast<CPCIDevice*>(device)->bus == socketBus) {
                attachedDevices->AddTail(device);
            }
        }
    }
}

void Intel_Nehalem_Infos::ReadBusMultiplier(CCPUThread* thread) {
    CPCIInterface* pci = ORVIKSDK::GetInstance()->GetPCIInterface();
    if (pci == nullptr) {
        return;
    }
    CTList<CDevice> found;
    for (uint16_t id : QPI_MULTIPLIER_IDS) {
        if (pci->FindDevices(0x8086, id, &found) > 0) {
            break;
        }
    }
    CTListIterator<CDevice> each(&found);
    for (CDevice* device = each.GetFirst(); device != nullptr; device = each.GetNext()) {
        uint32_t word = 0;
        if (static_cast<CPCIDevice*>(device)->ReadConfigDword(QPI_MULTIPLIER_WORD, &word) &&
            word != ABSENT_WORD && (word & 0x7F) != 0) {
            thread->busMultiplier = static_cast<int>(word & 0x7F);
        }
    }
}

CSensor* Intel_Nehalem_Infos::CreateCoreTemperatureSensor(CCPUThread* thread) {
    auto* sensor = new CTemperatureSensor(0);
    sensor->reference = TjMaxOf(thread);
    thread->coreTemperatureSensor = sensor;
    ORVIKSDK::GetInstance()->sensors->AddTail(sensor);
    return sensor;
}

void Intel_Nehalem_Infos::Identify(CCPUThread* thread) {
    IntelNameChain chain(thread);
    chain.Name("Intel Core", CPU_CLASS_INTEL_NEHALEM);
    const bool turbo = turboSupported != 0;
    const int tdp = static_cast<int>(thread->tdp);
    const int l3 = thread->GetL3CacheSize();
    switch (thread->displayModel) {
        case 26:
            thread->processSize = PROCESS_45_NM;
            chain.Codename("Nehalem");
            if (unlocked) {
                chain.Name("Intel Core i7 Extreme", CLASS_CORE_I7_EXTREME);
            } else {
                chain.Name("Intel Core i7", CLASS_CORE_I7);
            }
            if (chain.platform == 1) {
                chain.Codename("Bloomfield");
                thread->packageCode = SOCKET_1366_LGA;
                IdentifyBloomfield(chain, unlocked != 0);
            } else if (chain.platform == 0) {
                IdentifyGainestown(chain, tdp, l3);
            }
            chain.SteppingOf({{1, "A1"}, {2, "B0"}, {4, "C0/C1"}, {5, "D0"}});
            break;
        case 30:
            thread->processSize = PROCESS_45_NM;
            chain.Name("Intel Core i7", CPU_CLASS_INTEL_NEHALEM);
            if (chain.platform == 1) {
                IdentifyLynnfield(chain, unlocked != 0, turbo, tdp);
            } else if (chain.platform == 4) {
                IdentifyClarksfield(chain, unlocked != 0, turbo, l3);
            }
            chain.SteppingOf({{0, "A0"}, {5, "B1"}});
            break;
        case 31:
            thread->processSize = PROCESS_45_NM;
            chain.Name("Intel Core i7", CPU_CLASS_INTEL_NEHALEM);
            chain.Codename("Havendale");
            thread->packageCode = SOCKET_1156_LGA;
            chain.SteppingOf({{1, "B0"}});
            break;
        case 37:
            thread->processSize = PROCESS_32_NM;
            chain.Name("Intel Core i5", CLASS_CORE_I5);
            if (chain.platform == 1) {
                IdentifyClarkdale(chain, unlocked != 0, turbo, tdp, l3);
            } else if (chain.platform == 4) {
                IdentifyArrandale(chain, turbo, tdp, l3, maxTurboFrequency);
            } else if (chain.platform == 7) {
                chain.Codename("Clarkdale");
                if (chain.threads == 2 && l3 == 3072) {
                    chain.Name("Intel Pentium", CLASS_PENTIUM);
                    chain.AppendFirst({{2800, " G6951", "G6951"}, {2800, " G6950"}});
                }
            }
            chain.SteppingOf({{0, "A0"}, {1, "C0"}, {2, "C2"}, {5, "K0"}});
            break;
        case 44:
            thread->processSize = PROCESS_32_NM;
            thread->packageCode = SOCKET_1366_LGA;
            if (chain.platform == 1) {
                chain.Codename("Gulftown");
                if (unlocked) {
                    chain.Name("Intel Core i7 Extreme", CLASS_CORE_I7_EXTREME);
                    chain.AppendFirst({{3333, " 980X"}, {3466, " 990X"}, {3600, " 995X"}});
                } else {
                    chain.Name("Intel Core i7", CLASS_CORE_I7);
                    chain.AppendFirst({{3200, " 970"}, {3333, " 980"}, {3466, " 990"}, {3600, " 995"}});
                }
            } else if (chain.platform == 0) {
                IdentifyWestmereEP(chain, qpiLinks);
            }
            chain.SteppingOf({{0, "A0"}, {1, "B0"}, {2, "B1"}});
            break;
        case 46:
            thread->processSize = PROCESS_45_NM;
            chain.Name("Intel Core i7", CPU_CLASS_INTEL_NEHALEM);
            chain.Codename("Beckton");
            if (chain.platform == 2) {
                chain.Name("Intel Xeon", CLASS_XEON);
                chain.AppendFirst({{1866, " E7520"}});
            }
            chain.SteppingOf({{0, "A0"}, {1, "A1"}, {2, "A2"}});
            break;
        case 47:
            thread->processSize = PROCESS_32_NM;
            chain.Name("Intel Core i7", CPU_CLASS_INTEL_NEHALEM);
            chain.Codename("Eagleton");
            if (chain.platform == 2) {
                IdentifyWestmereEX(chain, l3);
            }
            chain.SteppingOf({{0, "A0"}, {1, "A1"}, {2, "A2"}});
            break;
        default:
            break;
    }
}

float Intel_Nehalem_Infos::GetMultiplier(CCPUThread* thread) {
    thread->currentRatio = -1.0f;
    if (fidvidControl != nullptr && fidvidControl->ReadState()) {
        thread->currentRatio = fidvidControl->GetCurrentRatio();
    }
    if (maxNonTurboRatio == -1 || static_cast<int>(thread->currentRatio) > maxNonTurboRatio) {
        return 0.0f;
    }
    return thread->currentRatio;
}

float Intel_Nehalem_Infos::UpdateTemperatures(CCPUThread* thread) {
    MSR_Register* status = thread->GetMSR(CORE_THERMAL_STATUS_MSR);
    if (thread->coreTemperatureSensor == nullptr) {
        if (!VendorOf(thread)->digitalThermalSensor || !ReadingValid(status)) {
            return -1.0f;
        }
        thread->tjMax = static_cast<CTemperatureSensor*>(CreateCoreTemperatureSensor(thread))->reference;
    }
    auto* sensor = static_cast<CTemperatureSensor*>(thread->coreTemperatureSensor);
    // A reading without its valid bit is stale.
    if (!ReadingValid(status)) {
        return -1.0f;
    }
    sensor->raw = MSRBits(status->Value(), 16, 22);
    sensor->SetValue(sensor->reference - static_cast<float>(sensor->raw), 1);
    return sensor->value;
}

float Intel_Nehalem_Infos::UpdatePower(CCPUThread* thread) {
    float factor = 1.0f;
    CTListIterator<CSensor> sensors(ORVIKSDK::GetInstance()->sensors);
    for (CSensor* sensor = sensors.GetFirst(); sensor != nullptr; sensor = sensors.GetNext()) {
        if ((sensor->id & SENSOR_CLASS_MASK) == SENSOR_CLASS_VOLTAGE &&
            ((sensor->id >> SENSOR_ROLE_SHIFT) & 0x3F) == SENSOR_ROLE_VCORE) {
            if (sensor->value > 0.0f && sensor->value <= MAX_VCORE) {
                factor = sensor->value;
            }
            break;
        }
    }
    if (maxNonTurboRatio <= 0 || !(thread->currentRatio > 0.0f) || !(thread->tdp > 0.0f) || tdcLimit == -1) {
        return -1.0f;
    }
    const float r = thread->currentRatio / static_cast<float>(maxNonTurboRatio);
    const float p = static_cast<float>(tdcLimit) * factor;
    const float h = thread->tdp < p ? static_cast<float>(tdcLimit) : p;
    const float watts = r * r * r * h + (thread->tdp - h);
    if (thread->packagePowerSensor != nullptr) {
        thread->packagePowerSensor->SetValue(watts, 1);
    }
    return watts;
}

float Intel_Nehalem_Infos::MeasureEffectiveClock(CCPUThread*) {
    return MeasureFixedCounterClockOnAcpiTimer(EFFECTIVE_CLOCK_TICKS);
}

float Intel_Nehalem_Infos::GetBusClock(CCPUThread*) {
    const float clock = MeasureClockOnAcpiTimer(TIME_STAMP_COUNTER_MSR);
    return clock > 0.0f && maxNonTurboRatio > 0 ? clock / static_cast<float>(maxNonTurboRatio) : -1.0f;
}

void Intel_Nehalem_Infos::Report(CReportGenerator* report) {
    ReportTurboMode(report);
    ReportSetFields(report, {{"\tMax turbo frequency", "\t", "%d MHz", maxTurboFrequency},
                             {"\tMax non-turbo ratio", "\t", "%dx", maxNonTurboRatio},
                             {"\tMax turbo ratio", "\t\t", "%dx", maxTurboRatio},
                             {"\tMax efficiency ratio", "\t", "%dx", maxEfficiencyRatio},
                             {"\tTDC Limit", "\t\t", "%d Amps", tdcLimit},
                             {"\tMax bus number", "\t\t", "%d", maxBusNumber},
                             {"\t# of QPI Links", "\t\t", "%d", qpiLinks}});
    CTListIterator<CDevice> each(attachedDevices);
    for (CDevice* device = each.GetFirst(); device != nullptr; device = each.GetNext()) {
        const auto* function = static_cast<CPCIDevice*>(device);
        report->WriteLine("\tAttached device", "\t\t", "PCI device at bus %d, device %d, function %d",
                          function->bus, function->device, function->function);
    }
}
