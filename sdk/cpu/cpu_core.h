#pragma once

#include "sdk/core/list.h"

class CCPUThread;
class CSensor;

constexpr int CPU_CORE_CLOCK_RING_SIZE = 10;
constexpr int CPU_CORE_FLAG_PREFERRED = 0x1;

// One core of a package: its logical processors (not owned) and what their first one
// measures. The clock comes from the bus clock and the multiplier when both are known.
class CCPUCore {
public:
    CCPUCore();
    CCPUCore(const CCPUCore&) = delete;
    CCPUCore& operator=(const CCPUCore&) = delete;
    virtual ~CCPUCore();

    CCPUThread* GetFirstThread() const;
    void Update(int flags);
    void UpdateClock(CCPUThread* first);
    // The reference of every thread's core temperature; always 1.
    int SetTjMax(float value);
    // -1.0 without a core temperature.
    float GetTjMax() const;

    int coreId = -1;
    int flags = 0;
    CTList<CCPUThread>* threads;
    float clock = -1.0f;
    float multiplier = -1.0f;
    float busClock = -1.0f;
    float temperature = -1.0f;
    int clockRingPosition = 0;
    float clocks[CPU_CORE_CLOCK_RING_SIZE] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f,
                                              -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    CSensor* cacheHitRateSensor = nullptr;
};

// The cores that share one level-3 cache (not owned).
class CCPUComplex {
public:
    explicit CCPUComplex(int complexId);
    CCPUComplex(const CCPUComplex&) = delete;
    CCPUComplex& operator=(const CCPUComplex&) = delete;
    virtual ~CCPUComplex();

    CCPUCore* FindCore(int id) const;

    int complexId;
    CTList<CCPUCore>* cores;
};

// One NUMA node of a package, with its complexes (owned).
class CCPUNode {
public:
    explicit CCPUNode(int nodeId);
    CCPUNode(const CCPUNode&) = delete;
    CCPUNode& operator=(const CCPUNode&) = delete;
    virtual ~CCPUNode();

    CCPUComplex* FindComplex(int id) const;

    int nodeId;
    CTList<CCPUComplex>* complexes;
};

// The hit rate in percent of summed hit and miss counts; -1.0 without any.
float CacheHitRate(float hits, float misses);
