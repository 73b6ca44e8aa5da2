#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace platform::hw::host {

// The driver's SMI request on the real machine, for the six Dell diagnostics functions the
// system issues only, whose calls the kernel's dell-smm-hwmon shows as well. Where that driver runs it
// owns the firmware's service, and the calls are answered from its hwmon files instead: the
// signature (it loaded only after finding it), temperatures, fan states and speeds, and fan
// levels written to its pwm files. Its speeds already carry the 30 RPM unit and its states
// come back from pwm values of three levels. Elsewhere the SMI is raised through port 0xB2
// from a thread pinned to processor 0, as the firmware expects, only on a machine whose
// SMBIOS maker is Dell (on any other firmware the function codes mean nothing known) and
// never while the driver's module is loaded, even before its hwmon files show.
// Thread-safe.
class SystemManagementInterrupt {
public:
    explicit SystemManagementInterrupt(std::string sysfsRoot) : m_sysfsRoot(std::move(sysfsRoot)) {}

    // Whether EAX is one of the Dell functions the system issues, the only ones passed on.
    static bool Serves(uint32_t function);

    // Looks again for the kernel's driver and the machine's maker.
    void Refresh();
    // allowPorts: the machine may raise it through the port (open, no lockdown).
    bool Trigger(uint32_t registers[4], bool allowPorts);

    // The hwmon folder of dell-smm-hwmon, empty while it is not loaded.
    std::string KernelDriverFolder();

private:
    // Records and returns the driver's hwmon folder, empty without one.
    std::string LookForKernelDriver();
    bool KernelModuleLoaded() const;
    bool CallKernelDriver(const std::string& folder, uint32_t registers[4]);
    bool RaiseThroughPort(uint32_t registers[4]);

    const std::string m_sysfsRoot;
    std::mutex m_lock;
    std::string m_hwmonFolder;
    bool m_dellMachine = false;
};

}  // namespace platform::hw::host
