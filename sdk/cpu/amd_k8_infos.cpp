#include "sdk/cpu/amd_k8_infos.h"

#include <span>
#include <string_view>

#include "sdk/bus/pci_device.h"
#include "sdk/bus/pci_interface.h"
#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/cpu/amd_fidvid_control.h"
#include "sdk/cpu/amd_k7_infos.h"
#include "sdk/cpu/amd_northbridge.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/cpuid.h"
#include "sdk/cpu/family_provider_tools.h"
#include "sdk/cpu/msr_register.h"

namespace {

constexpr uint32_t F0_LINK_FREQUENCY = 0x88;
// Thermtrip status: the core select in bit 2, the sensor select in bit 6, the software
// thermal trip in bit 31, the temperature in bits 23:16 (23:14 from revision G on).
constexpr uint32_t F3_THERMTRIP_STATUS = 0xE4;
constexpr uint32_t CORE_SELECT_BIT = 1u << 2;
constexpr uint32_t SENSOR_SELECT_BIT = 1u << 6;
constexpr uint32_t SOFTWARE_TRIP_BIT = 1u << 31;
constexpr float THERMAL_REFERENCE = -49.0f;
// Desktop revision G parts read this much low.
constexpr float AM2_REVISION_G_OFFSET = 21.0f;

constexpr int HARDWARE_CONFIGURATION_MSR = 0xC0010015;
constexpr int REVISION_MSR = 0xC001001E;
constexpr int K8_HIGHEST_FID = 0x2A;
constexpr int FUNCTION3 = 0x1103;

constexpr stNorthbridgeGroup K8_NORTHBRIDGE = {0x1100, 0x1101, 0x1103};

constexpr int SOCKET_754 = 0x10007;
constexpr int SOCKET_939 = 0x10008;
constexpr int SOCKET_940 = 0x10009;
constexpr int SOCKET_AM2 = 0x1000A;
constexpr int SOCKET_S1 = 0x1000B;
constexpr int SOCKET_FR4 = 0x1000C;
constexpr int SOCKET_ASB1 = 0x1004F;
constexpr int ANY_MODEL = -1;

struct stStep {
    int stepping;
    const char* text;
};

using Steps = std::span<const stStep>;

// The stepping rules of the early revisions.
constexpr stStep RULE_C[] = {{4, "SH7-B0"}, {8, "SH7-C0"}, {10, "SH7-CG"}};
constexpr stStep RULE_D[] = {{2, "CH7-CG"}};
constexpr stStep RULE_E[] = {{0, "DH7-CG"}};
constexpr stStep RULE_A[] = {{0, "DH8-D0"}};
constexpr stStep RULE_B[] = {{0, "DH-E3"}, {2, "DH-E6"}};
constexpr stStep RULE_F[] = {{1, "BH-E4"}, {2, "JH-E6"}};
constexpr stStep RULE_G[] = {{2, "SH8-E5"}};
constexpr stStep RULE_I[] = {{1, "SH7-B3"}, {8, "SH7-C0"}, {10, "SH7-CG"}};
constexpr stStep RULE_J[] = {{1, "E4"}};
constexpr stStep RULE_L[] = {{0, "JH9-E1"}, {2, "JH9-E6"}};
constexpr stStep SAN_DIEGO[] = {{1, "SH-E4"}};
constexpr stStep SAN_DIEGO_FX[] = {{1, "SH8-E4"}};
constexpr stStep MANCHESTER[] = {{2, "BH-E4"}};
constexpr stStep PALERMO_939[] = {{0, "DH8-E3"}, {2, "E6"}};
constexpr stStep CLAWHAMMER_754[] = {{0, "SH7-B0"}, {8, "SH7-C0"}, {10, "SH7-CG"}};

// A display model of an early brand row; a null codename is chosen by the level-2 size.
struct stEarlyModel {
    int model;
    const char* codename;
    int packageCode;
    Steps steps;
};

constexpr const char* BY_L2_SIZE = nullptr;

constexpr stEarlyModel ATHLON_64[] = {
    {4, "ClawHammer", SOCKET_754, RULE_C},      {7, "ClawHammer", SOCKET_939, RULE_C},
    {8, "Paris", SOCKET_754, RULE_D},           {11, "Paris", SOCKET_939, RULE_D},
    {12, "NewCastle", SOCKET_754, RULE_E},      {14, "NewCastle", SOCKET_754, RULE_E},
    {15, "NewCastle", SOCKET_939, RULE_E},      {31, "Winchester", SOCKET_939, RULE_A},
    {39, "San Diego", SOCKET_939, SAN_DIEGO},   {44, "Venice", SOCKET_754, RULE_B},
    {47, "Venice", SOCKET_939, RULE_B},         {55, "San Diego", SOCKET_939, RULE_B},
    {63, "Manchester", SOCKET_939, MANCHESTER},
};
constexpr stEarlyModel ATHLON_64_X2[] = {{35, "Toledo", SOCKET_939, RULE_F},
                                         {43, "Manchester", SOCKET_939, RULE_F}};
constexpr stEarlyModel ATHLON_64_FX_DUAL[] = {{35, "Toledo", SOCKET_939, RULE_F}};
constexpr stEarlyModel MOBILE_ATHLON_64[] = {
    {4, "ClawHammer", -1, RULE_C}, {8, BY_L2_SIZE, -1, RULE_D},  {12, "Odessa", -1, RULE_E},
    {14, "Odessa", -1, RULE_E},    {28, "Oakville", -1, RULE_A}, {31, "Oakville", -1, RULE_A},
    {36, "Newark", -1, RULE_G},
};
constexpr stEarlyModel LANCASTER[] = {{ANY_MODEL, "Lancaster", SOCKET_754, RULE_G}};
constexpr stEarlyModel OPTERON_100[] = {
    {5, "SledgeHammer", SOCKET_940, RULE_I},
    {36, "Lancaster", SOCKET_754, RULE_G},
    {37, "Athens", SOCKET_940, RULE_J},
    {39, "Venus", SOCKET_939, RULE_J},
};
constexpr stEarlyModel OPTERON_200[] = {{5, "SledgeHammer", SOCKET_940, RULE_I},
                                        {37, "Troy", SOCKET_940, RULE_J}};
constexpr stEarlyModel OPTERON_800[] = {{5, "SledgeHammer", SOCKET_940, RULE_I},
                                        {37, "Venus", SOCKET_940, RULE_J}};
constexpr stEarlyModel MOBILE_SEMPRON[] = {
    {4, "Dublin", -1, RULE_C}, {8, "Dublin", -1, RULE_D},  {12, "Paris", -1, RULE_E},
    {14, "Paris", -1, RULE_E}, {28, "Sonora", -1, RULE_A}, {44, "Albany", -1, RULE_B},
};
constexpr stEarlyModel SEMPRON[] = {
    {4, "Paris", SOCKET_754, RULE_C},         {7, "Paris", SOCKET_939, RULE_C},
    {8, "Paris", SOCKET_754, RULE_D},         {11, "Paris", SOCKET_939, RULE_D},
    {12, "Paris", SOCKET_754, RULE_E},        {14, "Paris", SOCKET_754, RULE_E},
    {15, "Paris", SOCKET_939, RULE_E},        {28, "Palermo", SOCKET_754, RULE_A},
    {31, "Winchester", SOCKET_939, RULE_A},   {44, "Palermo", SOCKET_754, RULE_B},
    {47, "Palermo", SOCKET_939, PALERMO_939},
};
constexpr stEarlyModel ATHLON_64_FX[] = {
    {5, "SledgeHammer", SOCKET_940, RULE_I},     {7, "ClawHammer", SOCKET_939, RULE_I},
    {11, "ClawHammer", SOCKET_939, RULE_I},      {15, "ClawHammer", SOCKET_939, RULE_I},
    {39, "San Diego", SOCKET_939, SAN_DIEGO_FX},
};
constexpr stEarlyModel OPTERON_100_SE[] = {{35, "Toledo", SOCKET_939, RULE_L},
                                           {ANY_MODEL, "Denmark", SOCKET_940, RULE_L}};
constexpr stEarlyModel DENMARK_939[] = {{ANY_MODEL, "Denmark", SOCKET_939, RULE_L}};
constexpr stEarlyModel ITALY[] = {{ANY_MODEL, "Italy", SOCKET_940, RULE_L}};
constexpr stEarlyModel EGYPT[] = {{ANY_MODEL, "Egypt", SOCKET_940, RULE_L}};
constexpr stEarlyModel UNBRANDED[] = {
    {0, "ClawHammer", SOCKET_754, {}},       {4, "ClawHammer", SOCKET_754, CLAWHAMMER_754},
    {5, "SledgeHammer", SOCKET_940, RULE_I}, {7, "ClawHammer", SOCKET_939, RULE_C},
    {8, "ClawHammer", SOCKET_754, RULE_D},   {11, "ClawHammer", SOCKET_939, RULE_D},
    {12, "NewCastle", SOCKET_754, RULE_E},   {14, "NewCastle", SOCKET_754, RULE_E},
    {15, "NewCastle", SOCKET_939, RULE_E},   {28, "Winchester", SOCKET_754, RULE_A},
    {31, "Winchester", SOCKET_939, RULE_A},
};

// A row of the early brand table: its brand ids (a range and one more), the name's format
// with NN x scale + offset, the class (-1 keeps it), the rating base (-1: none), the package
// of every model (-1: by model), the ids that add " HE" and " EE", and the text after them.
struct stEarlyBrand {
    int first;
    int last;
    int extra;
    const char* format;
    int scale;
    int offset;
    int classCode;
    int ratingBase;
    int packageCode;
    int heId;
    int eeId;
    const char* tail;
    std::span<const stEarlyModel> models;
};

constexpr stEarlyBrand EARLY_BRANDS[] = {
    {4, 4, -1, "AMD Athlon 64 %2d00+", 1, 22, 0x2002001, 2200, -1, -1, -1, "", ATHLON_64},
    {5, 5, -1, "AMD Athlon 64 X2 %2d00+", 1, 22, 0x2002008, 2200, -1, -1, -1, "", ATHLON_64_X2},
    {6, 6, -1, "AMD Athlon 64 FX-%2d", 1, 24, 0x2002003, -1, -1, -1, -1, "", ATHLON_64_FX_DUAL},
    {8, 9, -1, "Mobile AMD Athlon 64 %2d00+", 1, 22, 0x2002002, 2200, SOCKET_754, -1, -1, "",
     MOBILE_ATHLON_64},
    {10, 10, -1, "AMD Turion 64 ML-%d", 1, 22, 0x2002005, 2200, -1, -1, -1, "", LANCASTER},
    {11, 11, -1, "AMD Turion 64 MT-%d", 1, 22, 0x2002005, 2200, -1, -1, -1, "", LANCASTER},
    {12, 15, -1, "AMD Opteron 1%2d", 2, 38, 0x2002004, -1, -1, 14, 15, " (UP)", OPTERON_100},
    {16, 19, -1, "AMD Opteron 2%2d", 2, 38, 0x2002004, -1, -1, 18, 19, " (2P)", OPTERON_200},
    {20, 23, -1, "AMD Opteron 8%2d", 2, 38, 0x2002004, -1, -1, 22, 23, " (MP)", OPTERON_800},
    {24, 24, -1, "AMD Athlon 64 %2d00+", 1, 9, 0x2002001, 900, -1, -1, -1, "", {}},
    {29, 30, -1, "Mobile AMD Athlon XP-M %2d00+", 1, 22, -1, 2200, SOCKET_754, -1, -1, "", {}},
    {32, 32, -1, "AMD Athlon XP %2d00+", 1, 22, 0x2001002, 2200, SOCKET_754, -1, -1, "", {}},
    {33, 33, 35, "Mobile AMD Sempron %2d00+", 1, 24, 0x2002007, 2400, SOCKET_754, -1, -1, "", MOBILE_SEMPRON},
    {34, 34, 38, "AMD Sempron %2d00+", 1, 24, 0x2002006, 2400, -1, -1, -1, "", SEMPRON},
    {36, 36, -1, "AMD Athlon 64 FX-%2d", 1, 24, 0x2002003, -1, -1, -1, -1, "", ATHLON_64_FX},
    {41, 41, -1, "AMD Opteron 1%2d SE (UP)", 5, 45, 0x2002004, -1, -1, -1, -1, "", OPTERON_100_SE},
    {42, 42, -1, "AMD Opteron 2%2d SE (DP)", 5, 45, 0x2002004, -1, -1, -1, -1, "", ITALY},
    {43, 43, -1, "AMD Opteron 8%2d SE (MP)", 5, 45, 0x2002004, -1, -1, -1, -1, "", EGYPT},
    {44, 47, 56, "AMD Opteron 1%2d (UP)", 5, 45, 0x2002004, -1, -1, 46, 47, "", DENMARK_939},
    {48, 51, 57, "AMD Opteron 2%2d (DP)", 5, 45, 0x2002004, -1, -1, 50, 51, "", ITALY},
    {52, 55, 58, "AMD Opteron 8%2d (MP)", 5, 45, 0x2002004, -1, -1, 54, 55, "", EGYPT},
};

bool Is(const stEarlyBrand& row, int brandId) {
    return (brandId >= row.first && brandId <= row.last) || brandId == row.extra;
}

float ProcessOf(const char* codename) {
    constexpr const char* FIRST_SHRINK[] = {"ClawHammer", "SledgeHammer", "NewCastle",
                                            "Paris",      "Odessa",       "Dublin"};
    for (const char* name : FIRST_SHRINK) {
        if (std::string_view(name) == codename) {
            return 0.13f;
        }
    }
    return 0.09f;
}

void SetStepping(CCPUThread* thread, Steps steps) {
    for (const stStep& step : steps) {
        if (step.stepping == thread->stepping) {
            SetThreadText(thread->steppingText, step.text);
        }
    }
}

void SetEarlyModel(CCPUThread* thread, const stEarlyModel& entry) {
    const char* codename = entry.codename;
    if (codename == BY_L2_SIZE) {
        const int l2 = thread->GetL2CacheSize();
        codename = l2 == 256 ? "Paris" : l2 == 512 ? "NewCastle" : "ClawHammer";
    }
    SetThreadText(thread->codename, codename);
    thread->processSize = ProcessOf(codename);
    if (entry.packageCode != -1) {
        thread->packageCode = entry.packageCode;
    }
    SetStepping(thread, entry.steps);
}

// The facts the NPT tables choose by: revision group, base model and stepping, cores, NN.
class NPTNamer {
public:
    NPTNamer(CCPUThread* thread, int nn, int group) : m_thread(thread), m_nn(nn), m_g96(group >= 96) {}

    int NN() const { return m_nn; }
    // 25 for dual-core parts, 15 for the others.
    int M() const { return Dual() ? 25 : 15; }
    bool Single() const { return m_thread->coresPerPackage == 1; }
    bool Dual() const { return m_thread->coresPerPackage == 2; }
    bool G96() const { return m_g96; }

    // The format with its argument, or the plain name (an engineering sample) when NN is 0;
    // a row without a plain name always prints its number. The rating only goes with a
    // number.
    void Name(const char* format, int argument, const char* plain, int classCode, int rating = -1) {
        if (m_nn == 0 && plain != nullptr) {
            SetThreadText(m_thread->name, plain);
            m_thread->engineeringSample = 1;
        } else {
            FormatToBuffer(m_thread->name, CPU_NAME_SIZE, format, argument);
            if (rating != -1) {
                m_thread->modelRating = rating;
            }
        }
        m_thread->classCode = classCode;
    }
    // By group; -1 sets none.
    void Process(float g64, float g96) {
        const float size = m_g96 ? g96 : g64;
        if (size > 0.0f) {
            m_thread->processSize = size;
        }
    }
    void Codename(bool g96, const char* codename) {
        if (m_g96 == g96) {
            SetThreadText(m_thread->codename, codename);
        }
    }
    // The texts of that group and base model (-1: any).
    void Steppings(bool g96, int baseModel, Steps steps) {
        if (m_g96 == g96 && (baseModel == -1 || baseModel == m_thread->model)) {
            SetStepping(m_thread, steps);
        }
    }

private:
    CCPUThread* m_thread;
    int m_nn;
    bool m_g96;
};

constexpr stStep F1_F2[] = {{1, "JH-F1"}, {2, "JH-F2"}};
constexpr stStep F0[] = {{0, "SH-F0"}};
constexpr stStep F2[] = {{2, "DH-F2"}};
constexpr stStep BH_F2[] = {{2, "BH-F2"}};
constexpr stStep F2_F3[] = {{2, "JH-F2"}, {3, "JH-F3"}};
constexpr stStep JH_F2[] = {{2, "JH-F2"}};
constexpr stStep F1_F3[] = {{1, "JH-F1"}, {2, "JH-F2"}, {3, "JH-F3"}};
constexpr stStep F3[] = {{3, "F3"}};
constexpr stStep G0_G1[] = {{0, "BH-G0"}, {1, "BH-G1"}};
constexpr stStep G0_G2[] = {{0, "BH-G0"}, {1, "BH-G1"}, {2, "BH-G2"}};
constexpr stStep DH_G1_G2[] = {{1, "DH-G1"}, {2, "DH-G2"}};
constexpr bool G64 = false;
constexpr bool G96 = true;

void NameSocketS1(CCPUThread* thread, NPTNamer& npt, int string1, int power) {
    const int nn = npt.NN();
    if (string1 == 2 && power == 12 && npt.Single()) {
        npt.Name(nn == 7 || nn == 9 ? "AMD Turion 64 Mobile MK-%d" : "AMD Turion 64 Mobile ML-%d", nn + 29,
                 "AMD Turion 64 Mobile", 0x2002005, nn * 100 + 2900);
        npt.Process(0.09f, -1.0f);
        npt.Codename(G64, "Richmond");
        npt.Steppings(G64, 12, F2);
    } else if (string1 == 2 && power == 12 && npt.Dual()) {
        npt.Name("AMD Turion 64 X2 Mobile TL-%d", nn + 29, "AMD Turion 64 X2 Mobile", 0x2002009,
                 nn * 100 + 2900);
        npt.Process(0.09f, 0.065f);
        const int l2 = thread->GetL2CacheSize();
        if (l2 == 256 || l2 == 512) {
            npt.Codename(G64, l2 == 256 ? "Taylor" : "Trinidad");
        }
        npt.Steppings(G64, 8, BH_F2);
        npt.Codename(G96, "Tyler");
        npt.Steppings(G96, 11, G0_G1);
    } else if (string1 == 3 && power == 1 && npt.Single()) {
        npt.Name("Mobile AMD Sempron %2d00+", npt.M() + nn, "Mobile AMD Sempron", 0x2002006,
                 (npt.M() + nn) * 100);
        npt.Process(-1.0f, 0.065f);
        npt.Codename(G96, "Sherman");
    } else if (string1 == 3 && power == 6) {
        npt.Name("Mobile AMD Sempron %2d00+", nn + 26, "Mobile AMD Sempron", 0x2002007, nn * 100 + 2600);
        npt.Process(0.09f, 0.065f);
        npt.Codename(G64, "Keene");
        npt.Steppings(G64, 4, F0);
        npt.Steppings(G64, 12, F2);
        npt.Codename(G96, "Sherman");
    } else if (string1 == 3 && power == 12 && thread->GetL2CacheSize() >= 512) {
        npt.Name("AMD Turion 64 Mobile TK-%d", nn + 29, "AMD Turion 64 Mobile", 0x2002009);
        npt.Process(0.09f, 0.065f);
        npt.Codename(G96, "Tyler");
    } else if (string1 == 3 && power == 12) {
        npt.Name("Mobile AMD Sempron %2d00+", nn + 26, "Mobile AMD Sempron", 0x2002007, nn * 100 + 2600);
        npt.Process(0.09f, 0.09f);
    } else if (string1 == 7 && npt.Single()) {
        npt.Name("AMD Athlon L%02d0", nn, nullptr, 0x2002001);
        npt.Process(0.065f, 0.065f);
    }
}

void NameSocketFr4(CCPUThread* thread, NPTNamer& npt, int string1, int power) {
    SetThreadText(thread->name, "AMD Opteron");
    thread->classCode = 0x2002004;
    const char* suffix = power == 2    ? " EE"
                         : power == 6  ? " HE"
                         : power == 10 ? ""
                         : power == 12 ? " SE"
                                       : nullptr;
    const int series = string1 == 0 ? 12 : string1 == 1 ? 22 : string1 == 4 ? 82 : -1;
    if (series != -1 && suffix != nullptr && (string1 != 0 || power == 2 || power == 6)) {
        if (npt.NN() == 0) {
            FormatToBuffer(thread->name, CPU_NAME_SIZE, "AMD Opteron%s", suffix);
            thread->engineeringSample = 1;
        } else {
            FormatToBuffer(thread->name, CPU_NAME_SIZE, "AMD Opteron %d%d%s", series, npt.NN() - 1, suffix);
        }
        npt.Process(0.09f, 0.065f);
        npt.Codename(G64, "Santa Rosa");
        npt.Steppings(G64, 1, F1_F2);
        npt.Steppings(G64, 5, F0);
    } else if (string1 == 6) {
        npt.Name("AMD Athlon 64 FX-%2d", npt.NN() + 57, "AMD Athlon 64 FX", 0x2002003);
        npt.Process(0.09f, 0.065f);
        npt.Codename(G64, "Windsor FX");
        npt.Steppings(G64, -1, F3);
    }
}

void NameSocketAM2(CCPUThread* thread, NPTNamer& npt, int string1, int power, int unlocked) {
    const int nn = npt.NN();
    const int mnn = npt.M() + nn;
    const bool single = npt.Single();
    const bool dual = npt.Dual();
    if (string1 == 1 && single) {
        npt.Name("AMD Sempron LE-1%2d0", nn - 1, "AMD Sempron", 0x2002006);
        npt.Process(-1.0f, 0.065f);
        npt.Codename(G96, "Sparta");
        npt.Steppings(G96, 11, G0_G1);
        npt.Steppings(G96, 15, DH_G1_G2);
    } else if (string1 == 1 && dual && (power == 10 || power == 12)) {
        npt.Name(power == 10 ? "AMD Opteron 12%d" : "AMD Opteron 12%d SE", nn - 1,
                 power == 10 ? "AMD Opteron" : "AMD Opteron SE", 0x2002004);
        npt.Process(0.09f, 0.065f);
        npt.Codename(G64, "Santa Ana");
        npt.Steppings(G64, 3, power == 10 ? Steps(F2_F3) : Steps(JH_F2));
    } else if (string1 == 2 && single) {
        npt.Name("AMD Athlon 64 LE-1%2d0", nn + 57, "AMD Athlon 64", 0x2002001);
        npt.Process(0.09f, -1.0f);
        npt.Codename(G64, "Orleans");
        npt.Steppings(G64, -1, F3);
    } else if (string1 == 2 && dual) {
        npt.Name("Mobile AMD Athlon 64 X2 %2d00+", nn + 26, "Mobile AMD Athlon 64 X2", 0x2002008,
                 nn * 100 + 2600);
        npt.Process(0.09f, 0.065f);
    } else if (string1 == 3 && dual) {
        npt.Name("AMD Athlon 64 X2 BE-2%2d0", mnn, "AMD Athlon 64 X2", 0x2002008);
        npt.Process(-1.0f, 0.065f);
        npt.Codename(G96, "Brisbane");
        npt.Steppings(G96, 11, G0_G2);
    } else if (string1 == 4 && single) {
        npt.Name("AMD Athlon 64 %2d00+", mnn, "AMD Athlon 64", 0x2002001, mnn * 100);
        npt.Process(0.09f, 0.065f);
        npt.Codename(G64, "Orleans");
        npt.Steppings(G64, 7, F0);
        npt.Steppings(G64, 15, F2);
        if (npt.G96() && (thread->model == 11 || thread->model == 15)) {
            SetThreadText(thread->codename, thread->model == 11 ? "Brisbane" : "Lima");
        }
    } else if (string1 == 4 && dual) {
        npt.Name("AMD Athlon 64 X2 %2d00+", mnn, "AMD Athlon 64 X2", 0x2002008, mnn * 100);
        npt.Process(0.09f, 0.065f);
        npt.Codename(G64, "Windsor");
        npt.Steppings(G64, 3, F1_F3);
        npt.Steppings(G64, 11, BH_F2);
        npt.Codename(G96, "Brisbane");
        npt.Steppings(G96, 11, G0_G2);
        if (npt.G96() && unlocked) {
            AppendFormatToBuffer(thread->name, CPU_NAME_SIZE, "%s", " Black Edition");
        }
    } else if (string1 == 5 && power == 12) {
        npt.Name("AMD Athlon 64 FX-%2d", nn + 57, "AMD Athlon 64 FX", 0x2002003);
        npt.Process(0.09f, 0.065f);
        if (!npt.G96() && (thread->model == 3 || thread->model == 7)) {
            SetThreadText(thread->codename, thread->model == 3 ? "Windsor" : "Orleans");
        }
        npt.Steppings(G64, 3, F1_F2);
        npt.Steppings(G64, 7, F0);
        npt.Codename(G96, "Brisbane");
    } else if (string1 == 6 && single) {
        npt.Name("AMD Sempron %2d00+", mnn, "AMD Sempron", 0x2002006, mnn * 100);
        npt.Process(0.09f, 0.065f);
        npt.Codename(G64, "Manila");
        npt.Steppings(G64, 15, F2);
        npt.Codename(G96, "Sherman");
    } else if (string1 == 6 && dual) {
        npt.Name("AMD Sempron LE-1%2d0", nn - 1, "AMD Sempron", 0x2002006);
        npt.Process(-1.0f, 0.065f);
        npt.Codename(G96, "Sherman");
        npt.Steppings(G96, 11, G0_G2);
    } else if (string1 >= 7 && string1 <= 9) {
        if (single) {
            if (BrandHas(thread, "Sempron")) {
                npt.Name("AMD Sempron %2d0U", mnn, "AMD Sempron", 0x2002006);
                thread->packageCode = SOCKET_ASB1;
                SetThreadText(thread->codename, "Huron");
            } else if (thread->stepping == 2) {
                npt.Name("AMD Athlon Neo MV-%2d", mnn, "AMD Athlon Neo", 0x200200A);
                SetThreadText(thread->codename, "Huron");
            } else {
                npt.Name("AMD Athlon 64 %2d50e", mnn, "AMD Athlon 64", 0x2002001);
                SetThreadText(thread->codename, "Lima");
            }
            npt.Process(-1.0f, 0.065f);
        } else if (dual && (power == 3 || power == 6)) {
            npt.Name(power == 3 ? "AMD Athlon 64 X2 %2d50e" : "AMD Athlon 64 X2 %2d00B", mnn,
                     "AMD Athlon 64 X2", 0x2002008);
            if (nn != 0) {
                SetThreadText(thread->codename, "Brisbane");
            }
            npt.Process(-1.0f, 0.065f);
        }
        SetStepping(thread, DH_G1_G2);
    }
}

ORVIKSDK* Sdk() {
    return ORVIKSDK::GetInstance();
}

// Takes "Access_PCI" when it can be had: the select and the reading it selects are one step
// for every user of the register.
class PCIHold {
public:
    PCIHold() : m_pci(Sdk()->GetPCIInterface()), m_locked(m_pci != nullptr && m_pci->Lock()) {}
    PCIHold(const PCIHold&) = delete;
    PCIHold& operator=(const PCIHold&) = delete;
    ~PCIHold() {
        if (m_locked) {
            m_pci->Unlock();
        }
    }

private:
    CPCIInterface* m_pci;
    bool m_locked;
};

bool Readable(uint32_t value) {
    return value != 0xFFFFFFFF;
}

}  // namespace

AMD_K8_Infos::AMD_K8_Infos() : CCPUInfos(CPU_INFOS_LEVEL_FAMILY, CPU_CLASS_AMD_K8) {}

void AMD_K8_Infos::SetRevisionGroup(CCPUThread* thread) {
    if (thread->displayFamily != 15) {
        return;
    }
    const int model = thread->displayModel;
    switch (model & 0x70) {
        case 0x00:
            if ((model & 0xF) > 5) {
                revisionGroup = 10;
            } else if (thread->stepping == 0 || thread->stepping == 1 || thread->stepping == 4) {
                revisionGroup = 1;
            } else if (thread->stepping == 8 || thread->stepping == 10) {
                revisionGroup = thread->stepping;
            }
            break;
        case 0x10:
            revisionGroup = 16;
            break;
        case 0x20:
        case 0x30:
            revisionGroup = 32;
            break;
        case 0x40:
        case 0x50:
            revisionGroup = 64;
            break;
        default:
            revisionGroup = 96;
            break;
    }
}

CTList<CDevice>* AMD_K8_Infos::GetAttachedDevices(CCPUThread* thread) {
    attachedDevices = AMD_Northbridge::FindAttachedDevices(thread, attachedDevices, &K8_NORTHBRIDGE, 1);
    return attachedDevices;
}

CPCIDevice* AMD_K8_Infos::AttachedFunction3() {
    CTListIterator<CDevice> each(attachedDevices);
    for (CDevice* device = each.GetFirst(); device != nullptr; device = each.GetNext()) {
        if (AMD_Northbridge::DeviceId(device) == FUNCTION3) {
            return static_cast<CPCIDevice*>(device);
        }
    }
    return nullptr;
}

void AMD_K8_Infos::Initialize(CCPUThread* thread) {
    const stCPUIDResult leaf1 = ReadCPUID(1);
    thread->apicId = static_cast<int>(CPUIDBits(leaf1.ebx, 24, 31));
    thread->hyperThreading = static_cast<int>(CPUIDBits(leaf1.edx, 28, 28));
    if (thread->hyperThreading) {
        thread->threadsPerPackage = static_cast<int>(CPUIDBits(leaf1.ebx, 16, 23));
    }
    if (thread->maxExtendedLeaf >= 0x80000007) {
        const uint32_t power = ReadCPUID(0x80000007).edx;
        thermalSensor = static_cast<int>(CPUIDBits(power, 0, 0));
        fidControl = static_cast<int>(CPUIDBits(power, 1, 1));
        vidControl = static_cast<int>(CPUIDBits(power, 2, 2));
    }
    if (thread->maxExtendedLeaf >= 0x80000008) {
        thread->coresPerPackage = static_cast<int>(CPUIDBits(ReadCPUID(0x80000008).ecx, 0, 7)) + 1;
        if (thread->threadsPerPackage > thread->coresPerPackage) {
            thread->threadsPerPackage = thread->coresPerPackage;
        }
    }
    SetRevisionGroup(thread);
    if (fidControl || vidControl) {
        fidvidControl = revisionGroup < 64 ? new K8_FIDVID_Control : new K8_AM2_FIDVID_Control;
        if (fidvidControl->ReadState() && fidvidControl->maxFID == K8_HIGHEST_FID) {
            unlocked = 1;
        }
    }
    if (MSR_Register* revision = thread->GetMSR(REVISION_MSR)) {
        revisionMajor = static_cast<int>((revision->low >> 4) & 0xF);
        revisionMinor = static_cast<int>(revision->low & 0xF);
    }
    thread->ratedBusClock = 200;
    if (fidvidControl != nullptr) {
        AMD_K7_Infos::SetStockClock(thread, fidvidControl->GetMaxRatio());
    }
    CTListIterator<CDevice> each(GetAttachedDevices(thread));
    for (CDevice* device = each.GetFirst(); device != nullptr; device = each.GetNext()) {
        uint32_t link = 0;
        if (AMD_Northbridge::DeviceId(device) == K8_NORTHBRIDGE.function0 &&
            static_cast<CPCIDevice*>(device)->ReadConfigDword(F0_LINK_FREQUENCY, &link) && Readable(link)) {
            const int multiplier = AMD_Northbridge::LinkBusMultiplier(CPUIDBits(link, 8, 11));
            if (multiplier != -1) {
                thread->busMultiplier = multiplier;
            }
        }
    }
    if (revisionGroup > 7) {
        EnableThermalSensor(thread);
    }
    thread->GetMSR(HARDWARE_CONFIGURATION_MSR);
}

uint32_t AMD_K8_Infos::TemperatureCount(uint32_t status) const {
    return revisionGroup < 96 ? CPUIDBits(status, 16, 23) : CPUIDBits(status, 14, 23);
}

// The write back selects core 0's first sensor and never sets the trip bit.
void AMD_K8_Infos::EnableThermalSensor(CCPUThread* thread) {
    CPCIDevice* function3 = AttachedFunction3();
    if (function3 == nullptr) {
        return;
    }
    PCIHold hold;
    uint32_t status = 0;
    if (!function3->ReadConfigDword(F3_THERMTRIP_STATUS, &status) || !Readable(status)) {
        return;
    }
    function3->WriteConfigDword(F3_THERMTRIP_STATUS,
                                status & ~(SOFTWARE_TRIP_BIT | SENSOR_SELECT_BIT | CORE_SELECT_BIT));
    if (!function3->ReadConfigDword(F3_THERMTRIP_STATUS, &status) || !Readable(status)) {
        return;
    }
    if (TemperatureCount(status) != 0 && thread->coreTemperatureSensor == nullptr) {
        auto* sensor = NewRegisteredSensor<CTemperatureSensor>(0, 0, "");
        sensor->reference = THERMAL_REFERENCE;
        thread->coreTemperatureSensor = sensor;
    }
}

float AMD_K8_Infos::UpdateTemperatures(CCPUThread* thread) {
    CPCIDevice* function3 = AttachedFunction3();
    auto* sensor = static_cast<CTemperatureSensor*>(thread->coreTemperatureSensor);
    if (function3 == nullptr || sensor == nullptr) {
        return -1.0f;
    }
    PCIHold hold;
    uint32_t status = 0;
    if (!function3->ReadConfigDword(F3_THERMTRIP_STATUS, &status) || !Readable(status)) {
        return -1.0f;
    }
    uint32_t select = status & ~(SOFTWARE_TRIP_BIT | SENSOR_SELECT_BIT | CORE_SELECT_BIT);
    if ((thread->coreId & 1) != 0) {
        select |= CORE_SELECT_BIT;
    }
    function3->WriteConfigDword(F3_THERMTRIP_STATUS, select);
    uint32_t t = 0;
    if (!function3->ReadConfigDword(F3_THERMTRIP_STATUS, &t) || !Readable(t)) {
        return -1.0f;
    }
    // A count of 0, 49 degrees below freezing, is a sensor that does not measure.
    const uint32_t count = TemperatureCount(t);
    if (count == 0) {
        return -1.0f;
    }
    sensor->raw = static_cast<int>(count);
    float temperature = 0.0f;
    if (revisionGroup >= 96) {
        temperature = static_cast<float>(count) * 0.25f + sensor->reference;
        if (thread->packageCode == SOCKET_AM2) {
            temperature += AM2_REVISION_G_OFFSET;
        }
    } else {
        temperature = static_cast<float>(count) + sensor->reference;
    }
    sensor->SetValue(temperature, 1);
    return sensor->value;
}

float AMD_K8_Infos::GetMultiplier(CCPUThread* thread) {
    if (fidvidControl != nullptr) {
        return ReadControlRatio(fidvidControl);
    }
    MSR_Register* configuration = ReadMeaningfulMSR(thread, HARDWARE_CONFIGURATION_MSR);
    if (configuration == nullptr) {
        return -1.0f;
    }
    K8_FIDVID_Control converter;
    return converter.FIDToRatio(static_cast<int>((configuration->low >> 24) & 0x3F));
}

float AMD_K8_Infos::MeasureEffectiveClock(CCPUThread*) {
    return MeasurePerfEventClock();
}

void AMD_K8_Infos::Report(CReportGenerator* report) {
    report->WriteLine("\tK8 Thermal sensor", "\t", "%s", thermalSensor ? "yes" : "no");
    if (revisionMajor != -1 && revisionMinor != -1) {
        report->WriteLine("\tK8 Revision ID", "\t\t", "%d.%d", revisionMajor, revisionMinor);
    }
    AMD_Northbridge::ReportAttachedDevices(report, attachedDevices, nullptr);
}

void AMD_K8_Infos::Identify(CCPUThread* thread) {
    if (thread->displayFamily != 15) {
        return;
    }
    if (revisionGroup >= 64) {
        IdentifyNPT(thread);
    } else {
        IdentifyEarly(thread);
    }
}

void AMD_K8_Infos::IdentifyEarly(CCPUThread* thread) {
    int nn = -1;
    if (!AMD_K7_Infos::ReadBrandId(thread, &nn)) {
        thread->engineeringSample = 1;
    }
    brandModel = nn;
    const int model = thread->displayModel;
    const stEarlyBrand* brand = nullptr;
    for (const stEarlyBrand& row : EARLY_BRANDS) {
        if (Is(row, thread->brandId)) {
            brand = &row;
            break;
        }
    }
    std::span<const stEarlyModel> models = UNBRANDED;
    if (brand == nullptr) {
        SetThreadText(thread->name, "AMD Athlon 64");
    } else {
        FormatToBuffer(thread->name, CPU_NAME_SIZE, brand->format, nn * brand->scale + brand->offset);
        if (thread->brandId == brand->heId) {
            AppendFormatToBuffer(thread->name, CPU_NAME_SIZE, "%s", " HE");
        } else if (thread->brandId == brand->eeId) {
            AppendFormatToBuffer(thread->name, CPU_NAME_SIZE, "%s", " EE");
        }
        AppendFormatToBuffer(thread->name, CPU_NAME_SIZE, "%s", brand->tail);
        if (brand->classCode != -1) {
            thread->classCode = brand->classCode;
        }
        if (brand->ratingBase != -1) {
            thread->modelRating = nn * 100 + brand->ratingBase;
        }
        if (brand->packageCode != -1) {
            thread->packageCode = brand->packageCode;
        }
        models = brand->models;
    }
    for (const stEarlyModel& entry : models) {
        if (entry.model == model || entry.model == ANY_MODEL) {
            SetEarlyModel(thread, entry);
            break;
        }
    }
    const bool opteron100 = brand != nullptr && brand->first == 12;
    if (opteron100 && model == 36) {
        FormatToBuffer(thread->name, CPU_NAME_SIZE, "AMD Turion 64 MT-%d", nn + 22);
        thread->classCode = 0x2002005;
    }
    if (brand == nullptr && model == 5) {
        const bool fx = thread->stepping == 8 || thread->stepping == 10;
        SetThreadText(thread->name, fx ? "AMD Athlon 64 FX" : "AMD Opteron");
        thread->classCode = fx ? 0x2002003 : 0x2002004;
    }
}

void AMD_K8_Infos::IdentifyNPT(CCPUThread* thread) {
    if (thread->maxExtendedLeaf < 0x80000001) {
        return;
    }
    const stCPUIDResult leaf = ReadCPUID(0x80000001);
    const int package = static_cast<int>(CPUIDBits(leaf.eax, 4, 5));
    const uint32_t brand = leaf.ebx & 0xFFFF;
    const int string1 = static_cast<int>(CPUIDBits(brand, 9, 13));
    const int power = static_cast<int>(CPUIDBits(brand, 6, 8) * 2 + CPUIDBits(brand, 14, 14));
    thread->brandId = string1;
    brandModel = static_cast<int>(CPUIDBits(brand, 15, 15) * 64 + CPUIDBits(brand, 0, 5));
    NPTNamer npt(thread, brandModel, revisionGroup);
    if (package == 0) {
        thread->packageCode = SOCKET_S1;
        NameSocketS1(thread, npt, string1, power);
    } else if (package == 1) {
        thread->packageCode = SOCKET_FR4;
        NameSocketFr4(thread, npt, string1, power);
    } else if (package == 3) {
        thread->packageCode = SOCKET_AM2;
        NameSocketAM2(thread, npt, string1, power, unlocked);
    }
}
