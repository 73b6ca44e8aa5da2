#include "sdk/hardware_monitors/board_tables.h"

#include "sdk/hardware_monitors/hardware_monitor.h"

namespace {

bool Matches(const stBoardMatch& match, int value) {
    const bool listed = value == match.values[0] || value == match.values[1];
    switch (match.kind) {
        case BOARD_MATCH_ONE_OF:
            return listed;
        case BOARD_MATCH_NONE_OF:
            return !listed;
        default:
            return true;
    }
}

bool Matches(const stBoardTableEntry& entry, const stBoardContext& board) {
    return static_cast<int>(entry.boardKey) == board.boardId && Matches(entry.cpuCode, board.cpuCode) &&
           Matches(entry.port, board.port) && Matches(entry.boardSum, board.boardSum);
}

}  // namespace

void ApplyBoardTables(CHardwareMonitor* monitor, const stBoardTableEntry* entries, size_t count,
                      const stBoardContext& board) {
    for (size_t i = 0; i < count; ++i) {
        const stBoardTableEntry& entry = entries[i];
        if (!Matches(entry, board)) {
            continue;
        }
        if (entry.voltages != nullptr) {
            monitor->voltageTable = entry.voltages;
        }
        if (entry.temperatures != nullptr) {
            monitor->temperatureTable = entry.temperatures;
        }
        if (entry.fans != nullptr) {
            monitor->fanTable = entry.fans;
        }
    }
}
