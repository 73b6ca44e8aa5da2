#pragma once

#include <cstdint>

#include "sdk/core/interface.h"
#include "sdk/core/list.h"

class CDevice;
class CHardwareMonitor;
class CLPCRegisterSpace;
class CRegisterSpace;
class CReportGenerator;

enum : int {
    HARDWARE_MONITOR_FLAG_USB_COOLERS = 0x8000000,
    HARDWARE_MONITOR_FLAG_NO_SMBUS = static_cast<int>(0x80000000u),
};

// Finds every sensor source of the machine once, owns one hardware monitor per source, in
// detection order, and refreshes and reports them. Fixed gates on SMBIOS strings and board
// keys decide which probes run. Each detector appends what it finds to the monitor list;
// one whose sources are not part of this build finds nothing.
class CHardwareMonitorInterface : public CInterface {
public:
    // Board key and sum are read from the mainboard whenever they are needed.
    CHardwareMonitorInterface(int boardKey, int boardSum, int flags);
    CHardwareMonitorInterface(const CHardwareMonitorInterface&) = delete;
    CHardwareMonitorInterface& operator=(const CHardwareMonitorInterface&) = delete;

    // 0 only when the SMBIOS gate stops detection; then no monitor exists.
    int Init() override;
    // Each monitor's Close; the monitors stay.
    void Close() override;
    ~CHardwareMonitorInterface() override;

    // One worker tick: drive sensors, the mainboard's memory load, every monitor's poll.
    void Update();
    CHardwareMonitor* FindMonitorByDevice(CDevice* device) const;
    // kind -1 counts any kind; a given list is emptied first and then receives them.
    int GetMonitorsBySpace(CRegisterSpace* space, CTList<CHardwareMonitor>* out, int kind) const;
    void Report(CReportGenerator* report);
    int RelinkDriveSensors();
    // "VEN_"/"VID_" and "DEV_"/"PID_" (either case) followed by hexadecimal digits; 0, and
    // nothing written, unless both are found and non-zero. Wider numbers keep their low 16 bits.
    static int ParseVendorDeviceIds(const char* text, uint16_t* vendor, uint16_t* device);

    int DetectMonitors();
    int FinishDetection();
    void ApplyBoardQuirks();

    // Finds the Super I/O chips on configuration ports 0x2E and 0x4E and lists a CLPCIO
    // device for each; 1 when a chip was found on the last port probed.
    virtual int DetectSuperIO();
    // Each probe recognises its vendor's chip behind the configuration port's space.
    int ProbeNSSuperIO(CLPCRegisterSpace* space);
    int ProbeSMSCSuperIO(CLPCRegisterSpace* space);
    int ProbeFintekSuperIO(CLPCRegisterSpace* space);
    int ProbeWinbondSuperIO(CLPCRegisterSpace* space);
    // Only at 0x2E and 0x4E; without the entry key the chip must already be open, and it is
    // left open.
    int ProbeITESuperIO(CLPCRegisterSpace* space, int port, int useEntryKey);

    CTList<CHardwareMonitor>* monitors;
    int flags;

protected:
    // The detection steps in the order Init and DetectMonitors call them. Each returns 1
    // when it found a source.
    virtual int DetectAsusWMI() { return 0; }
    // The chip probes of one Super I/O device: its hardware-monitor space by vendor, then its
    // PMIO space.
    virtual int ProbeSuperIOChips(CDevice*) { return 0; }
    virtual int ProbeISA() { return 0; }
    virtual int ScanSMBus() { return 0; }
    virtual int DetectUGuru() { return 0; }
    virtual int DetectLaptops() { return 0; }
    virtual int DetectVIA686() { return 0; }
    virtual int DetectAppleSMC() { return 0; }
    virtual int DetectAsusEC() { return 0; }
    virtual int DetectAMDSB600() { return 0; }
    virtual int DetectMemoryModuleMonitors() { return 0; }
    virtual int DetectUSBDevices() { return 0; }
    virtual int DetectUSBCoolers() { return 0; }
    virtual int DetectACPIMonitors() { return 0; }
    virtual int DetectIntelNUC() { return 0; }
    virtual int DetectBatteries() { return 0; }
    virtual int DetectNetworkAdapters() { return 0; }
    virtual int DetectDisplayAPIMonitors() { return 0; }

private:
    // The probes in detection order on one port, on a space found or made for it; 1 when one
    // of them recognised its chip.
    int ProbePort(uint16_t port);
    bool SmbiosStopsDetection() const;
    bool BoardSkipsDetection(int boardKey) const;
    void ApplyVoltageQuirk(int boardKey);
    void ApplyTemperatureQuirk();
    void UpdateMemoryLoad();
};
