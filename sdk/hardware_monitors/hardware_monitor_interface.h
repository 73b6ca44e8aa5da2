#pragma once

#include <cstdint>

#include "sdk/core/interface.h"

class CLPCRegisterSpace;

// Finds the machine's sensor sources and keeps one monitor per source.
class CHardwareMonitorInterface : public CInterface {
public:
    // Board key and sum are read from the mainboard when needed, not kept.
    CHardwareMonitorInterface(int boardKey, int boardSum, int flags);

    int Init() override;
    void Close() override {}

    // Finds the Super I/O chips on configuration ports 0x2E and 0x4E and lists a CLPCIO
    // device for each; 1 when a chip was found on the last port probed.
    int DetectSuperIO();
    // Each probe recognises its vendor's chip behind the configuration port's space.
    int ProbeNSSuperIO(CLPCRegisterSpace* space);
    int ProbeSMSCSuperIO(CLPCRegisterSpace* space);
    int ProbeFintekSuperIO(CLPCRegisterSpace* space);
    int ProbeWinbondSuperIO(CLPCRegisterSpace* space);
    // Only at 0x2E and 0x4E; without the entry key the chip must already be open, and it is
    // left open.
    int ProbeITESuperIO(CLPCRegisterSpace* space, int port, int useEntryKey);

    int flags;

private:
    // The probes in detection order on one port, on a space found or made for it; 1 when one
    // of them recognised its chip.
    int ProbePort(uint16_t port);
};
