#pragma once

#include <cstdint>
#include <initializer_list>

class CDMI_Baseboard;
class CDMI_System;

// Board gates are written as the 32-bit patterns of the keys.
using BoardKeys = std::initializer_list<uint32_t>;

// The mainboard's board key, -1 without mainboard device.
int GetBoardKey();
bool BoardKeyIsOneOf(BoardKeys keys);
// The SMBIOS system information, null without DMI interface or structure.
CDMI_System* FindSystemInformation();
// The SMBIOS baseboard information, null without DMI interface or structure.
const CDMI_Baseboard* FindBaseboardInformation();
// True when the SMBIOS system product is not empty and its board hash is one of the keys.
bool SystemProductHashIsOneOf(BoardKeys keys);
