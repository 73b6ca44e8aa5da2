#pragma once

#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "sdk/display/display_adapter.h"
#include "sdk/display/display_api.h"

// A query of a display API as one number, for tables of cases: it answers 1 or 0 and gives
// its value through the pointer; a power in percent comes back negated, so that a case also
// checks the unit.
using ApiQuery = std::function<int(CDisplayAPI*, CDisplayAdapter*, float*)>;

inline int QueryTemperature(CDisplayAPI* api, CDisplayAdapter* adapter, float* value) {
    return api->GetTemperature(adapter, value);
}

inline int QueryVoltage(CDisplayAPI* api, CDisplayAdapter* adapter, float* value) {
    return api->GetCoreVoltage(adapter, value);
}

inline ApiQuery QueryFan(int index) {
    return [index](CDisplayAPI* api, CDisplayAdapter* adapter, float* value) {
        return api->GetFanSpeed(adapter, index, value);
    };
}

inline ApiQuery QueryUtilization(int domain) {
    return [domain](CDisplayAPI* api, CDisplayAdapter* adapter, float* value) {
        return api->GetUtilization(adapter, domain, value);
    };
}

inline ApiQuery QueryPower(int index) {
    return [index](CDisplayAPI* api, CDisplayAdapter* adapter, float* value) {
        int unit = -1;
        const int answered = api->GetPower(adapter, index, value, &unit);
        if (unit == POWER_UNIT_PERCENT) {
            *value = -*value;
        }
        return answered;
    };
}

inline ApiQuery QueryGraphicsClock(int level) {
    return [level](CDisplayAPI* api, CDisplayAdapter* adapter, float* value) {
        float minimum = 0, maximum = 0;
        return api->GetGraphicsClock(adapter, level, value, &minimum, &maximum);
    };
}

inline ApiQuery QueryMemoryClock(int level) {
    return [level](CDisplayAPI* api, CDisplayAdapter* adapter, float* value) {
        float minimum = 0, maximum = 0;
        return api->GetMemoryClock(adapter, level, value, &minimum, &maximum);
    };
}

template <int (CDisplayAPI::*Query)(CDisplayAdapter*, int*)>
int QueryInteger(CDisplayAPI* api, CDisplayAdapter* adapter, float* value) {
    int answer = 0;
    const int answered = (api->*Query)(adapter, &answer);
    *value = static_cast<float>(answer);
    return answered;
}

inline void ExpectAnswer(const ApiQuery& query, CDisplayAPI* api, CDisplayAdapter* adapter, int answers,
                         float expected) {
    float value = 0.0f;
    ASSERT_EQ(query(api, adapter, &value), answers);
    if (answers) {
        EXPECT_FLOAT_EQ(value, expected);
    }
}

// A case's description as a test name.
inline std::string TestName(const char* text) {
    std::string name;
    for (const char* c = text; *c != 0; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

constexpr auto NAMED_BY_WHY = [](const auto& info) { return TestName(info.param.why); };
