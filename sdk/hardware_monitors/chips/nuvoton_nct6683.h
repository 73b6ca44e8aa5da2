#pragma once

#include <array>
#include <cstdint>

#include "sdk/access/io_request.h"
#include "sdk/hardware_monitors/hardware_monitor.h"

class CFanSensor;
class CLPCRegisterSpace;
class CReportGenerator;
class CTemperatureSensor;
class CVoltageSensor;

// The NCT6683 Super I/O, whose sensor registers its firmware shares through pages: a page
// is claimed at the page register (base + 0) once it reads free, read through the index/data
// pair at base + 1 and + 2, and freed again after every register. A pass holds the LPC lock
// throughout. Read only on a host whose PCI function 0:0.0 is an Intel device.
class Nuvoton_NCT6683_HardwareMonitor : public CHardwareMonitor {
public:
    Nuvoton_NCT6683_HardwareMonitor();
    ~Nuvoton_NCT6683_HardwareMonitor() override = default;

    int CreateSensors() override;
    int Update() override;
    void ReportRegisters(CReportGenerator* report) override;

    // The controller's lock; false without a controller space.
    bool LockController();
    void UnlockController();
    // Waits up to about 500 ms for the page register to read free, then writes the page.
    bool SelectPage(uint8_t page);
    bool ReleasePage();
    // Under the caller's lock; the byte is stored only when read.
    bool ReadControllerRegister(uint8_t registerIndex, uint8_t* value);
    bool ReadPagedRegister(uint8_t page, uint8_t registerIndex, uint8_t* value);

    // The SDK's, from CreateSensors on.
    CLPCRegisterSpace* controllerSpace = nullptr;

private:
    enum PagedRead {
        PAGED_READ,
        PAGED_READ_FAILED,
        // The firmware never freed the page: no further register is tried in this pass.
        PAGE_NEVER_FREED,
    };

    PagedRead ReadConfirmed(uint8_t registerIndex, uint8_t* value);
    bool ReadPage1();

    CLPCRequest m_controllerRequest;
    bool m_pageTimedOut = false;
    std::array<CVoltageSensor*, 7> m_voltages{};
    std::array<CTemperatureSensor*, 5> m_temperatures{};
    std::array<CFanSensor*, 3> m_fans{};
};
