#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sdk/access/io_request.h"
#include "sdk/access/register_space.h"

struct stRegisterAccess {
    int operation;
    int registerIndex;
    uint32_t data;
};

// 256 byte registers behind a space without I/O space or access mutex; reads can be made to
// fail, and every request that reaches it is kept.
class FakeRegisterSpace : public CRegisterSpace {
public:
    FakeRegisterSpace() : CRegisterSpace(nullptr, REGSPACE_PMIO, 0, 0) {
        for (int i = 0; i < 256; ++i) {
            registers[i] = static_cast<uint8_t>(i);
        }
    }

    int ProcessRequest(CIORequest* request) override {
        accesses.push_back({request->operation, request->registerIndex, request->data});
        if (failing) {
            return 0;
        }
        const int index = request->registerIndex & 0xFF;
        switch (request->operation) {
            case IOREQ_BYTE | IOREQ_READ:
                request->data = (request->data & ~0xFFu) | registers[index];
                return 1;
            case IOREQ_WORD | IOREQ_READ:
                request->data = (request->data & ~0xFFFFu) | registers[index] |
                                static_cast<uint32_t>(registers[(index + 1) & 0xFF]) << 8;
                return 1;
            case IOREQ_BYTE | IOREQ_WRITE:
                registers[index] = static_cast<uint8_t>(request->data);
                return 1;
            default:
                return 0;
        }
    }

    std::array<uint8_t, 256> registers{};
    bool failing = false;
    std::vector<stRegisterAccess> accesses;
};
