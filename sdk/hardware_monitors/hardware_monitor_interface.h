#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/core/interface.h"
#include "sdk/core/list.h"

class CConfigMode;
class CDevice;
class CHardwareMonitor;
class CIORequest;
class CLPCIO;
class CLPCRegisterSpace;
class CRegisterSpace;
class CReportGenerator;

enum : int {
    HARDWARE_MONITOR_FLAG_USB_COOLERS = 0x8000000,
    HARDWARE_MONITOR_FLAG_NO_SMBUS = static_cast<int>(0x80000000u),
};

// One SMBus device that answered at a scanned address: its controller's space and where it
// sits behind the controller.
struct stSMBusTarget {
    CRegisterSpace* space;
    uint8_t channel;
    uint8_t address;
};

// A probe's request: the monitor made for the chip takes it; a probe that makes none leaves
// it with the caller, who deletes it.
using ProbeRequest = std::unique_ptr<CIORequest>;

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

    // Each chip probe returns 1 when it recognised a chip and made its monitor.
    // superIOChipId is 0 on the ISA port and the SMBus.
    int ProbeWinbondChip(CRegisterSpace* space, ProbeRequest& request, CConfigMode* mode, int superIOChipId);
    int ProbeNuvotonPMIO(CRegisterSpace* space, ProbeRequest& request, int superIOChipId);
    int ProbeVIAChip(CRegisterSpace* space, ProbeRequest& request);
    int ProbeNuvotonSMBusChip(CRegisterSpace* space, ProbeRequest& request);
    int ProbeITEChip(CRegisterSpace* space, ProbeRequest& request, CConfigMode* mode, int superIOChipId);
    int ProbeFintekChip(CLPCIO* chip, CRegisterSpace* space, ProbeRequest& request);
    int ProbeAnalogDevicesChip(CRegisterSpace* space, ProbeRequest& request);
    int ProbeMaximChip(CRegisterSpace* space, ProbeRequest& request);
    int ProbeAndigilogChip(CRegisterSpace* space, ProbeRequest& request);
    int ProbeCHILChip(CRegisterSpace* space, ProbeRequest& request);
    // chip null on the ISA port and the SMBus.
    int ProbeSMSCChip(CLPCIO* chip, CRegisterSpace* space, ProbeRequest& request);
    // The LPC call passes the chip without space or request.
    int ProbeNSChip(CLPCIO* chip, CRegisterSpace* space, ProbeRequest& request);

    // The one place where an identified chip becomes a monitor of its class, with the
    // board's label tables; a chip without class gets the plain monitor. The monitor takes
    // the request and is appended to the list.
    CHardwareMonitor* CreateChipMonitor(CDevice* device, uint32_t vendorKey, uint32_t chipCode,
                                        CRegisterSpace* space, ProbeRequest request, CConfigMode* mode);

    CTList<CHardwareMonitor>* monitors;
    int flags;

protected:
    // The detection steps in the order Init and DetectMonitors call them. Each returns 1
    // when it found a source.
    // The Asus firmware's sensor interface; when found, it stands in for the chip probes.
    virtual int DetectAsusWMI();
    // The chip probes of one Super I/O device: its hardware-monitor space by vendor, then its
    // PMIO space; each with a request of its own.
    virtual int ProbeSuperIOChips(CDevice* device);
    // A monitoring chip at the ISA ports 0x295/0x296.
    virtual int ProbeISAMonitor();
    // Monitoring chips at the SMBus addresses they are known at.
    virtual int ScanSMBusMonitors();
    virtual int DetectUGuru();
    // The notebooks' controllers. Always 1.
    virtual int DetectLaptops();
    virtual int DetectVIA686();
    // The System Management Controller of an Apple computer, by its SMBIOS maker and
    // product. Always 1.
    virtual int DetectAppleSMC();
    // Asus boards with inputs in the ACPI embedded controller. Always 0.
    virtual int DetectAsusEC();
    virtual int DetectAMDSB600();
    // FB-DIMM temperatures from their memory controller's window, and the SPD thermal sensors.
    virtual int DetectMemoryModuleMonitors();
    // The HID walk: APC UPSs and Corsair HXi and RMi supplies. Always 1.
    virtual int DetectUSBDevices();
    // The USBXpress walk: liquid coolers and Corsair AXi supplies. Always 1.
    virtual int DetectUSBCoolers();
    // The thermal zones and embedded-controller objects of the ACPI namespace.
    virtual int DetectACPIMonitors();
    virtual int DetectIntelNUC();
    // The system batteries of the battery class; 1 when one got a monitor.
    virtual int DetectBatteries();
    // Every network adapter that is up; 0 only when no buffer could be had.
    virtual int DetectNetworkAdapters();
    // One monitor per display adapter and graphics API attached to it.
    virtual int DetectDisplayAPIMonitors();

    // The gates of the SMBus scan on flags, board, SMBIOS strings and BIOS text.
    bool SMBusScanGated() const;
    static bool BiosTextStopsSMBusScan();
    // The scan's rows, past its gates.
    int ScanSMBusAddresses();
    // The devices that answer a read of the register at the address, on every channel of
    // every controller; none without the SMBus interface.
    virtual int ListSMBusDevices(uint8_t address, uint8_t registerIndex, std::vector<stSMBusTarget>* out);

private:
    // The probes in detection order on one port, on a space found or made for it; 1 when one
    // of them recognised its chip.
    int ProbePort(uint16_t port);
    int ProbeISAChips(CRegisterSpace* space, ProbeRequest& request);
    int RunSMBusProbe(int probe, CRegisterSpace* space, ProbeRequest& request);
    // A monitor that its probe makes directly, without request.
    void AddDirectMonitor(CHardwareMonitor* monitor, CRegisterSpace* space);
    bool SmbiosStopsDetection() const;
    bool BoardSkipsDetection(int boardKey) const;
    void ApplyVoltageQuirk(int boardKey);
    void ApplyTemperatureQuirk();
    void UpdateMemoryLoad();
};
