#include "sdk/cpu/intel/intel_p6_infos.h"

#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/family_provider_tools.h"
#include "sdk/cpu/intel/intel_name_chain.h"
#include "sdk/cpu/intel_cpu_infos.h"
#include "sdk/cpu/msr_register.h"

namespace {

constexpr int PLATFORM_ID_MSR = 0x17;
constexpr int EBL_CR_POWERON_MSR = 0x2A;
constexpr int L2_CONTROL_MSR = 0x11E;

enum : int {
    CLASS_PENTIUM_PRO = CPU_CLASS_INTEL_P6 + 0x01,
    CLASS_PENTIUM_II = CPU_CLASS_INTEL_P6 + 0x02,
    CLASS_MOBILE_PENTIUM_II = CPU_CLASS_INTEL_P6 + 0x03,
    CLASS_CELERON = CPU_CLASS_INTEL_P6 + 0x04,
    CLASS_PENTIUM_II_XEON = CPU_CLASS_INTEL_P6 + 0x05,
    CLASS_PENTIUM_III = CPU_CLASS_INTEL_P6 + 0x06,
    CLASS_PENTIUM_III_M = CPU_CLASS_INTEL_P6 + 0x07,
    CLASS_PENTIUM_III_S = CPU_CLASS_INTEL_P6 + 0x08,
    CLASS_CELERON_COPPERMINE = CPU_CLASS_INTEL_P6 + 0x09,
    CLASS_PENTIUM_III_XEON = CPU_CLASS_INTEL_P6 + 0x0A,
};

constexpr int SOCKET_8 = 0x10005;
constexpr int SOCKET_370_PPGA = 0x1000E;
constexpr int SOCKET_370_FC_PGA = 0x1000F;
constexpr int SOCKET_370_FC_PGA2 = 0x10010;
constexpr int SOCKET_NANO_BGA2 = 0x10014;
constexpr int SLOT_1_SECC = 0x20001;
constexpr int SLOT_1_SECC2 = 0x20002;
constexpr int SLOT_1_SEPP = 0x20003;
constexpr int SLOT_2_SECC = 0x20004;
constexpr int MC = 0x20005;
constexpr int MMC = 0x20006;

// The multipliers of MSR 0x2A's ratio code, one table per generation.
constexpr float MULTIPLIER_TABLES[6][16] = {
    {5, 3, 4, 2, 5.5f, 3.5f, 4.5f, 2.5f, 3.5f, 7, 8, 6, 2, 7.5f, 1.5f, 6.5f},
    {5, 3, 4, 5, 5.5f, 3.5f, 4.5f, 5.5f, 6, 7, 8, 6, 6.5f, 7.5f, 1.5f, 6.5f},
    {9, 11, 12, 2, 9.5f, 11.5f, 8.5f, 2.5f, 3.5f, 7, 8, 10, 2, 7.5f, 1.5f, 10.5f},
    {9, 11, 4, 2, 9.5f, 11.5f, 8.5f, 2.5f, 3.5f, 7, 8, 10, 2, 7.5f, 1.5f, 10.5f},
    {12, 3.5f, 3.5f, 4, 5.5f, 3.5f, 11.5f, 3.5f, 16, 7, 8, 6, 4, 7.5f, 3.5f, 6.5f},
    {9, 11, 12, 3.5f, 9.5f, 3.5f, 8.5f, 3.5f, 3.5f, 3.5f, 13, 10, 14, 3.5f, 15, 10.5f},
};

// The table of the model, stepping and extended-ratio bit; -1 for none.
int MultiplierTable(int model, int stepping, int extended) {
    if (model >= 0 && model <= 7) {
        return 0;
    }
    if (model == 8) {
        if (stepping == 0 || stepping == 1) {
            return 1;
        }
        return extended ? 2 : 0;
    }
    if (model == 10) {
        return extended ? 3 : 0;
    }
    if (model == 11 || model == 12) {
        return extended ? 5 : 4;
    }
    return -1;
}

}  // namespace

Intel_P6_Infos::Intel_P6_Infos() : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_INTEL_P6) {}

void Intel_P6_Infos::ReadCacheDescriptors(CCPUThread*) {}

void Intel_P6_Infos::ReadPlatform(CCPUThread* thread) {
    const int model = thread->displayModel;
    if (model < 5 || (model == 5 && thread->stepping <= 1)) {
        return;
    }
    MSR_Register* platformId = thread->GetMSR(PLATFORM_ID_MSR);
    if (platformId == nullptr) {
        return;
    }
    thread->platformId = MSRBits(platformId->Value(), 50, 52);
    thread->mobile = thread->platformId & 1;
    xeon = (thread->platformId >> 1) & 1;
}

void Intel_P6_Infos::ReadClocks(CCPUThread* thread) {
    constexpr int BUS_CLOCKS[] = {66, 133, 100};
    MSR_Register* powerOn = ReadMeaningfulMSR(thread, EBL_CR_POWERON_MSR);
    if (powerOn != nullptr && MSRBits(powerOn->Value(), 18, 19) < 3) {
        thread->ratedBusClock = BUS_CLOCKS[MSRBits(powerOn->Value(), 18, 19)];
        if ((thread->brandId == 2 || thread->brandId == 3) && thread->ratedBusClock == 66) {
            thread->ratedBusClock = 100;
        }
    }
    const float multiplier = GetMultiplier(thread);
    const float busClock = thread->SnapBusClock();
    if (multiplier > 0.0f && busClock > 0.0f) {
        thread->stockClock = static_cast<int>(multiplier * busClock);
    }
}

float Intel_P6_Infos::GetMultiplier(CCPUThread* thread) {
    MSR_Register* powerOn = ReadMeaningfulMSR(thread, EBL_CR_POWERON_MSR);
    if (powerOn == nullptr) {
        return -1.0f;
    }
    const uint64_t value = powerOn->Value();
    const int table = MultiplierTable(thread->displayModel, thread->stepping, MSRBits(value, 27, 27));
    return table < 0 ? -1.0f : MULTIPLIER_TABLES[table][MSRBits(value, 22, 25)];
}

void Intel_P6_Infos::Initialize(CCPUThread* thread) {
    ReadPlatform(thread);
    ReadClocks(thread);
    if (thread->displayModel > 4) {
        thread->GetMSR(L2_CONTROL_MSR);
    }
}

void Intel_P6_Infos::Identify(CCPUThread* thread) {
    IntelNameChain chain(thread);
    const bool platformKnown = thread->platformId != -1;
    const int p = platformKnown ? (thread->platformId >> 2) & 1 : -1;
    const bool mobile = thread->mobile != 0;
    const int l2 = thread->GetL2CacheSize();
    // The package by platform, where the platform id is known: mobile parts on p 0 and 1,
    // desktop parts on p 1, desktop parts on p 0.
    auto packageByPlatform = [&](int mobile0, int mobile1, int desktop1, int desktop0) {
        if (!platformKnown) {
            return;
        }
        if (mobile) {
            thread->packageCode = p == 0 ? mobile0 : mobile1;
        } else {
            thread->packageCode = p == 1 ? desktop1 : desktop0;
        }
    };
    switch (thread->displayModel) {
        case 1:
            chain.Name("Intel Pentium Pro", CLASS_PENTIUM_PRO);
            chain.Codename("P6");
            thread->packageCode = SOCKET_8;
            if (thread->stepping == 1 || thread->stepping == 2) {
                thread->processSize = 0.5f;
            } else if (thread->stepping == 6 || thread->stepping == 7 || thread->stepping == 9) {
                thread->processSize = 0.35f;
            }
            chain.SteppingOf({{1, "B0"}, {2, "C0"}, {6, "sA0"}, {7, "sA1"}, {9, "sB1"}});
            break;
        case 3:
            thread->processSize = 0.35f;
            if (static_cast<Intel_CPU_Infos*>(thread->vendorInfos)->processorType == 1) {
                chain.Name("Intel Pentium II Overdrive", CLASS_PENTIUM_II);
                chain.Codename("Deschutes");
                thread->packageCode = SOCKET_8;
            } else {
                chain.Name("Intel Pentium II", CLASS_PENTIUM_II);
                chain.Codename("Klamath");
                thread->packageCode = SLOT_1_SECC;
            }
            chain.SteppingOf({{2, "tdB0"}, {3, "C0"}, {4, "C1"}});
            break;
        case 5:
            chain.Name("Intel Pentium II", CLASS_PENTIUM_II);
            thread->processSize = 0.25f;
            if (MSR_Register* l2Control = thread->GetMSR(L2_CONTROL_MSR);
                l2Control != nullptr && MSRBits(l2Control->Value(), 23, 23) != 0) {
                chain.Name("Intel Celeron", CLASS_CELERON);
                chain.Codename("Covington");
                thread->packageCode = SLOT_1_SEPP;
            } else if (l2 == 0 || l2 == 256 || l2 == 512) {
                if (mobile) {
                    chain.Name("Intel Mobile Pentium II");
                    chain.Codename("Tonga");
                } else if (xeon) {
                    chain.Name("Intel Pentium II Xeon", CLASS_PENTIUM_II_XEON);
                } else {
                    chain.Codename("Deschutes");
                    thread->packageCode = SLOT_1_SECC;
                }
            } else if (l2 == 1024 || l2 == 2048) {
                chain.Name("Intel Pentium II Xeon", CLASS_PENTIUM_II_XEON);
                chain.Codename("Drake");
            }
            chain.SteppingOf({{0, "dA0"}, {1, "dA1"}, {2, "dB0"}, {3, "dB1"}});
            if (platformKnown) {
                thread->packageCode = mobile ? (xeon ? MMC : MC) : (xeon ? SLOT_2_SECC : SLOT_1_SECC);
            }
            break;
        case 6:
            chain.Name("Intel Pentium II", CLASS_PENTIUM_II);
            thread->processSize = 0.25f;
            if (thread->stepping == 0 || thread->stepping == 5) {
                chain.Name("Intel Celeron", CLASS_CELERON);
                chain.Codename("Mendocino");
                chain.Stepping(thread->stepping == 0 ? "mA0" : "mB0");
            } else if (thread->stepping >= 10 && thread->stepping <= 15) {
                chain.Codename("Dixon");
                if (l2 > 128) {
                    chain.Name("Intel Mobile Pentium II", CLASS_MOBILE_PENTIUM_II);
                    chain.Stepping("dmmA0");
                } else {
                    chain.Name("Intel Mobile Celeron", CLASS_CELERON);
                    chain.Stepping("dpcA0");
                    thread->packageCode = SOCKET_NANO_BGA2;
                }
            }
            packageByPlatform(MC, SOCKET_NANO_BGA2, SOCKET_370_PPGA, xeon ? SLOT_2_SECC : SLOT_1_SEPP);
            break;
        case 7:
            thread->processSize = 0.25f;
            if (l2 > 512 || xeon) {
                chain.Name("Intel Pentium III Xeon", CLASS_PENTIUM_III_XEON);
                chain.Codename("Tanner");
            } else {
                chain.Name("Intel Pentium III", CLASS_PENTIUM_III);
                chain.Codename("Katmai");
            }
            chain.SteppingOf({{2, "kB0"}, {3, "kC0"}});
            if (thread->stepping == 3 && thread->ratedBusClock == 66) {
                thread->ratedBusClock = 100;
            }
            packageByPlatform(MMC, SOCKET_NANO_BGA2, SOCKET_370_PPGA, xeon ? SLOT_2_SECC : SLOT_1_SECC2);
            if (thread->ratedBusClock != 133) {
                thread->ratedBusClock = 100;
            } else if (!xeon) {
                chain.Append(" B");
            }
            break;
        case 8:
            chain.Name("Intel Pentium III", CLASS_PENTIUM_III);
            thread->processSize = 0.18f;
            if (thread->brandId == 1) {
                chain.Name("Intel Celeron", CLASS_CELERON_COPPERMINE);
                chain.Codename("Coppermine");
            } else if (thread->brandId == 2) {
                chain.Name("Intel Pentium III E");
                chain.Codename("Coppermine");
            } else if (thread->brandId == 3) {
                chain.Name("Intel Pentium III Xeon", CLASS_PENTIUM_III_XEON);
                chain.Codename("Cascades");
            }
            chain.SteppingOf({{1, "cA2"}, {3, "cB0"}, {6, "cC0"}, {10, "cD0"}});
            packageByPlatform(MMC, SOCKET_NANO_BGA2, SOCKET_370_FC_PGA, xeon ? SLOT_2_SECC : SLOT_1_SECC2);
            if (thread->ratedBusClock == 133 && !xeon) {
                chain.Append("B");
            }
            break;
        case 10:
            chain.Name("Intel Pentium III Xeon", CLASS_PENTIUM_III_XEON);
            chain.Codename("Cascades");
            thread->processSize = 0.18f;
            thread->packageCode = SLOT_2_SECC;
            chain.SteppingOf({{0, "A0"}, {1, "A1"}, {2, "A2"}});
            break;
        case 11:
            chain.Name("Intel Pentium III", CLASS_PENTIUM_III);
            chain.Codename("Tualatin");
            thread->processSize = 0.13f;
            switch (thread->brandId) {
                case 1:
                case 3:
                    chain.Name("Intel Celeron", CLASS_CELERON_COPPERMINE);
                    break;
                case 2:
                    chain.Name("Intel Pentium III EB");
                    break;
                case 4:
                    chain.Name("Intel Pentium III-S", CLASS_PENTIUM_III_S);
                    break;
                case 6:
                    chain.Name("Intel Pentium III-M", CLASS_PENTIUM_III_M);
                    break;
                case 7:
                    chain.Name("Mobile Celeron", CLASS_CELERON_COPPERMINE);
                    break;
                default:
                    break;
            }
            if (thread->stepping == 0) {
                thread->engineeringSample = 1;
            }
            chain.SteppingOf({{0, "tA0"}, {1, "tA1"}, {4, "tB1"}});
            packageByPlatform(MMC, SOCKET_NANO_BGA2, SOCKET_370_FC_PGA2, xeon ? SLOT_2_SECC : SLOT_1_SECC2);
            break;
        default:
            break;
    }
}
