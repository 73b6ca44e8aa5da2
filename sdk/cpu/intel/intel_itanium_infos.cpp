/*
 * Names Itanium processors from the family, model and stepping already held by the thread. One
 * provider fills in the first Itanium from constants and an array of steppings; the other looks
 * Itanium 2 up in a table by family and model. Both write name, class and package first, so an
 * unlisted model still gets those, while its codename, process size and stepping text stay as they
 * were.
 */
#include "sdk/cpu/intel/intel_itanium_infos.h"

#include <iterator>

#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/family_provider_tools.h"

namespace {

constexpr int SOCKET_418_PAC = 0x10020;
constexpr int SOCKET_611_FCPGA4 = 0x10021;

// Indexed directly by the stepping number, so the order matters: stepping 6 gives "C0".
constexpr const char* MERCED_STEPPINGS[] = {"A0", "B0", "B1", "B2", "B3", "B4", "C0", "C1", "C2"};

struct stItanium2Stepping {
    int stepping;
    const char* text;
};

struct stItanium2Core {
    int family;
    int model;
    const char* codename;
    float process;
    stItanium2Stepping steppings[2];
};

constexpr stItanium2Core ITANIUM_2_CORES[] = {
    {31, 0, "McKinley", 0.18f, {{7, "B3"}, {-1, nullptr}}},
    {31, 1, "Madison", 0.13f, {{5, "B1"}, {-1, nullptr}}},
    {31, 2, "Madison", 0.13f, {{1, "A1"}, {2, "A2"}}},
    {32, 0, "Montecito", 0.09f, {{5, "C1"}, {7, "C2"}}},
    {32, 1, "Montvale", 0.09f, {{1, "A1"}, {-1, nullptr}}},
};

}  // namespace

Intel_Itanium_Infos::Intel_Itanium_Infos() : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_INTEL_ITANIUM) {}

void Intel_Itanium_Infos::Identify(CCPUThread* thread) {
    SetThreadText(thread->name, "Intel Itanium");
    thread->classCode = CPU_CLASS_INTEL_ITANIUM;
    thread->packageCode = SOCKET_418_PAC;
    if (thread->model != 0) {
        return;
    }
    SetThreadText(thread->codename, "Merced");
    thread->processSize = 0.18f;
    // A negative or too large stepping would index outside the array; such a part keeps its
    // codename but gets no stepping text.
    if (thread->stepping >= 0 && thread->stepping < static_cast<int>(std::size(MERCED_STEPPINGS))) {
        SetThreadText(thread->steppingText, MERCED_STEPPINGS[thread->stepping]);
    }
}

Intel_Itanium_2_Infos::Intel_Itanium_2_Infos()
    : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_INTEL_ITANIUM_2) {}

void Intel_Itanium_2_Infos::Identify(CCPUThread* thread) {
    SetThreadText(thread->name, "Intel Itanium 2");
    thread->classCode = CPU_CLASS_INTEL_ITANIUM_2;
    thread->packageCode = SOCKET_611_FCPGA4;
    if (thread->family == 32) {
        SetThreadText(thread->name, "Intel Dual-Core Itanium 2");
    }
    for (const stItanium2Core& core : ITANIUM_2_CORES) {
        // Family and model pairs are unique in the table, so at most one row applies: family 32,
        // model 0, stepping 7 gives Montecito, 0.09 and "C2".
        if (core.family != thread->family || core.model != thread->model) {
            continue;
        }
        SetThreadText(thread->codename, core.codename);
        thread->processSize = core.process;
        for (const stItanium2Stepping& stepping : core.steppings) {
            // Unused slots hold {-1, nullptr}, and the null text keeps them from matching.
            if (stepping.text != nullptr && stepping.stepping == thread->stepping) {
                SetThreadText(thread->steppingText, stepping.text);
            }
        }
    }
}
