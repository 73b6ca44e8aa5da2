#pragma once

// The reader of the memory modules' SPD EEPROMs and of their thermal sensors, over the
// SMBus interface. That interface is not part of this build, so no module is found and no
// thermal sensor exists to refresh.
class CSPDInterface {
public:
    // Called with -1 before each address the scan probes.
    using ProgressFunction = void (*)(int);

    // 1 when at least one module was recorded.
    int Scan(ProgressFunction) { return 0; }
    void DecodeModules(ProgressFunction) {}
    void UpdateTemperatures() {}

    int slotCount = 8;
    int boardId = -1;
};
