#pragma once

#include "sdk/core/device.h"

class CConfigMode;
class CRegisterSpace;
class CValueWriter;

enum : int {
    LPCIO_VENDOR_SMSC = 0x55,
    LPCIO_VENDOR_ITE = 0x90,
    LPCIO_VENDOR_VIA = 0x1106,
    LPCIO_VENDOR_FINTEK = 0x1934,
    LPCIO_VENDOR_WINBOND = 0x5CA3,
    LPCIO_VENDOR_NS = 0xFF02,
};

constexpr int LPCIO_SPACE_COUNT = 4;

// A Super I/O chip found on the configuration ports: its identity, its configuration mode and
// the register spaces that reach its monitoring blocks. Not composite: it carries no sensors.
class CLPCIO : public CDevice {
public:
    CLPCIO();
    CLPCIO(const CLPCIO&) = delete;
    CLPCIO& operator=(const CLPCIO&) = delete;
    ~CLPCIO() override;

    void Report(CReportGenerator* report) override;
    virtual void ReportSummary(CReportGenerator* report);
    virtual void ReportValues(CValueWriter* writer);

    // Names from the vendor and chip ids; an unlisted chip keeps an empty model.
    void SetNames();

    char vendorName[256] = {};
    char modelName[256] = {};
    int vendorId = -1;
    int chipId = -1;
    int revision = -1;
    // Owned.
    CConfigMode* configMode = nullptr;
    // Owned by the SDK's register-space list.
    CRegisterSpace* spaces[LPCIO_SPACE_COUNT] = {};
};
