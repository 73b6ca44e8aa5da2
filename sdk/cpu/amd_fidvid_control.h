#pragma once

#include <cstdint>

#include "sdk/cpu/fidvid_control.h"

constexpr int K10_PSTATE_REGISTERS = 5;
constexpr int K12_PSTATE_REGISTERS = 8;

// Family 0Fh before the AM2 socket: status 0xC0010042, control 0xC0010041.
class K7_FIDVID_Control : public FIDVID_Control {
public:
    K7_FIDVID_Control();
    float FIDToRatio(int fid) override;
    float VIDToVoltage(int vid) override;
    int ReadState() override;
    int SetVID(int vid) override;
    int SetFID(int fid) override;
};

// Family 0Fh: the status register is re-read while a transition is pending.
class K8_FIDVID_Control : public FIDVID_Control {
public:
    K8_FIDVID_Control();
    float FIDToRatio(int fid) override;
    float VIDToVoltage(int vid) override;
    int ReadState() override;
    int SetVID(int vid) override;
    int SetFID(int fid) override;
};

// The AM2 parts code their VIDs in six bits; the rest is family 0Fh's.
class K8_AM2_FIDVID_Control : public K8_FIDVID_Control {
public:
    float VIDToVoltage(int vid) override;
    int ReadState() override;
};

// The P-state registers of a family from 10h on, with the register that says which P-state
// is current (none on family 17h). Read together on every state read.
class CPStateRegisters {
public:
    CPStateRegisters(int count, bool withStatus);
    CPStateRegisters(const CPStateRegisters&) = delete;
    CPStateRegisters& operator=(const CPStateRegisters&) = delete;
    ~CPStateRegisters();

    void ReadAll();
    void Report(CReportGenerator* report) const;

    int count;
    MSR_Register* registers[K12_PSTATE_REGISTERS] = {};
    bool read[K12_PSTATE_REGISTERS] = {};
    MSR_Register* status;
};

class K10_FIDVID_Control : public FIDVID_Control {
public:
    K10_FIDVID_Control();
    float FIDToRatio(int fid) override;
    float VIDToVoltage(int vid) override;
    int ReadState() override;
    int SetRatio(float ratio) override;
    int SetVID(int vid) override;
    int SetFID(int fid) override;
    // A frequency in 100 MHz units; -1 when no code gives it.
    virtual int RatioToFID(int frequency);

    int northbridgeDivisor = -1;
    int northbridgeVID = -1;
    CPStateRegisters pStateRegisters{K10_PSTATE_REGISTERS, true};

protected:
    int fidOffset = 16;

private:
    int WriteWithTransition(uint64_t value);
};

class K11_FIDVID_Control : public K10_FIDVID_Control {
public:
    K11_FIDVID_Control();
    float FIDToRatio(int fid) override;
};

class K12_FIDVID_Control : public FIDVID_Control {
public:
    K12_FIDVID_Control();
    float FIDToRatio(int fid) override;
    float VIDToVoltage(int vid) override;
    int ReadState() override;

    int northbridgeVID = -1;
    CPStateRegisters pStateRegisters{K12_PSTATE_REGISTERS, true};
};

class K14_FIDVID_Control : public FIDVID_Control {
public:
    K14_FIDVID_Control();
    float FIDToRatio(int fid) override;
    float VIDToVoltage(int vid) override;
    void ReportDetails(CReportGenerator* report) override;
    int ReadState() override;

    int northbridgeVID = -1;
    int pllFrequency = 4000;
    CPStateRegisters pStateRegisters{K12_PSTATE_REGISTERS, true};
};

// Families 15h and 16h; the VID step flag selects steps of 6.25 mV instead of 12.5 mV.
class K15_FIDVID_Control : public FIDVID_Control {
public:
    explicit K15_FIDVID_Control(int fineVIDSteps);
    float FIDToRatio(int fid) override;
    float VIDToVoltage(int vid) override;
    void ReportDetails(CReportGenerator* report) override;
    int ReadState() override;

    int northbridgeVID = -1;
    int fineVIDSteps;
    CPStateRegisters pStateRegisters{K12_PSTATE_REGISTERS, true};
};

// Family 16h: family 15h's registers, with a multiplier of the 100 MHz reference.
class K16_FIDVID_Control : public K15_FIDVID_Control {
public:
    explicit K16_FIDVID_Control(int fineVIDSteps) : K15_FIDVID_Control(fineVIDSteps) {}
    float FIDToRatio(int fid) override;
};

// Family 17h: status 0xC0010293, no control register; the table is left in register order.
class K17_FIDVID_Control : public FIDVID_Control {
public:
    K17_FIDVID_Control();
    float FIDToRatio(int fid) override;
    float VIDToVoltage(int vid) override;
    void ReportDetails(CReportGenerator* report) override;
    int ReadState() override;

    CPStateRegisters pStateRegisters{K12_PSTATE_REGISTERS, false};
};
