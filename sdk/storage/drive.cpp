#include "sdk/storage/drive.h"

#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"

namespace {

constexpr double BYTES_PER_GIGABYTE = 1024.0 * 1024.0 * 1024.0;

const char* BusName(int busType) {
    static constexpr const char* NAMES[] = {
        nullptr, "SCSI", "ATAPI", "ATA", "IEEE 1394", "SSA",     "Fiber channel", "USB",    "RAID",
        "iSCSI", "SAS",  "SATA",  "SD",  "MMC",       "Virtual", "Virtual",       "Spaces", "NVMe",
    };
    return busType > 0 && busType < static_cast<int>(sizeof NAMES / sizeof NAMES[0]) ? NAMES[busType]
                                                                                     : "unknown";
}

char* NewText() {
    char* text = new char[DRIVE_TEXT_SIZE];
    text[0] = '\0';
    return text;
}

}  // namespace

CDrive::CDrive(int index)
    : CCompositeDevice(DEVICE_TYPE_DRIVE),
      index(index),
      name(NewText()),
      revision(NewText()),
      serial(NewText()) {}

CDrive::~CDrive() {
    if (volumes != nullptr) {
        volumes->DeleteAll();
        delete volumes;
    }
    delete[] name;
    delete[] revision;
    delete[] serial;
}

void CDrive::AddVolume(CVolume* volume) {
    if (volumes == nullptr) {
        volumes = new CTList<CVolume>;
    }
    volumes->AddTail(volume);
}

int CDrive::GetSpaceSensorCount() const {
    int count = 0;
    CTListIterator<CVolume> iterator(volumes);
    for (CVolume* volume = iterator.GetFirst(); volume != nullptr; volume = iterator.GetNext()) {
        count += volume->spaceSensor != nullptr ? 1 : 0;
    }
    return count;
}

// A removability that was never read is "Unknown", not "Removable"; a volume whose size was
// not read has no line, rather than a negative size and a made-up share.
void CDrive::Report(CReportGenerator* report) {
    report->WriteLine("Drive", "\t", "%d", index);
    if (name[0] != '\0') {
        report->WriteLine("\tName", "\t\t\t", "%s", name);
    }
    if (revision[0] != '\0') {
        report->WriteLine("\tRevision", "\t\t", "%s", revision);
    }
    if (serial[0] != '\0') {
        report->WriteLine("\tSerial", "\t\t\t", "%s", serial);
    }
    if (capacity != 0) {
        report->WriteLine("\tCapacity", "\t\t", "%.1f GB", capacity / 1024.0);
    }
    const char* media = removable == 0 ? "Fixed" : removable == 1 ? "Removable" : "Unknown";
    report->WriteLine("\tType", "\t\t\t", "%s%s", media, (flags & DRIVE_FLAG_SSD) != 0 ? ", SSD" : "");
    if (busType != -1) {
        report->WriteLine("\tBus Type", "\t\t", "%s (%d)", BusName(busType), busType);
    }
    if ((flags & DRIVE_FLAG_SSD) == 0 && rotationRate > 0) {
        report->WriteLine("\tRotation speed", "\t\t", "%d RPM", rotationRate);
    }
    const bool smart = (flags & DRIVE_FLAG_SMART) != 0;
    const bool trim = (flags & DRIVE_FLAG_TRIM) != 0 && busType != STORAGE_BUS_NVME;
    report->WriteLine("\tFeatures", "\t\t", "%s%s%s", smart ? "SMART" : "", smart && trim ? ", " : "",
                      trim ? "TRIM" : "");
    CTListIterator<CVolume> iterator(volumes);
    for (CVolume* volume = iterator.GetFirst(); volume != nullptr; volume = iterator.GetNext()) {
        if (volume->totalSize > 0 && volume->freeSize >= 0) {
            report->WriteLine("\tVolume", "\t\t\t", "%s, %.1f GBytes (%.1f percent available)", volume->root,
                              volume->totalSize / BYTES_PER_GIGABYTE,
                              volume->freeSize * 100.0 / volume->totalSize);
        }
    }
    report->NewLine();
}
