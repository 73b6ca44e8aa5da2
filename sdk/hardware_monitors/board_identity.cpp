#include "sdk/hardware_monitors/board_identity.h"

#include "sdk/core/device.h"
#include "sdk/core/orviksdk.h"
#include "sdk/firmware/dmi_interface.h"

namespace {

bool IsOneOf(int value, BoardKeys keys) {
    for (uint32_t key : keys) {
        if (static_cast<uint32_t>(value) == key) {
            return true;
        }
    }
    return false;
}

}  // namespace

int GetBoardKey() {
    CMainboard* mainboard = ORVIKSDK::GetInstance()->mainboard;
    return mainboard != nullptr ? mainboard->boardKey : -1;
}

bool BoardKeyIsOneOf(BoardKeys keys) {
    return IsOneOf(GetBoardKey(), keys);
}

CDMI_System* FindSystemInformation() {
    CDMIInterface* dmi = ORVIKSDK::GetInstance()->dmiInterface;
    return dmi != nullptr ? static_cast<CDMI_System*>(dmi->FindStructure(DMI_TYPE_SYSTEM)) : nullptr;
}

const CDMI_Baseboard* FindBaseboardInformation() {
    CDMIInterface* dmi = ORVIKSDK::GetInstance()->dmiInterface;
    return dmi != nullptr ? static_cast<const CDMI_Baseboard*>(dmi->FindStructure(DMI_TYPE_BASEBOARD))
                          : nullptr;
}

bool SystemProductHashIsOneOf(BoardKeys keys) {
    const CDMI_System* system = FindSystemInformation();
    return system != nullptr && system->product[0] != '\0' &&
           IsOneOf(ORVIKSDK::HashString(system->product), keys);
}
