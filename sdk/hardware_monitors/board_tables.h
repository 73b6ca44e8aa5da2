#pragma once

#include <cstddef>
#include <cstdint>

struct stSensorLabelEntry;
struct stVoltageLabelEntry;
class CHardwareMonitor;

enum : int {
    BOARD_MATCH_ANY,
    BOARD_MATCH_ONE_OF,
    BOARD_MATCH_NONE_OF,
};

// A condition on one value of the board: any value, one of the values, or none of them. An
// unused second value repeats the first.
struct stBoardMatch {
    int kind;
    int values[2];
};

constexpr stBoardMatch BOARD_ANY = {BOARD_MATCH_ANY, {0, 0}};

constexpr stBoardMatch BoardValueIs(int value) {
    return {BOARD_MATCH_ONE_OF, {value, value}};
}

constexpr stBoardMatch BoardValueIsNot(int first, int second) {
    return {BOARD_MATCH_NONE_OF, {first, second}};
}

constexpr stBoardMatch BoardValueIsNot(int value) {
    return BoardValueIsNot(value, value);
}

// What a board entry is compared with.
struct stBoardContext {
    int boardId;
    int boardSum;
    int cpuCode;
    // The Super I/O configuration port, -1 without one.
    int port;
};

// One board's label tables for a chip class. A null table keeps what the chip has; an empty
// table (only the end row) hides that class of inputs.
struct stBoardTableEntry {
    uint32_t boardKey;
    stBoardMatch cpuCode;
    stBoardMatch port;
    stBoardMatch boardSum;
    const stVoltageLabelEntry* voltages;
    const stSensorLabelEntry* temperatures;
    const stSensorLabelEntry* fans;
};

// Every entry that matches the board sets its tables, in list order, so that a later entry
// overrides an earlier one table by table.
void ApplyBoardTables(CHardwareMonitor* monitor, const stBoardTableEntry* entries, size_t count,
                      const stBoardContext& board);
