#include "platform/graphics/host_graphics.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/graphics/gpu_sysfs.h"
#include "platform/text/code_page.h"

namespace platform::graphics {
namespace fs = std::filesystem;
namespace {

constexpr char INTERFACE_CLASS[] = "{1ca05180-a699-450a-9a0c-de4fbe3ddd89}";
constexpr unsigned DISPLAY_CLASS = 0x03;
constexpr auto CLIENT_READ_INTERVAL = std::chrono::milliseconds(200);
constexpr uint64_t NANOSECONDS_PER_TICK = 100;

// The engines each driver accounts for its clients, in node order.
struct stDriverEngines {
    const char* driver;
    std::vector<std::string> engines;
};
const stDriverEngines DRIVER_ENGINES[] = {
    {"amdgpu", {"gfx", "compute", "dma", "dec", "enc", "enc_1", "jpeg"}},
    {"i915", {"render", "copy", "video", "video-enhance", "compute"}},
};

uint64_t LuidOf(const stPciSlot& slot) {
    return static_cast<uint64_t>(slot.domain) << 16 | slot.bus << 8 | slot.device << 3 | slot.function;
}

std::string SlotOf(uint64_t luid) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%02x:%02x.%x", static_cast<unsigned>(luid >> 16 & 0xFFFF),
                  static_cast<unsigned>(luid >> 8 & 0xFF), static_cast<unsigned>(luid >> 3 & 0x1F),
                  static_cast<unsigned>(luid & 7));
    return text;
}

// cardN, not a connector (cardN-HDMI-A-1) or a render node.
int CardNumber(const std::string& name) {
    if (name.size() <= 4 || name.compare(0, 4, "card") != 0 ||
        !std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    return std::atoi(name.c_str() + 4);
}

std::vector<fs::path> Entries(const std::string& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path());
    }
    return entries;
}

}  // namespace

std::string HostKernelGraphics::DeviceFolder(const std::string& slot) const {
    return m_paths.sysfs + "/bus/pci/devices/" + slot;
}

std::vector<std::string> HostDisplayAdapterSlots(const std::string& sysfsRoot) {
    std::vector<std::pair<int, std::string>> cards;
    for (const fs::path& entry : Entries(sysfsRoot + "/class/drm")) {
        const int number = CardNumber(entry.filename().string());
        std::error_code error;
        const fs::path device = fs::canonical(entry / "device", error);
        stPciSlot slot;
        if (number >= 0 && !error && ParsePciSlot(device.filename().string(), &slot)) {
            cards.emplace_back(number, device.filename().string());
        }
    }
    std::sort(cards.begin(), cards.end());
    std::vector<std::string> slots;
    for (const auto& card : cards) {
        if (std::find(slots.begin(), slots.end(), card.second) == slots.end()) {
            slots.push_back(card.second);
        }
    }
    std::vector<std::string> undriven;
    for (const fs::path& entry : Entries(sysfsRoot + "/bus/pci/devices")) {
        const std::string name = entry.filename().string();
        uint64_t classCode = 0;
        stPciSlot slot;
        if (ParsePciSlot(name, &slot) && ReadSysfsNumber(entry.string() + "/class", &classCode) &&
            (classCode >> 16) == DISPLAY_CLASS &&
            std::find(slots.begin(), slots.end(), name) == slots.end()) {
            undriven.push_back(name);
        }
    }
    std::sort(undriven.begin(), undriven.end());
    slots.insert(slots.end(), undriven.begin(), undriven.end());
    return slots;
}

// pci.ids: a vendor line "10de  NVIDIA Corporation", its devices below it as "\t1b80  GP104".
std::string HostKernelGraphics::Description(uint16_t vendor, uint16_t device) const {
    char vendorKey[8];
    char deviceKey[8];
    std::snprintf(vendorKey, sizeof vendorKey, "%04x  ", vendor);
    std::snprintf(deviceKey, sizeof deviceKey, "\t%04x  ", device);
    for (const std::string& file : m_pciIdsFiles) {
        std::ifstream ids(file);
        std::string line;
        bool inVendor = false;
        while (std::getline(ids, line)) {
            if (!line.empty() && line[0] != '\t' && line[0] != '#') {
                if (inVendor) {
                    break;
                }
                inVendor = line.compare(0, 6, vendorKey) == 0;
            } else if (inVendor && line.compare(0, 7, deviceKey) == 0) {
                return line.substr(7);
            }
        }
        if (ids.is_open()) {
            break;
        }
    }
    char fallback[24];
    std::snprintf(fallback, sizeof fallback, "Device %04x:%04x", vendor, device);
    return fallback;
}

std::vector<stDisplayDeviceInterface> HostKernelGraphics::DeviceInterfaces() {
    std::vector<stDisplayDeviceInterface> interfaces;
    for (const std::string& slot : HostDisplayAdapterSlots(m_paths.sysfs)) {
        const std::string folder = DeviceFolder(slot);
        uint64_t vendor = 0;
        uint64_t device = 0;
        uint64_t subsystemVendor = 0;
        uint64_t subsystemDevice = 0;
        uint64_t revision = 0;
        if (!ReadSysfsNumber(folder + "/vendor", &vendor) || !ReadSysfsNumber(folder + "/device", &device)) {
            continue;
        }
        ReadSysfsNumber(folder + "/subsystem_vendor", &subsystemVendor);
        ReadSysfsNumber(folder + "/subsystem_device", &subsystemDevice);
        ReadSysfsNumber(folder + "/revision", &revision);
        char path[160];
        std::snprintf(path, sizeof path, "\\\\?\\pci#ven_%04x&dev_%04x&subsys_%04x%04x&rev_%02x#%s#%s",
                      static_cast<unsigned>(vendor & 0xFFFF), static_cast<unsigned>(device & 0xFFFF),
                      static_cast<unsigned>(subsystemDevice & 0xFFFF),
                      static_cast<unsigned>(subsystemVendor & 0xFFFF), static_cast<unsigned>(revision & 0xFF),
                      slot.c_str(), INTERFACE_CLASS);
        interfaces.push_back(
            {path, Description(static_cast<uint16_t>(vendor), static_cast<uint16_t>(device))});
    }
    return interfaces;
}

// The slot is the path's third part, between the second and third '#'.
bool HostKernelGraphics::OpenAdapter(const std::u16string& devicePath, uint64_t* luid) {
    const std::string path = AnsiFromUtf16(devicePath);
    const size_t first = path.find('#');
    const size_t second = first == std::string::npos ? first : path.find('#', first + 1);
    const size_t third = second == std::string::npos ? second : path.find('#', second + 1);
    stPciSlot slot;
    if (third == std::string::npos || !ParsePciSlot(path.substr(second + 1, third - second - 1), &slot)) {
        return false;
    }
    std::error_code error;
    if (!fs::exists(DeviceFolder(SlotOf(LuidOf(slot))), error)) {
        return false;
    }
    *luid = LuidOf(slot);
    return true;
}

bool HostKernelGraphics::QueryAdapterAddress(uint64_t luid, int32_t* bus, int32_t* device,
                                             int32_t* function) {
    std::error_code error;
    if (!fs::exists(DeviceFolder(SlotOf(luid)), error)) {
        return false;
    }
    *bus = static_cast<int32_t>(luid >> 8 & 0xFF);
    *device = static_cast<int32_t>(luid >> 3 & 0x1F);
    *function = static_cast<int32_t>(luid & 7);
    return true;
}

std::vector<HostKernelGraphics::stMemorySegment> HostKernelGraphics::MemorySegments(
    const std::string& slot) const {
    const std::string folder = DeviceFolder(slot);
    std::vector<stMemorySegment> segments;
    uint64_t total = 0;
    if (ReadSysfsNumber(folder + "/mem_info_vram_total", &total)) {
        segments.push_back({folder + "/mem_info_vram_total", folder + "/mem_info_vram_used", false});
    }
    if (ReadSysfsNumber(folder + "/mem_info_gtt_total", &total)) {
        segments.push_back({folder + "/mem_info_gtt_total", folder + "/mem_info_gtt_used", true});
    }
    return segments;
}

std::vector<std::string> HostKernelGraphics::Engines(const std::string& slot) const {
    const std::string driver = BoundDriver(DeviceFolder(slot));
    for (const stDriverEngines& entry : DRIVER_ENGINES) {
        if (!driver.empty() && driver == entry.driver) {
            return entry.engines;
        }
    }
    return {};
}

bool HostKernelGraphics::QueryStatistics(StatisticsType type, uint64_t luid, uint32_t index,
                                         StatisticsResult* result) {
    const std::string slot = SlotOf(luid);
    std::error_code error;
    if (!fs::exists(DeviceFolder(slot), error)) {
        return false;
    }
    result->fill(0);
    switch (type) {
        case STATISTICS_ADAPTER:
            PutLittleEndian(result, 0, MemorySegments(slot).size(), 4);
            PutLittleEndian(result, 4, Engines(slot).size(), 4);
            return true;
        case STATISTICS_SEGMENT: {
            const std::vector<stMemorySegment> segments = MemorySegments(slot);
            uint64_t total = 0;
            uint64_t used = 0;
            if (index >= segments.size() || !ReadSysfsNumber(segments[index].totalFile, &total) ||
                !ReadSysfsNumber(segments[index].usedFile, &used)) {
                return false;
            }
            PutLittleEndian(result, SEGMENT_COMMIT_LIMIT_OFFSET, total, 8);
            PutLittleEndian(result, SEGMENT_RESIDENT_OFFSET, used, 8);
            PutLittleEndian(result, SEGMENT_APERTURE_OFFSET, segments[index].aperture ? 1 : 0, 4);
            return true;
        }
        case STATISTICS_NODE: {
            const std::vector<std::string> engines = Engines(slot);
            if (index >= engines.size()) {
                return false;
            }
            PutLittleEndian(result, 0, EngineNanoseconds(slot, engines[index]) / NANOSECONDS_PER_TICK, 8);
            return true;
        }
    }
    return false;
}

uint64_t HostKernelGraphics::EngineNanoseconds(const std::string& slot, const std::string& engine) {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto now = std::chrono::steady_clock::now();
    if (!m_clientsReadOnce || now - m_clientsRead >= CLIENT_READ_INTERVAL) {
        ReadClients();
        m_clientsRead = now;
        m_clientsReadOnce = true;
    }
    const stEngineTime& time = m_engines[slot][engine];
    uint64_t total = time.gone;
    for (const auto& client : time.clients) {
        total += client.second;
    }
    return total;
}

// Each fdinfo of a DRM file names its device ("drm-pdev"), its client ("drm-client-id") and
// the time each engine ran for that client ("drm-engine-gfx:\t1234 ns").
void HostKernelGraphics::ReadClients() {
    std::map<std::string, std::map<std::string, std::map<std::string, uint64_t>>> seen;
    for (const fs::path& process : Entries(m_paths.procfs)) {
        const std::string pid = process.filename().string();
        if (pid.empty() ||
            !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        for (const fs::path& descriptor : Entries(process.string() + "/fdinfo")) {
            std::string text;
            if (hw::host::ReadFileText(descriptor.string(), &text) != 0) {
                continue;
            }
            std::istringstream lines(text);
            std::string line;
            std::string device;
            std::string client;
            std::map<std::string, uint64_t> engines;
            while (std::getline(lines, line)) {
                const size_t colon = line.find(':');
                if (colon == std::string::npos) {
                    continue;
                }
                const std::string key = line.substr(0, colon);
                const size_t start = line.find_first_not_of(" \t", colon + 1);
                const std::string value = start == std::string::npos ? std::string() : line.substr(start);
                if (key == "drm-pdev") {
                    device = value;
                } else if (key == "drm-client-id") {
                    client = value;
                } else if (key.compare(0, 11, "drm-engine-") == 0 &&
                           key.find("capacity") == std::string::npos) {
                    // "<n> ns"; a negative or overflowing time is none, as the total keeps its
                    // largest reading.
                    uint64_t nanoseconds = 0;
                    const auto [stop, error] =
                        std::from_chars(value.data(), value.data() + value.size(), nanoseconds);
                    if (error == std::errc() &&
                        std::string_view(stop, value.data() + value.size() - stop) == " ns") {
                        engines[key.substr(11)] = nanoseconds;
                    }
                }
            }
            if (device.empty() || client.empty()) {
                continue;
            }
            for (const auto& engine : engines) {
                uint64_t& known = seen[device][engine.first][client];
                known = std::max(known, engine.second);
            }
        }
    }
    // A client gone since the last reading keeps its time; every engine known so far is
    // visited again below, with the clients it has now (perhaps none).
    for (auto& [device, engines] : m_engines) {
        for (auto& [engine, time] : engines) {
            const auto& now = seen[device][engine];
            for (const auto& client : time.clients) {
                if (now.find(client.first) == now.end()) {
                    time.gone += client.second;
                }
            }
        }
    }
    for (const auto& [device, engines] : seen) {
        for (const auto& [engine, clients] : engines) {
            stEngineTime& time = m_engines[device][engine];
            std::map<std::string, uint64_t> kept;
            for (const auto& client : clients) {
                const auto before = time.clients.find(client.first);
                kept[client.first] =
                    before != time.clients.end() ? std::max(before->second, client.second) : client.second;
            }
            time.clients = std::move(kept);
        }
    }
}

std::vector<std::vector<uint8_t>> HostMonitorEdids::Read() {
    std::vector<fs::path> connectors;
    for (const fs::path& entry : Entries(m_sysfsRoot + "/class/drm")) {
        const std::string name = entry.filename().string();
        if (name.compare(0, 4, "card") == 0 && name.find('-') != std::string::npos) {
            connectors.push_back(entry);
        }
    }
    std::sort(connectors.begin(), connectors.end());
    std::vector<std::vector<uint8_t>> blobs;
    for (const fs::path& connector : connectors) {
        std::vector<uint8_t> edid;
        if (ReadSysfsLine(connector.string() + "/status") == "connected" &&
            hw::host::ReadFileBytes(connector.string() + "/edid", &edid) == 0 && !edid.empty()) {
            blobs.push_back(std::move(edid));
        }
    }
    return blobs;
}

}  // namespace platform::graphics
