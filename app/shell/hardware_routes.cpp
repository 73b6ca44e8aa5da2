#include "app/shell/hardware_routes.h"

#include <algorithm>
#include <utility>

#include "app/shell/application_services.h"
#include "platform/text/utf8.h"

namespace {

using platform::hw::HardwareRoute;
using platform::hw::stRouteRefusal;

const char* RouteName(HardwareRoute route) {
    switch (route) {
        case platform::hw::ROUTE_PORTS:
            return "I/O ports";
        case platform::hw::ROUTE_PHYSICAL_MEMORY:
            return "physical memory";
        case platform::hw::ROUTE_PCI_CONFIG:
            return "PCI configuration space";
        case platform::hw::ROUTE_PCI_CONFIG_WRITES:
            return "PCI configuration writes";
        case platform::hw::ROUTE_MSR:
            return "model-specific registers";
        default:
            return "model-specific register writes";
    }
}

std::string NoDevice(HardwareRoute route) {
    switch (route) {
        case platform::hw::ROUTE_PHYSICAL_MEMORY:
            return "no /dev/mem";
        case platform::hw::ROUTE_MSR:
        case platform::hw::ROUTE_MSR_WRITES:
            return "the msr module is not loaded (modprobe msr)";
        default:
            return "the kernel offers no access to them";
    }
}

std::string Cause(const stRouteRefusal& refusal) {
    switch (refusal.reason) {
        case platform::hw::REFUSAL_NOT_PRIVILEGED:
            return "not running as root (CAP_SYS_RAWIO)";
        case platform::hw::REFUSAL_LOCKDOWN:
            return "the kernel is locked down";
        case platform::hw::REFUSAL_NO_DEVICE:
            return NoDevice(refusal.route);
        case platform::hw::REFUSAL_ADDRESSES_HIDDEN:
            return refusal.route == platform::hw::ROUTE_PORTS
                       ? "/proc/ioports shows no addresses (CAP_SYS_ADMIN)"
                       : "/proc/iomem shows no addresses (CAP_SYS_ADMIN); only the first megabyte is read";
        default:
            return "held by the kernel driver " + refusal.owner;
    }
}

// The routes a claim closes: its range of ports.
std::string ClaimedRange(const stRouteRefusal& refusal) {
    char range[32];
    std::snprintf(range, sizeof(range), "ports %04llx-%04llx", static_cast<unsigned long long>(refusal.first),
                  static_cast<unsigned long long>(refusal.last));
    return range;
}

// Each cause with the routes it closed, in the order the causes came.
std::vector<std::pair<std::string, std::string>> RoutesByCause(const std::vector<stRouteRefusal>& refusals) {
    std::vector<std::pair<std::string, std::string>> causes;
    for (const stRouteRefusal& refusal : refusals) {
        const std::string cause = Cause(refusal);
        const std::string route = refusal.reason == platform::hw::REFUSAL_CLAIMED ? ClaimedRange(refusal)
                                                                                  : RouteName(refusal.route);
        const auto known = std::find_if(causes.begin(), causes.end(),
                                        [&](const auto& entry) { return entry.first == cause; });
        if (known == causes.end()) {
            causes.emplace_back(cause, route);
        } else {
            known->second += ", " + route;
        }
    }
    return causes;
}

}  // namespace

std::string DescribeRefusedRoutes(const std::vector<stRouteRefusal>& refusals) {
    if (refusals.empty()) {
        return "";
    }
    std::string text =
        "Calvanex could not open these ways to the hardware, so what lies behind them is not shown:\n";
    for (const auto& [cause, routes] : RoutesByCause(refusals)) {
        text += "  " + routes + ": " + cause + "\n";
    }
    return text;
}

std::u16string SummarizeRefusedRoutes(const std::vector<stRouteRefusal>& refusals) {
    std::string line;
    for (const auto& [cause, routes] : RoutesByCause(refusals)) {
        line += (line.empty() ? "Not opened: " : "; ") + routes + ": " + cause;
    }
    return platform::Utf16FromUtf8(line);
}

void SayRefusedRoutes(const std::vector<stRouteRefusal>& refusals, FILE* stream, std::string* lastSaid,
                      char16_t* statusText) {
    if (refusals.empty()) {
        return;
    }
    const std::string description = DescribeRefusedRoutes(refusals);
    if (description != *lastSaid) {
        std::fputs(description.c_str(), stream);
        std::fflush(stream);
        *lastSaid = description;
    }
    CopyStatusText(statusText, SummarizeRefusedRoutes(refusals).c_str());
}
