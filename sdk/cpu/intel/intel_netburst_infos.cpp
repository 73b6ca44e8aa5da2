/*
 * Identifies Intel family 15 processors and supplies their clock ratio, bus clock and core
 * temperature. Initialize gathers the facts first: socket bits, brand flags, rated bus clock and
 * stock clock, which it leaves in the thread and in member flags such as xeon, celeron and
 * hyperThreadingFlag. Identify then turns those facts, with cache sizes and core counts, into a
 * name, codename, socket, process size and stepping, handing models 3, 4 and 6 to methods of their
 * own. Model numbers come from tables keyed by stock clock and sometimes bus clock, so an unknown
 * clock gives a name without a number. GetBusClock also depends on Initialize or other code having
 * set the stock ratio.
 */
#include "sdk/cpu/intel/intel_netburst_infos.h"

#include <initializer_list>

#include "sdk/access/km_driver.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/sensor.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/cpuid.h"
#include "sdk/cpu/family_provider_tools.h"
#include "sdk/cpu/intel/intel_core_2_infos.h"
#include "sdk/cpu/intel/intel_name_chain.h"
#include "sdk/cpu/intel_cpu_infos.h"
#include "sdk/cpu/msr_register.h"
#include "sdk/cpu/perf_status_fidvid_control.h"

namespace {

constexpr int TIME_STAMP_COUNTER_MSR = 0x10;
constexpr int PLATFORM_ID_MSR = 0x17;
// Models 0 and 1 give their ratio through this register; from model 2 on, the code takes it from
// 0x2C instead.
constexpr int EBL_CR_POWERON_MSR = 0x2A;
constexpr int EBC_FREQUENCY_ID_MSR = 0x2C;
constexpr int CORE_THERMAL_STATUS_MSR = 0x19C;
// The readout in the thermal status register means something only while this bit is set, so
// Initialize makes no sensor without it.
constexpr int DTS_READING_VALID_BIT = 31;
// The digital readout counts degrees below a maximum, so the sensor needs this reference to arrive
// at an absolute temperature.
constexpr float NETBURST_TJMAX = 100.0f;

// Each code is an offset from the family code that the constructor passes to its base, so the
// values must stay distinct within that family. CLASS_CELERON_D goes to the Celerons of models 3,
// 4 and 6, although their name is still written as "Intel Celeron".
enum : int {
    CLASS_PENTIUM_4 = CPU_CLASS_INTEL_NETBURST + 0x01,
    CLASS_MOBILE_PENTIUM_4 = CPU_CLASS_INTEL_NETBURST + 0x02,
    CLASS_PENTIUM_4_HT = CPU_CLASS_INTEL_NETBURST + 0x03,
    CLASS_PENTIUM_4_EXTREME = CPU_CLASS_INTEL_NETBURST + 0x04,
    CLASS_CELERON = CPU_CLASS_INTEL_NETBURST + 0x05,
    CLASS_CELERON_D = CPU_CLASS_INTEL_NETBURST + 0x06,
    CLASS_XEON = CPU_CLASS_INTEL_NETBURST + 0x07,
    CLASS_PENTIUM_D = CPU_CLASS_INTEL_NETBURST + 0x08,
    CLASS_PENTIUM_EXTREME = CPU_CLASS_INTEL_NETBURST + 0x09,
};

constexpr int SOCKET_423_MPGA = 0x10016;
constexpr int SOCKET_478_MPGA = 0x10017;
constexpr int SOCKET_603_MPGA = 0x1001A;
constexpr int SOCKET_604_MPGA = 0x1001B;
constexpr int SOCKET_775_LGA = 0x1001C;
constexpr int SOCKET_771_LGA = 0x1001D;

// A model number of a stock clock, where bus is 0 or the rated bus clock.
struct stModelNumber {
    int mhz;
    int number;
    int bus = 0;
};

using ModelNumbers = std::initializer_list<stModelNumber>;

// The first matching row wins, and the clock must match exactly. In PRESCOTT_775 a 2800 part gets
// 510 on a bus of 133 and 520 on 200, while on 166 neither row fits and the result is -1. A row
// without a bus matches any bus, so it must come after the rows of the same clock that name one.
int NumberAt(int mhz, int bus, ModelNumbers numbers) {
    for (const stModelNumber& entry : numbers) {
        if (entry.mhz == mhz && (entry.bus == 0 || entry.bus == bus)) {
            return entry.number;
        }
    }
    return -1;
}

// Takes the -1 of NumberAt as it comes: nothing is appended then, and the name stays as it was.
// Callers can therefore pass a lookup straight in.
void AppendNumber(CCPUThread* thread, int number) {
    if (number > 0) {
        AppendFormatToBuffer(thread->name, CPU_NAME_SIZE, " %d", number);
    }
}

// Clocks in these tables are cut off, not rounded, to match the integer cast in ReadClocks: a
// product of 3466.6 is listed as 3466. A row written as 3467 would not be found.
constexpr ModelNumbers MOBILE_PRESCOTT = {{2800, 518}, {3066, 532}, {3200, 538},
                                          {3333, 548}, {3466, 552}, {3600, 558}};
// There is no row for 3066 because clock and bus can't settle its number; IdentifyModel3 and
// IdentifyModel4 handle that clock before they look here.
constexpr ModelNumbers PRESCOTT_775 = {{2666, 505}, {2800, 510, 133}, {2800, 520, 200}, {2933, 515},
                                       {3000, 530}, {3200, 540},      {3400, 550},      {3600, 560},
                                       {3800, 570}, {4000, 580},      {4200, 590}};
constexpr ModelNumbers PRESCOTT_CELERON = {{2266, 315}, {2400, 320}, {2533, 325}, {2666, 330},
                                           {2800, 335}, {2933, 340}, {3066, 345}};

// A leaf-2 byte into the record of that level and type, made for it when there is none and
// dropped again when the byte describes no cache.
CCacheDescriptor* DecodeInto(CCPUThread* thread, uint8_t byte, int level, int type, int threadsSharing) {
    CCacheDescriptor* descriptor = thread->FindCacheDescriptor(level, type);
    const bool made = descriptor == nullptr;
    // The new record joins the list before it is decoded, so the failure path below has to take it
    // out of the list before deleting it, or the list would keep a dangling pointer.
    if (made) {
        descriptor = new CCacheDescriptor;
        descriptor->level = level;
        descriptor->type = type;
        thread->cacheDescriptors->AddTail(descriptor);
    }
    DecodeLeaf2Byte(byte, descriptor);
    // Only a record made in this call is dropped. One that was already there stays in the list
    // even if the byte tells nothing, and still gets its sharing count updated.
    if (made && descriptor->size == -1) {
        thread->cacheDescriptors->Remove(descriptor);
        delete descriptor;
        return nullptr;
    }
    descriptor->threadsSharing = threadsSharing;
    return descriptor;
}

}  // namespace

Intel_Netburst_Infos::Intel_Netburst_Infos() : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_INTEL_NETBURST) {}

void Intel_Netburst_Infos::ReadCacheDescriptors(CCPUThread* thread) {
    if (thread->maxStandardLeaf < 2 || thread->vendorInfos == nullptr) {
        return;
    }
    stCPUIDResult result = ReadCPUID(2);
    // The low byte of EAX says how many times leaf 2 has to be executed for a full answer. A count
    // of 1 skips the loop, 3 runs it twice more, and only the last result is decoded.
    for (uint32_t repeat = result.eax & 0xFF; repeat > 1; --repeat) {
        result = ReadCPUID(2);
    }
    // Threads per core: 2 threads on 1 core give 2, and 4 threads on 2 cores also give 2. Without
    // a known core count the package's thread count is used, which also avoids a division by zero.
    const int sharing = thread->coresPerPackage > 0 ? thread->threadsPerPackage / thread->coresPerPackage
                                                    : thread->threadsPerPackage;
    // Which cache a byte describes is taken from its position in the registers, with the top byte
    // of EAX read as level 1 data, and the three bytes of EDX below as trace cache, level 2 and
    // level 3.
    CCacheDescriptor* data =
        DecodeInto(thread, static_cast<uint8_t>(result.eax >> 24), 1, CACHE_TYPE_DATA, sharing);
    CCacheDescriptor* trace =
        DecodeInto(thread, static_cast<uint8_t>(result.edx >> 8), 1, CACHE_TYPE_TRACE, sharing);
    if (data != nullptr && trace != nullptr) {
        trace->threadsSharing = data->threadsSharing;
    }
    DecodeInto(thread, static_cast<uint8_t>(result.edx >> 16), 2, CACHE_TYPE_UNIFIED, sharing);
    DecodeInto(thread, static_cast<uint8_t>(result.edx), 3, CACHE_TYPE_UNIFIED, sharing);
}

// Has to run before Identify, which reads the platform number and the brand flags. The three
// platform bits give 0 to 7; below model 6 the lowest of them marks a mobile part, so 3 is mobile
// and 2 is not. If the register can't be read, the thread keeps the values it had.
void Intel_Netburst_Infos::ReadPlatform(CCPUThread* thread) {
    MSR_Register* platformId = thread->GetMSR(PLATFORM_ID_MSR);
    if (platformId != nullptr) {
        thread->platformId = MSRBits(platformId->Value(), 50, 52);
        if (thread->displayModel < 6) {
            thread->mobile = thread->platformId & 1;
        }
        if (thread->displayModel > 1 && MSRBits(platformId->Value(), 49, 49) == 0) {
            thread->engineeringSample = 1;
        }
    }
    // Brand numbers 11 and 14 change meaning with the signature. Below 0xF13, which is family 15,
    // model 1, stepping 3, 11 is a multiprocessor Xeon and 14 a Xeon; from there on 11 is a plain
    // Xeon and 14 sets no flag.
    switch (thread->brandId) {
        case 10:
        case 15:
            celeron = 1;
            break;
        case 11:
            xeon = 1;
            multiProcessor = thread->signature < 0xF13 ? 1 : multiProcessor;
            break;
        case 12:
            xeon = 1;
            multiProcessor = 1;
            break;
        case 14:
            xeon = thread->signature < 0xF13 ? 1 : xeon;
            break;
        default:
            break;
    }
}

// The ratio is MSR 0x2C's bits 24-31, the field the multiplier reads too; its low byte is
// reserved. An emulator answers 0 for the register, which a real one never reads (its ratio is
// set), and a failed read all ones: neither is a reading.
void Intel_Netburst_Infos::ReadClocks(CCPUThread* thread) {
    float ratio = -1.0f;
    if (thread->displayModel > 1) {
        MSR_Register* frequency = ReadMeaningfulMSR(thread, EBC_FREQUENCY_ID_MSR);
        if (frequency == nullptr) {
            return;
        }
        // The field has two bits, so the index stays within 0 to 3. Entry 0 is only a placeholder,
        // since code 0 depends on the model: 266 from model 4 on, 100 for models 2 and 3.
        constexpr int BUS_CLOCKS[] = {-1, 133, 200, 166};
        const int code = MSRBits(frequency->Value(), 16, 17);
        thread->ratedBusClock = code != 0 ? BUS_CLOCKS[code] : thread->displayModel >= 4 ? 266 : 100;
        if (MSRBits(frequency->Value(), 24, 31) > 0) {
            thread->stockRatio = static_cast<float>(MSRBits(frequency->Value(), 24, 31));
        }
        // The highest ratio of the frequency control is preferred, because the register's field
        // can hold a lower, current ratio. This is why Initialize creates and reads fidvidControl
        // before it calls ReadClocks.
        ratio = fidvidControl != nullptr && fidvidControl->GetMaxRatio() > 0.0f ? fidvidControl->GetMaxRatio()
                                                                                : thread->stockRatio;
    } else {
        thread->ratedBusClock = 100;
        ratio = GetMultiplier(thread);
    }
    const float busClock = thread->SnapBusClock();
    // With a bus clock of 200 and a ratio of 15 the stock clock is 3000. If either value is
    // unknown, stockClock keeps what it had, and the cast drops the fraction, as the model tables
    // expect.
    if (ratio > 0.0f && busClock > 0.0f) {
        thread->stockClock = static_cast<int>(busClock * ratio);
    }
}

// Overwrites the computed stock clock only when one of these spellings is found; otherwise the
// value from ReadClocks stands. Rounded spellings such as 3.47GHz are brought back to 3466, the
// form the tables use.
void Intel_Netburst_Infos::ReadStockFromBrand(CCPUThread* thread) {
    if (thread->specification[0] == '\0') {
        return;
    }
    if (BrandHas(thread, "3733MHz") || BrandHas(thread, "3.73GHz")) {
        thread->stockClock = 3733;
    } else if (BrandHas(thread, "3466MHz") || BrandHas(thread, "3.46GHz") || BrandHas(thread, "3467MHz") ||
               BrandHas(thread, "3.47GHz")) {
        thread->stockClock = 3466;
    } else if (BrandHas(thread, "3200MHz") || BrandHas(thread, "3.20GHz")) {
        thread->stockClock = 3200;
    }
}

// Returns -1 when the register gives no reading or, from model 2 on, when the ratio field is 0.
// ReadClocks uses it for models 0 and 1, so its result also shapes their stock clock.
float Intel_Netburst_Infos::GetMultiplier(CCPUThread* thread) {
    if (thread->displayModel > 1) {
        MSR_Register* frequency = ReadMeaningfulMSR(thread, EBC_FREQUENCY_ID_MSR);
        const int ratio = frequency != nullptr ? MSRBits(frequency->Value(), 24, 31) : 0;
        return ratio > 0 ? static_cast<float>(ratio) : -1.0f;
    }
    MSR_Register* powerOn = ReadMeaningfulMSR(thread, EBL_CR_POWERON_MSR);
    if (powerOn == nullptr) {
        return -1.0f;
    }
    const int code = MSRBits(powerOn->Value(), 8, 11);
    // The four-bit code wraps around: 8 to 15 stand for themselves, while 0 to 7 continue upwards
    // as 16 to 23. Code 10 gives 10, code 0 gives 16 and code 3 gives 19.
    return static_cast<float>(code == 0 ? 16 : code < 8 ? 16 + code : code);
}

float Intel_Netburst_Infos::UpdateTemperatures(CCPUThread* thread) {
    return ReadCoreTemperature(thread);
}

// Derives the bus clock from the time-stamp counter's rate: a measured 3000 over a stock ratio of
// 15 gives 200. The stock ratio is the divisor, not the current one, so the result is -1 until
// that ratio is set, and likewise without a driver or a measurement.
float Intel_Netburst_Infos::GetBusClock(CCPUThread* thread) {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    if (driver == nullptr) {
        return -1.0f;
    }
    const float clock = driver->MeasureMSRClock(TIME_STAMP_COUNTER_MSR);
    return clock > 0.0f && thread->stockRatio > 0.0f ? clock / thread->stockRatio : -1.0f;
}

// The order matters: the frequency control must exist before ReadClocks asks for its highest
// ratio, and the platform and brand flags must be set before Identify runs. The vendor level has
// to be attached to the thread already, as its feature flags are read without a check.
void Intel_Netburst_Infos::Initialize(CCPUThread* thread) {
    auto* vendor = static_cast<Intel_CPU_Infos*>(thread->vendorInfos);
    if (vendor->enhancedSpeedStep) {
        fidvidControl = new Netburst_FIDVID_Control;
        fidvidControl->ReadState();
    }
    // With no known core count the flag keeps its earlier value instead of dividing by zero. One
    // core with 2 threads sets it to 1; 2 cores with 2 threads set it to 0.
    if (thread->coresPerPackage > 0) {
        hyperThreadingFlag = thread->threadsPerPackage / thread->coresPerPackage > 1 ? 1 : 0;
    }
    ReadPlatform(thread);
    ReadClocks(thread);
    thread->GetMSR(0x1A0);
    if (thread->displayModel > 5) {
        thread->GetMSR(0x1A1);
    }
    // The sensor is made only if the processor reports a digital sensor and the reading is valid
    // right now. The same object is then reachable both from the thread and from the global sensor
    // list, so it can't be deleted through one while the other still uses it.
    MSR_Register* status = thread->GetMSR(CORE_THERMAL_STATUS_MSR);
    if (vendor->digitalThermalSensor && status != nullptr &&
        MSRBits(status->Value(), DTS_READING_VALID_BIT, DTS_READING_VALID_BIT) != 0) {
        auto* sensor = new CTemperatureSensor(0);
        sensor->reference = NETBURST_TJMAX;
        thread->coreTemperatureSensor = sensor;
        ORVIKSDK::GetInstance()->sensors->AddTail(sensor);
    }
}

// Gives a general name from the brand flags first, then lets the model refine it. A model without
// a case below keeps the general name and gets no codename, socket or process size here.
void Intel_Netburst_Infos::Identify(CCPUThread* thread) {
    IntelNameChain chain(thread);
    if (xeon) {
        chain.Name("Intel Xeon", CLASS_XEON);
    } else if (celeron) {
        chain.Name("Intel Celeron", CLASS_CELERON);
    } else {
        chain.Name("Intel Pentium 4", thread->mobile            ? CLASS_MOBILE_PENTIUM_4
                                      : hyperThreadingFlag != 0 ? CLASS_PENTIUM_4_HT
                                                                : CLASS_PENTIUM_4);
    }
    // The data bus of this family transfers four times per clock, so a bus clock of 200 is an
    // effective 800.
    thread->busMultiplier = 4;
    // Masks out the lowest platform bit, which marks mobile parts, so that platform numbers 2 and
    // 3 both lead to the same socket.
    const int q = thread->platformId & 6;
    switch (thread->displayModel) {
        case 0:
        case 1:
            thread->processSize = 0.18f;
            if (xeon) {
                chain.Codename("Foster");
                thread->packageCode = SOCKET_603_MPGA;
            } else {
                chain.Codename("Willamette");
                if (q == 0) {
                    thread->packageCode = SOCKET_423_MPGA;
                } else if (q == 2) {
                    thread->packageCode = SOCKET_478_MPGA;
                }
            }
            if (thread->displayModel == 0) {
                chain.SteppingOf({{2, "A2"}, {7, "B2"}, {10, "C1"}});
            } else {
                chain.SteppingOf({{1, "C0"}, {2, "D0"}, {3, "E0"}});
            }
            break;
        case 2:
            thread->processSize = 0.13f;
            if (xeon) {
                chain.Codename(thread->GetL3CacheSize() > 0 ? "Gallatin" : "Prestonia");
                thread->packageCode = SOCKET_604_MPGA;
            } else {
                // The level 3 size alone separates the two desktop parts of model 2: from 1024 on
                // it is named as the Extreme Edition, below that it is a Northwood.
                if (thread->GetL3CacheSize() < 1024) {
                    chain.Codename("Northwood");
                } else {
                    chain.Name("Intel Pentium 4 Extreme Edition", CLASS_PENTIUM_4_EXTREME);
                    chain.Codename("Gallatin");
                }
                if (q == 2) {
                    thread->packageCode = SOCKET_478_MPGA;
                } else if (q == 4) {
                    thread->packageCode = SOCKET_775_LGA;
                }
            }
            chain.SteppingOf({{2, "A0"}, {4, "B0"}, {5, "M0"}, {6, "C0"}, {7, "C1"}, {9, "D1"}});
            break;
        case 3:
            IdentifyModel3(thread);
            break;
        case 4:
            IdentifyModel4(thread);
            break;
        case 6:
            IdentifyModel6(thread);
            break;
        default:
            break;
    }
}

// The Extreme Edition's clock is its brand string's, the ratio of MSR 0x2C being unlocked.
void Intel_Netburst_Infos::NameDualCore(IntelNameChain& chain, const char* codename) const {
    if (hyperThreadingFlag) {
        chain.Name("Intel Pentium Extreme Edition", CLASS_PENTIUM_EXTREME);
        ReadStockFromBrand(chain.thread);
        chain.mhz = chain.thread->stockClock;
    } else {
        chain.Name("Intel Pentium D", CLASS_PENTIUM_D);
    }
    chain.Codename(codename);
}

void Intel_Netburst_Infos::IdentifyModel3(CCPUThread* thread) {
    IntelNameChain chain(thread);
    thread->processSize = 0.09f;
    const int q = thread->platformId & 6;
    // Platform number 0 is taken as a Xeon whatever the brand number said, and the member flag is
    // updated to agree with the name.
    if (thread->platformId == 0) {
        xeon = 1;
        chain.Name("Intel Xeon", CLASS_XEON);
        chain.Codename("Nocona");
        thread->packageCode = SOCKET_604_MPGA;
    } else {
        chain.Codename("Prescott");
        if (q == 2) {
            thread->packageCode = SOCKET_478_MPGA;
        } else if (q == 4) {
            thread->packageCode = SOCKET_775_LGA;
        }
        const int bus = thread->ratedBusClock;
        if (thread->GetL2CacheSize() <= 256) {
            celeron = 1;
            chain.Name("Intel Celeron", CLASS_CELERON_D);
            AppendNumber(thread, NumberAt(chain.mhz, bus, PRESCOTT_CELERON));
        } else if (thread->mobile) {
            AppendNumber(thread, NumberAt(chain.mhz, bus, MOBILE_PRESCOTT));
        } else if (thread->packageCode == SOCKET_775_LGA) {
            // At 3066 the same clock carries two numbers, told apart by Hyper-Threading: 524 with
            // it, 518 without.
            AppendNumber(thread, chain.mhz == 3066 ? (hyperThreadingFlag ? 524 : 518)
                                                   : NumberAt(chain.mhz, bus, PRESCOTT_775));
        }
    }
    chain.SteppingOf({{3, "C0"}, {4, "D0"}});
}

void Intel_Netburst_Infos::IdentifyModel4(CCPUThread* thread) {
    IntelNameChain chain(thread);
    thread->processSize = 0.09f;
    const int pf = thread->platformId;
    // These platform numbers must be tested before the masked ones: 5 & 6 is 4, so a Xeon with
    // number 5 would otherwise be given socket 775.
    if (pf == 0 || pf == 1 || pf == 5) {
        xeon = 1;
        chain.Name("Intel Xeon", CLASS_XEON);
        thread->packageCode = SOCKET_604_MPGA;
    } else if ((pf & 6) == 2) {
        thread->packageCode = SOCKET_478_MPGA;
    } else if ((pf & 6) == 4) {
        thread->packageCode = SOCKET_775_LGA;
    }
    const int bus = thread->ratedBusClock;
    const int l2 = thread->GetL2CacheSize();
    const bool x86_64 = thread->features[CPU_FEATURE_X86_64] != 0;
    const bool vt = thread->virtualization != 0;
    if (thread->coresPerPackage == 1 && !xeon) {
        chain.Codename("Prescott");
        if (l2 <= 256) {
            celeron = 1;
            chain.Name("Intel Celeron", CLASS_CELERON_D);
            int number = NumberAt(chain.mhz, bus, PRESCOTT_CELERON);
            // The two extra rows cover clocks the shared Celeron table lacks. With 64-bit support
            // the number goes up by one, so 2533 gives 326 instead of 325 and 3200 gives 351,
            // while 355 has no such variant and stays.
            number = number > 0 ? number : NumberAt(chain.mhz, bus, {{3200, 350}, {3333, 355}});
            AppendNumber(thread, number > 0 && number != 355 && x86_64 ? number + 1 : number);
        } else if (bus == 266) {
            chain.Name("Intel Pentium 4 Extreme Edition", CLASS_PENTIUM_4_EXTREME);
        } else if (thread->mobile) {
            AppendNumber(thread, NumberAt(chain.mhz, bus, MOBILE_PRESCOTT));
        } else if (thread->packageCode == SOCKET_775_LGA) {
            if (chain.mhz == 3066) {
                chain.Append(hyperThreadingFlag ? " 524" : x86_64 ? " 519K" : " 519");
            } else if (const int base = NumberAt(chain.mhz, bus, PRESCOTT_775); base > 0) {
                int number = base;
                // A 3600 part starts from 560. With 2048 of level 2 cache it becomes 660, or 662
                // with virtualization, and is recorded as having Hyper-Threading with two threads,
                // whatever was counted before. With less cache, 64-bit support makes it 561. On a
                // bus of 133 with Hyper-Threading the step is two, so 2933 goes from 515 to 517.
                if (l2 == 2048) {
                    number = base + (vt ? 102 : 100);
                    hyperThreadingFlag = 1;
                    thread->threadsPerPackage = 2;
                    thread->classCode = CLASS_PENTIUM_4_HT;
                } else if (x86_64 && bus == 133 && hyperThreadingFlag) {
                    number = base + 2;
                } else if (x86_64) {
                    number = base + 1;
                }
                AppendNumber(thread, number);
            }
        }
    } else if (thread->coresPerPackage == 1) {
        // The tests go from the most to the least specific. A part with level 3 cache is a Potomac
        // even if its level 2 cache also reaches 2048, and the platform number decides only when
        // neither cache does.
        if (thread->GetL3CacheSize() > 0) {
            chain.Codename("Potomac");
        } else if (l2 >= 2048) {
            chain.Codename("Irwindale");
        } else if (pf == 0) {
            chain.Codename("Nocona");
        } else if (pf == 1 || pf == 5) {
            chain.Codename("Cranford");
        }
    } else if (thread->coresPerPackage == 2) {
        if (xeon) {
            chain.Codename("Paxville");
            AppendNumber(
                thread,
                NumberAt(chain.mhz, bus, {{2666, 7020}, {2800, 7030}, {3000, 7040, 166}, {3000, 7041, 200}}));
        } else {
            NameDualCore(chain, "SmithField");
            AppendNumber(thread, NumberAt(chain.mhz, bus,
                                          {{2666, 805},
                                           {2800, 820},
                                           {3000, 830},
                                           {3200, 840},
                                           {3400, 850},
                                           {3600, 860},
                                           {3800, 870},
                                           {4000, 880},
                                           {4200, 890}}));
        }
    }
    chain.SteppingOf(
        {{1, "E0"}, {2, "G0"}, {3, "N0"}, {4, "A0"}, {8, "A0"}, {7, "B0"}, {9, "G1"}, {10, "R0"}});
}

void Intel_Netburst_Infos::IdentifyModel6(CCPUThread* thread) {
    IntelNameChain chain(thread);
    thread->processSize = 0.065f;
    const int pf = thread->platformId;
    if (pf == 0) {
        xeon = 1;
        chain.Name("Intel Xeon DP", CLASS_XEON);
        thread->packageCode = SOCKET_771_LGA;
    } else if (pf == 1 || pf == 5) {
        xeon = 1;
        multiProcessor = 1;
        chain.Name("Intel Xeon MP", CLASS_XEON);
        thread->packageCode = SOCKET_604_MPGA;
    } else if (pf == 2) {
        thread->packageCode = SOCKET_775_LGA;
    }
    const int bus = thread->ratedBusClock;
    const bool vt = thread->virtualization != 0;
    if (!xeon && thread->coresPerPackage == 1) {
        chain.Codename("Cedar Mill");
        // The Celeron limit is 512 here, against 256 in models 3 and 4, so a test shared between
        // the models would misname parts.
        if (thread->GetL2CacheSize() <= 512) {
            celeron = 1;
            chain.Name("Intel Celeron", CLASS_CELERON_D);
            AppendNumber(thread, NumberAt(chain.mhz, bus,
                                          {{3066, 347}, {3200, 352}, {3333, 356}, {3466, 360}, {3600, 365}}));
        } else if (thread->packageCode == SOCKET_775_LGA) {
            AppendNumber(thread, NumberAt(chain.mhz, bus,
                                          {{3000, 631},
                                           {3200, 641},
                                           {3400, 651},
                                           {3600, 661},
                                           {3800, 671},
                                           {4000, 681},
                                           {4200, 691}}));
        }
    } else if (!xeon && thread->coresPerPackage == 2) {
        NameDualCore(chain, "Presler");
        // Up to 3400 virtualization picks the number, so 2800 is 920 with it and 915 without. From
        // 3600 on there is one number for each clock.
        AppendNumber(thread, NumberAt(chain.mhz, bus,
                                      {{2800, vt ? 920 : 915},
                                       {3000, vt ? 930 : 925},
                                       {3200, vt ? 940 : 935},
                                       {3400, vt ? 950 : 945},
                                       {3600, 960},
                                       {3800, 970},
                                       {4000, 980},
                                       {4200, 990}}));
    } else if (xeon && thread->stepping < 6) {
        chain.Codename("Dempsey");
        AppendNumber(thread, NumberAt(chain.mhz, bus,
                                      {{2500, 5020},
                                       {2666, 5030},
                                       {2833, 5040},
                                       {3000, 5050},
                                       {3200, 5060},
                                       {3466, 5070},
                                       {3733, 5080}}));
    } else if (xeon) {
        chain.Codename("Tulsa");
        // These numbers end in a letter, so they are appended as text and not through
        // AppendNumber. The clock 3000 has two rows, and the rated bus clock chooses between them:
        // 166 gives 7120N, 200 gives 7120M.
        chain.AppendFirst({{2500, " 7110N"},
                           {2600, " 7110M"},
                           {3000, " 7120N", nullptr, bus == 166},
                           {3000, " 7120M", nullptr, bus == 200},
                           {3166, " 7130N"},
                           {3200, " 7130M"},
                           {3333, " 7140N"},
                           {3400, " 7140M"}});
    }
    chain.SteppingOf({{2, "B1"}, {4, "C1"}, {5, "D0"}, {6, "A0"}, {8, "B0"}});
}
