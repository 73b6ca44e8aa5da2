#include "sdk/cpu/cpu_core.h"

#include <algorithm>
#include <iterator>

#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/cpu/cpu_class.h"
#include "sdk/cpu/cpu_thread.h"

namespace {

// Families whose multipliers are whole numbers.
constexpr int WHOLE_MULTIPLIER_CLASSES[] = {CPU_CLASS_INTEL_NEHALEM, CPU_CLASS_INTEL_SANDY_BRIDGE,
                                            CPU_CLASS_INTEL_HASWELL, CPU_CLASS_INTEL_SKYLAKE};

template <class T, class Match>
T* FindIn(const CTList<T>* list, Match match) {
    CTListIterator<T> iterator(list);
    for (T* each = iterator.GetFirst(); each != nullptr; each = iterator.GetNext()) {
        if (match(each)) {
            return each;
        }
    }
    return nullptr;
}

}  // namespace

float CacheHitRate(float hits, float misses) {
    if (hits + misses <= 0.0f) {
        return -1.0f;
    }
    return std::clamp(hits * 100.0f / (hits + misses), 0.0f, 100.0f);
}

CCPUCore::CCPUCore() : threads(new CTList<CCPUThread>) {}

CCPUCore::~CCPUCore() {
    delete threads;
}

CCPUThread* CCPUCore::GetFirstThread() const {
    CTListIterator<CCPUThread> iterator(threads);
    return iterator.GetFirst();
}

void CCPUCore::Update(int) {
    CCPUThread* first = GetFirstThread();
    if (first == nullptr) {
        return;
    }
    multiplier = first->multiplier;
    UpdateClock(first);
    temperature = first->coreTemperature;
    float hits = 0.0f;
    float misses = 0.0f;
    CTListIterator<CCPUThread> iterator(threads);
    for (CCPUThread* thread = iterator.GetFirst(); thread != nullptr; thread = iterator.GetNext()) {
        if (thread->cacheHitsSensor != nullptr && thread->cacheMissesSensor != nullptr) {
            hits += thread->cacheHitsSensor->value;
            misses += thread->cacheMissesSensor->value;
        }
    }
    const float rate = CacheHitRate(hits, misses);
    if (rate >= 0.0f && cacheHitRateSensor != nullptr) {
        cacheHitRateSensor->SetValue(rate, 1);
    }
}

void CCPUCore::UpdateClock(CCPUThread* first) {
    if (busClock > 0.0f && multiplier > 0.0f) {
        clock = busClock * multiplier;
        first->clockSensor->raw = TruncateToInt(clock);
        first->clockSensor->SetValue(clock, 1);
        clocks[clockRingPosition] = clock;
        clockRingPosition = clockRingPosition >= CPU_CORE_CLOCK_RING_SIZE - 1 ? 0 : clockRingPosition + 1;
        return;
    }
    clock = first->effectiveClock > 0.0f ? first->effectiveClock : first->tscClock;
    if (multiplier > 0.0f || busClock <= 0.0f || clock <= 0.0f) {
        return;
    }
    const int family = CPUClassFamily(first->classCode);
    const bool whole = std::find(std::begin(WHOLE_MULTIPLIER_CLASSES), std::end(WHOLE_MULTIPLIER_CLASSES),
                                 family) != std::end(WHOLE_MULTIPLIER_CLASSES);
    // A step count beyond the integers (a glitched clock) derives no multiplier.
    const float derived = whole ? static_cast<float>(RoundToInt(clock / busClock))
                                : static_cast<float>(TruncateToInt(2.0f * clock / busClock + 0.5f)) * 0.5f;
    if (derived > 0.0f) {
        clock = busClock * derived;
        multiplier = clock / busClock;
    }
}

int CCPUCore::SetTjMax(float value) {
    CTListIterator<CCPUThread> iterator(threads);
    for (CCPUThread* thread = iterator.GetFirst(); thread != nullptr; thread = iterator.GetNext()) {
        if (auto* sensor = dynamic_cast<CTemperatureSensor*>(thread->coreTemperatureSensor)) {
            sensor->reference = value;
        }
    }
    return 1;
}

float CCPUCore::GetTjMax() const {
    CCPUThread* first = GetFirstThread();
    auto* sensor =
        first != nullptr ? dynamic_cast<CTemperatureSensor*>(first->coreTemperatureSensor) : nullptr;
    return sensor != nullptr ? sensor->reference : -1.0f;
}

CCPUComplex::CCPUComplex(int complexId) : complexId(complexId), cores(new CTList<CCPUCore>) {}

CCPUComplex::~CCPUComplex() {
    delete cores;
}

CCPUCore* CCPUComplex::FindCore(int id) const {
    return FindIn(cores, [id](const CCPUCore* core) { return core->coreId == id; });
}

CCPUNode::CCPUNode(int nodeId) : nodeId(nodeId), complexes(new CTList<CCPUComplex>) {}

CCPUNode::~CCPUNode() {
    complexes->DeleteAll();
    delete complexes;
}

CCPUComplex* CCPUNode::FindComplex(int id) const {
    return FindIn(complexes, [id](const CCPUComplex* complex) { return complex->complexId == id; });
}
