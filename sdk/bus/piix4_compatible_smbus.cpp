#include "sdk/bus/piix4_compatible_smbus.h"

namespace {

constexpr int POLL_COUNT = 200;

}  // namespace

ATI_SB_SMBusRegisterSpace::ATI_SB_SMBusRegisterSpace(CIOSpace* ioSpace)
    : Intel_ICH1_SMBusRegisterSpace(ioSpace) {
    pollCount = POLL_COUNT;
}

VIA_VT82_SMBusRegisterSpace::VIA_VT82_SMBusRegisterSpace(CIOSpace* ioSpace)
    : Intel_ICH1_SMBusRegisterSpace(ioSpace) {
    pollCount = POLL_COUNT;
}
