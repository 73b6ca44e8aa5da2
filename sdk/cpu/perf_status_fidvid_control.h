#pragma once

#include "sdk/cpu/fidvid_control.h"

// The P-state controls on the performance status (0x198) and control (0x199) registers:
// the Intel families and VIA's Nano, which took the same registers.
class Netburst_FIDVID_Control : public FIDVID_Control {
public:
    Netburst_FIDVID_Control();
    float FIDToRatio(int fid) override;
    float VIDToVoltage(int vid) override;
    int ReadState() override;
    int SetVID(int vid) override;
    int SetFID(int fid) override;
};

// The mobile Pentium M: Netburst's register layout with another lowest multiplier.
class Mobile_FIDVID_Control : public Netburst_FIDVID_Control {
public:
    int ReadState() override;
};

class Core_FIDVID_Control : public FIDVID_Control {
public:
    Core_FIDVID_Control();
    float FIDToRatio(int fid) override;
    float VIDToVoltage(int vid) override;
    int ReadState() override;
    int SetVID(int vid) override;
    int SetFID(int fid) override;
};

// FIDs in half steps. The VID offset flag is the processor's mobile-platform flag.
class Core_2_FIDVID_Control : public FIDVID_Control {
public:
    explicit Core_2_FIDVID_Control(int mobileVIDOffset);
    float FIDToRatio(int fid) override;
    float VIDToVoltage(int vid) override;
    int Prepare(int value) override;
    int ReadState() override;
    int SetRatio(float ratio) override;
    int SetVID(int vid) override;
    int SetFID(int fid) override;

    int mobileVIDOffset;

private:
    // 0 when a read fails or a transition stays pending for every read.
    int ReadIdleStatus();
};

class Nehalem_FIDVID_Control : public FIDVID_Control {
public:
    Nehalem_FIDVID_Control();
    float FIDToRatio(int fid) override;
    float VIDToVoltage(int vid) override;
    int ReadState() override;
    int SetFID(int fid) override;
};

class Sandy_Bridge_FIDVID_Control : public FIDVID_Control {
public:
    Sandy_Bridge_FIDVID_Control();
    float FIDToRatio(int fid) override;
    float VIDToVoltage(int vid) override;
    int ReadState() override;
};

class Silvermont_FIDVID_Control : public FIDVID_Control {
public:
    Silvermont_FIDVID_Control();
    float FIDToRatio(int fid) override;
    float VIDToVoltage(int vid) override;
    int ReadState() override;
};

// VIA Nano: multipliers in half steps; no VID decoding.
class CNA_FIDVID_Control : public FIDVID_Control {
public:
    CNA_FIDVID_Control();
    float FIDToRatio(int fid) override;
    int ReadState() override;
};
