#include "sdk/cpu/fidvid_control.h"

#include <utility>

#include "sdk/core/report_generator.h"
#include "sdk/cpu/msr_register.h"

namespace {

// One range line: both ends, or the one that is known, or none.
void ReportRange(CReportGenerator* report, float low, float high, const char* rangeLabel,
                 const char* lowLabel, const char* highLabel, const char* rangeFormat,
                 const char* oneFormat) {
    if (low > 0.0f && high > 0.0f) {
        report->WriteLineF(rangeLabel, "\t\t", rangeFormat, low, high);
    } else if (low > 0.0f) {
        report->WriteLineF(lowLabel, "\t\t\t", oneFormat, low);
    } else if (high > 0.0f) {
        report->WriteLineF(highLabel, "\t\t\t", oneFormat, high);
    }
}

}  // namespace

float FIDVID_Control::FIDToRatio(int) {
    return -1.0f;
}

float FIDVID_Control::VIDToVoltage(int) {
    return -1.0f;
}

void FIDVID_Control::ReportDetails(CReportGenerator*) {}

FIDVID_Control::~FIDVID_Control() {
    delete statusRegister;
    delete controlRegister;
    delete[] pStates;
}

int FIDVID_Control::Prepare(int) {
    return 0;
}

int FIDVID_Control::ReadState() {
    return 0;
}

int FIDVID_Control::SetRatio(float) {
    return 0;
}

int FIDVID_Control::SetVID(int) {
    return 0;
}

int FIDVID_Control::SetFID(int) {
    return 0;
}

int FIDVID_Control::GetPState(int index, int* fid, int* vid, int* idd) const {
    if (pStates == nullptr || index < 0 || index >= pStateCount) {
        return 0;
    }
    *fid = pStates[index].fid;
    *vid = pStates[index].vid;
    *idd = pStates[index].idd;
    return 1;
}

void FIDVID_Control::SortPStates() {
    if (pStates == nullptr) {
        return;
    }
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int index = 1; index < pStateCount; ++index) {
            if (FIDToRatio(pStates[index].fid) > FIDToRatio(pStates[index - 1].fid)) {
                std::swap(pStates[index], pStates[index - 1]);
                swapped = true;
            }
        }
    }
}

void FIDVID_Control::Report(CReportGenerator* report) {
    ReportRange(report, GetMinRatio(), GetMaxRatio(), "\tFID range", "\tMin FID", "\tMax FID",
                "%.1fx - %.1fx", "%.1fx");
    ReportRange(report, GetMinVoltage(), GetMaxVoltage(), "\tVID range", "\tMin VID", "\tMax VID",
                "%.3f V - %.3f V", "%.3f V");
    // A disabled register keeps its place in the table but is no P-state.
    int listed = 0;
    for (int index = 0; pStates != nullptr && index < pStateCount; ++index) {
        listed += pStates[index].fid != -1 ? 1 : 0;
    }
    if (listed > 0) {
        report->WriteLineF("\t# of P-States", "\t\t", "%d", listed);
        for (int index = 0; index < pStateCount; ++index) {
            const stPStateEntry& entry = pStates[index];
            if (entry.fid == -1) {
                continue;
            }
            const double ratio = FIDToRatio(entry.fid);
            const double volts = VIDToVoltage(entry.vid);
            if (entry.idd == -1) {
                report->WriteLineF("\tP-State", "\t\t\t", "FID 0x%X - VID 0x%02X (%.2fx - %.3f V)", entry.fid,
                                   entry.vid, ratio, volts);
            } else if (entry.frequency == -1) {
                report->WriteLineF("\tP-State", "\t\t\t", "FID 0x%X - VID 0x%02X - IDD %d (%.2fx - %.3f V)",
                                   entry.fid, entry.vid, entry.idd, ratio, volts);
            } else {
                report->WriteLineF("\tP-State", "\t\t\t",
                                   "%d MHz - FID 0x%X - VID 0x%02X - IDD %d (%.2fx - %.3f V)",
                                   entry.frequency, entry.fid, entry.vid, entry.idd, ratio, volts);
            }
        }
    }
    report->NewLine();
    ReportDetails(report);
}

void FIDVID_Control::ReportRegisters(CReportGenerator_Buffer* report) {
    for (MSR_Register* reg : {statusRegister, controlRegister}) {
        if (reg != nullptr && reg->Read()) {
            reg->Report(report);
        }
    }
}
