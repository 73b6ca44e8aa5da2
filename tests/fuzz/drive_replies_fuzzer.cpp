#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/storage/drive.h"
#include "sdk/storage/storage_interface.h"

// Any bytes as a drive's reply: the first byte picks IDENTIFY DEVICE, SMART READ DATA, NVMe
// Identify Controller or the NVMe health log, the rest is the reply, cut or padded with zeros
// to exactly the size the drive sends, so that a read past it is a read past the buffer. The
// drive's report then reads every text the parser made.
namespace {

enum Reply : uint8_t {
    REPLY_ATA_IDENTIFY,
    REPLY_SMART_DATA,
    REPLY_NVME_IDENTIFY,
    REPLY_NVME_HEALTH,
    REPLY_KINDS,
};

size_t ReplySize(Reply reply) {
    return reply == REPLY_NVME_IDENTIFY ? NVME_IDENTIFY_SIZE : ATA_IDENTIFY_SIZE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto reply = static_cast<Reply>(data[0] % REPLY_KINDS);
    std::vector<uint8_t> bytes(data + 1, data + size);
    bytes.resize(ReplySize(reply));
    CDrive drive(0);
    switch (reply) {
        case REPLY_ATA_IDENTIFY:
            CStorageInterface::ParseAtaIdentify(&drive, bytes.data());
            break;
        case REPLY_SMART_DATA:
            CStorageInterface::ParseSMARTAttributes(bytes.data(), &drive);
            break;
        case REPLY_NVME_IDENTIFY:
            CStorageInterface::ParseNVMeIdentify(&drive, bytes.data());
            break;
        default:
            CStorageInterface::ParseNVMeHealth(bytes.data(), &drive);
            break;
    }
    CReportGenerator_Buffer report;
    drive.Report(&report);
    ORVIKSDK::DeleteInstance();
    return 0;
}
