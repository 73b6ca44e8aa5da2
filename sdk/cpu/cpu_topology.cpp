/*
 * Turns the APIC ids of the logical processors into a tree of packages, nodes, complexes and
 * cores, then hangs the sensors on that tree and reports it. BuildTopology drives the work in a
 * fixed order: ids for each thread, one processor for each distinct package id, nodes and
 * complexes, then BuildCores, then AttachSensors. Each step looks up what the earlier ones
 * created, so the order cannot be changed. A rebuild starts by discarding the previous processors
 * and cores, while the threads stay and receive new ids and ordinals.
 */
#include <algorithm>
#include <set>
#include <vector>

#include "sdk/core/orviksdk.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"
#include "sdk/core/timer.h"
#include "sdk/cpu/cache_descriptor.h"
#include "sdk/cpu/cpu_core.h"
#include "sdk/cpu/cpu_interface.h"
#include "sdk/cpu/cpu_thread.h"
#include "sdk/cpu/processor.h"

namespace {

constexpr int LABEL_SIZE = 64;

// How often 1 doubles before it reaches the value; 0 below 2.
int Doublings(int value) {
    // Rounds up: 6 gives 3, because 1, 2 and 4 are still below 6 and 8 is not. The limit of 31
    // ends the loop before 1 would be shifted into the sign bit.
    int shift = 0;
    while (shift < 31 && (1 << shift) < value) {
        ++shift;
    }
    return shift;
}

// The package, core and SMT ids from the APIC id. The masks span the whole id, so that the
// bits above the low byte stay in the package id and out of the core and SMT ids.
void DeriveIds(CCPUThread* thread) {
    // With 16 threads and 8 cores the package shift is 4 and the SMT shift is 1. APIC id 27 then
    // gives package 1, leaves 11 inside the package, and splits that into core 5 and SMT 1.
    const int threads = thread->GetThreadsPerPackage();
    // At least 1, since the count divides the threads further down.
    const int cores = std::max(thread->GetCoresPerPackage(), 1);
    // Raises the stored count but does not lower it, so a larger figure already on the thread
    // still sets the package shift.
    if (thread->threadsPerPackage < threads) {
        thread->threadsPerPackage = threads;
    }
    int packageShift = Doublings(thread->threadsPerPackage);
    // An override can only widen the field inside the package. A narrower one would let core bits
    // spill into the package id and split one package into several.
    if (thread->packageShiftOverride > 0 && thread->packageShiftOverride > packageShift) {
        packageShift = thread->packageShiftOverride;
    }
    const auto apic = static_cast<unsigned>(thread->apicId);
    thread->packageId = static_cast<int>(apic >> packageShift);
    const unsigned inPackage = apic & ((1u << packageShift) - 1);
    const int smtShift = Doublings(threads / cores);
    thread->coreId = static_cast<int>(inPackage >> smtShift);
    thread->smtId = static_cast<int>(inPackage & ((1u << smtShift) - 1));
}

// A null sensor is skipped, so callers pass whatever the providers left unset without testing it.
// The index is ORed in, which keeps the bits the id already carries.
void Attach(CProcessor* processor, CSensor* sensor, int index) {
    if (sensor != nullptr) {
        sensor->id |= index;
        processor->AddSensor(sensor);
    }
}

// The format has to take exactly one int, the ordinal. The index goes into the id and the ordinal
// into the visible name, and the two may differ.
void AttachNamed(CProcessor* processor, CSensor* sensor, int index, const char* format, int ordinal) {
    if (sensor != nullptr) {
        FormatToBuffer(sensor->name, sizeof(sensor->name), format, ordinal);
        Attach(processor, sensor, index);
    }
}

// How many copies of the cache the package has: one per group of threads that share it.
int CountInstances(const CProcessor* processor, const CCacheDescriptor* cache) {
    // The count has to be a power of two for the negated value to work as a mask. With 6 sharing
    // threads it becomes 8, so APIC ids 0 to 15 fall into groups 0 and 8 and give two instances. A
    // count of 1 masks nothing, and each distinct id is its own group.
    const int sharing = std::max(RoundUpToPowerOfTwo(cache->threadsSharing), 1);
    std::set<int> groups;
    CTListIterator<CCPUThread> iterator(processor->threads);
    for (CCPUThread* thread = iterator.GetFirst(); thread != nullptr; thread = iterator.GetNext()) {
        groups.insert(thread->apicId & -sharing);
    }
    return static_cast<int>(groups.size());
}

void WriteTreeLine(CReportGenerator* report, const char* label) {
    report->WriteLineF(label, "\t", "%s", "");
}

}  // namespace

// The same pointer goes into the interface's own list and the SDK's device list, so removal has to
// take it out of both.
void CCPUInterface::AddProcessor(CProcessor* processor) {
    processors->AddTail(processor);
    ORVIKSDK::GetInstance()->devices->AddTail(processor);
}

// The list is typed for devices, but AddProcessor fills it with CProcessor objects, which is what
// the cast relies on. Returns null when no processor has the index.
CProcessor* CCPUInterface::FindProcessor(int socketIndex) const {
    CTListIterator<CDevice> iterator(processors);
    for (CDevice* device = iterator.GetFirst(); device != nullptr; device = iterator.GetNext()) {
        auto* processor = static_cast<CProcessor*>(device);
        if (processor->socketIndex == socketIndex) {
            return processor;
        }
    }
    return nullptr;
}

// Package ids come from APIC bits and may have gaps, unlike socket indexes, which count up from 0.
// Null tells BuildTopology that the package still needs a processor.
CProcessor* CCPUInterface::FindProcessorByPackage(int packageId) const {
    CTListIterator<CDevice> iterator(processors);
    for (CDevice* device = iterator.GetFirst(); device != nullptr; device = iterator.GetNext()) {
        auto* processor = static_cast<CProcessor*>(device);
        if (processor->packageId == packageId) {
            return processor;
        }
    }
    return nullptr;
}

void CCPUInterface::UpdateProcessors() {
    CTListIterator<CDevice> iterator(processors);
    for (CDevice* device = iterator.GetFirst(); device != nullptr; device = iterator.GetNext()) {
        auto* processor = static_cast<CProcessor*>(device);
        // Copied before the update, so that UpdateSensors runs with the interface's current clocks
        // in place.
        processor->externalBusClock = externalBusClock;
        processor->coresBusClock = coresBusClock;
        processor->UpdateSensors(flags);
    }
}

void CCPUInterface::RemoveProcessors() {
    CTList<CDevice>* devices = ORVIKSDK::GetInstance()->devices;
    CTListIterator<CDevice> iterator(processors);
    for (CDevice* device = iterator.GetFirst(); device != nullptr; device = iterator.GetNext()) {
        // Taken out of the SDK's list before the delete, which would otherwise leave a dangling
        // pointer there.
        devices->Remove(device);
        delete device;
    }
    // The objects are already gone, so the list has only to be emptied. The socket count restarts
    // with it, and the next build numbers from 0 again.
    processors->RemoveAll();
    socketCount = 0;
}

// APIC ids that are not distinct (firmware that leaves them all 0, or processors that could
// not be pinned) say nothing of the topology: the threads are then numbered in order.
void CCPUInterface::BuildTopology() {
    std::set<int> apicIds;
    CTListIterator<CCPUThread> iterator(threads);
    // GetFirst starts the iterator over, which lets this one object serve all the passes over the
    // threads below.
    for (CCPUThread* thread = iterator.GetFirst(); thread != nullptr; thread = iterator.GetNext()) {
        apicIds.insert(thread->apicId);
    }
    // A single duplicate is enough to renumber every thread. Four threads that all report 0 give a
    // set of 1 against a count of 4, and become 0, 1, 2 and 3.
    if (static_cast<int>(apicIds.size()) != threads->GetCount()) {
        int next = 0;
        for (CCPUThread* thread = iterator.GetFirst(); thread != nullptr; thread = iterator.GetNext()) {
            thread->apicId = next++;
        }
    }
    // Has to follow the renumbering, since the ids are cut from apicId, and precede the lookups by
    // package id.
    for (CCPUThread* thread = iterator.GetFirst(); thread != nullptr; thread = iterator.GetNext()) {
        DeriveIds(thread);
    }
    // Old processors must go first, or the search below would find them by package id and keep
    // their stale contents.
    RemoveProcessors();
    for (CCPUThread* thread = iterator.GetFirst(); thread != nullptr; thread = iterator.GetNext()) {
        if (FindProcessorByPackage(thread->packageId) != nullptr) {
            continue;
        }
        auto* processor = new CProcessor;
        // Sockets are numbered in the order their packages first appear: package ids 0 and 2
        // become sockets 0 and 1.
        processor->socketIndex = socketCount++;
        processor->packageId = thread->packageId;
        AddProcessor(processor);
    }
    for (CCPUThread* thread = iterator.GetFirst(); thread != nullptr; thread = iterator.GetNext()) {
        CProcessor* processor = FindProcessorByPackage(thread->packageId);
        // A negative node id means none is known. The node list stays null until some thread has a
        // node, and ReportAPICs picks its layout by that null.
        if (processor == nullptr || thread->nodeId < 0) {
            continue;
        }
        if (processor->nodes == nullptr) {
            processor->nodes = new CTList<CCPUNode>;
        }
        CCPUNode* node = processor->FindNode(thread->nodeId);
        if (node == nullptr) {
            node = new CCPUNode(thread->nodeId);
            processor->nodes->AddTail(node);
        }
        // A thread with a node but no complex id still gets a complex, with the default id of -1,
        // so its core has a place in the tree.
        if (node->FindComplex(thread->complexId) == nullptr) {
            node->complexes->AddTail(new CCPUComplex(thread->complexId));
        }
    }
    // Needs the nodes and complexes above to file the cores under them; the sensor step after it
    // walks the cores and threads filed here.
    BuildCores();
    CTListIterator<CDevice> processorIterator(processors);
    for (CDevice* device = processorIterator.GetFirst(); device != nullptr;
         device = processorIterator.GetNext()) {
        AttachSensors(static_cast<CProcessor*>(device));
    }
}

void CCPUInterface::BuildCores() {
    // When BuildTopology gets here the old processors are gone and the new ones have no cores yet,
    // so no processor list points at the cores being deleted.
    cores->DeleteAll();
    int threadOrdinal = 0;
    int coreOrdinal = 0;
    CTListIterator<CCPUThread> iterator(threads);
    for (CCPUThread* thread = iterator.GetFirst(); thread != nullptr; thread = iterator.GetNext()) {
        thread->threadOrdinal = threadOrdinal++;
        CProcessor* processor = FindProcessorByPackage(thread->packageId);
        if (processor == nullptr) {
            continue;
        }
        // Searched within the processor because core ids repeat from one package to the next. The
        // ordinal runs on across packages: after a first package of four cores, core 0 of the
        // second has ordinal 4.
        CCPUCore* core = processor->FindCore(thread->coreId);
        if (core == nullptr) {
            core = new CCPUCore;
            core->coreId = thread->coreId;
            processor->cores->AddTail(core);
            cores->AddTail(core);
            // Set only on the thread that creates the core; its siblings keep the value they had.
            // Readers therefore take the ordinal from the core's first thread.
            thread->coreOrdinal = coreOrdinal++;
        }
        core->threads->AddTail(thread);
        processor->threads->AddTail(thread);
        CCPUNode* node = processor->FindNode(thread->nodeId);
        CCPUComplex* complex = node != nullptr ? node->FindComplex(thread->complexId) : nullptr;
        // Sibling threads all pass here with the same core, and the test keeps it from entering
        // the complex twice.
        if (complex != nullptr && complex->FindCore(thread->coreId) == nullptr) {
            complex->cores->AddTail(core);
        }
    }
}

void CCPUInterface::AttachSensors(CProcessor* processor) {
    CCPUThread* first = processor->GetFirstThread();
    if (first != nullptr) {
        CTListIterator<CCacheDescriptor> caches(first->cacheDescriptors);
        for (CCacheDescriptor* cache = caches.GetFirst(); cache != nullptr; cache = caches.GetNext()) {
            for (int instance = CountInstances(processor, cache); instance > 0; --instance) {
                // The same descriptor is added once per instance, not copied. A cache shared by 2
                // threads in a package of 16 appears 8 times. The first thread's caches stand for
                // the whole package.
                processor->cacheInstances->AddTail(cache);
            }
        }
        const int index = CPUSensorIndex(processor->packageId);
        for (CSensor* sensor : {first->packageTemperatureSensor, first->graphicsTemperatureSensor,
                                first->packageTemperature2Sensor, first->packageTemperature3Sensor}) {
            Attach(processor, sensor, index);
        }
        for (CSensor* sensor : {first->packagePowerSensor, first->coresPowerSensor}) {
            // The core loop below makes the opposite test on the same two sensors, so each is
            // attached either once for the package or once per core. The voltage sensor is divided
            // the same way.
            if (!IsPerCorePower(sensor)) {
                Attach(processor, sensor, index);
            }
        }
        for (CSensor* sensor :
             {first->graphicsPowerSensor, first->uncorePowerSensor, first->memoryPowerSensor}) {
            Attach(processor, sensor, index);
        }
        if (!IsPerCoreVID(first->coreVoltageSensor)) {
            Attach(processor, first->coreVoltageSensor, index);
        }
        for (CSensor* sensor : first->voltageOffsetSensors) {
            Attach(processor, sensor, index);
        }
        Attach(processor, first->packagePower2Sensor, index);
        Attach(processor, first->packagePower3Sensor, index);
    }
    CTListIterator<CCPUCore> coreIterator(processor->cores);
    for (CCPUCore* core = coreIterator.GetFirst(); core != nullptr; core = coreIterator.GetNext()) {
        CCPUThread* thread = core->GetFirstThread();
        if (thread == nullptr) {
            continue;
        }
        // The id takes the hardware core id, which may have gaps, while the name takes the running
        // ordinal. A core with id 8 that is seventh in order is shown as "Core #6".
        const int index = CPUSensorIndex(core->coreId);
        const int ordinal = thread->coreOrdinal;
        AttachNamed(processor, thread->coreTemperatureSensor, index, "Core #%d", ordinal);
        if (IsPerCoreVID(thread->coreVoltageSensor)) {
            AttachNamed(processor, thread->coreVoltageSensor, index, "VID #%d", ordinal);
        }
        for (CSensor* sensor : {thread->packagePowerSensor, thread->coresPowerSensor}) {
            if (IsPerCorePower(sensor)) {
                AttachNamed(processor, sensor, index, "Core #%d", ordinal);
            }
        }
        AttachNamed(processor, thread->clockSensor, index, "Core #%d", ordinal);
        // A hit rate needs both counts, so a core lacking either gets no such sensor. The new one
        // is entered in the SDK's sensor list as well as on the core and the processor.
        if (thread->cacheHitsSensor != nullptr && thread->cacheMissesSensor != nullptr) {
            core->cacheHitRateSensor = new CPerformanceSensor(0);
            ORVIKSDK::GetInstance()->sensors->AddTail(core->cacheHitRateSensor);
            AttachNamed(processor, core->cacheHitRateSensor, index, "LLC Hit Rate (Core #%d)", ordinal);
        }
    }
    CTList<CCPUCore> preferred;
    processor->FindPreferredCores(&preferred);
    CTListIterator<CCPUCore> preferredIterator(&preferred);
    for (CCPUCore* core = preferredIterator.GetFirst(); core != nullptr; core = preferredIterator.GetNext()) {
        // ORed in to keep other flags. Nothing has to clear it here, because each build creates
        // its cores anew.
        core->flags |= CPU_CORE_FLAG_PREFERRED;
    }
}

void CCPUInterface::Report(CReportGenerator* report) {
    report->WriteLine("Number of sockets", "\t\t", "%d", socketCount);
    report->WriteLine("Number of threads", "\t\t", "%d", logicalProcessorCount);
    report->NewLine();
    report->WriteSubSection("APICs");
    ReportAPICs(report);
    report->NewLine();
    report->WriteSubSection("Timers");
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    if (CTimer* timer = sdk->GetACPITimer()) {
        // The frequency is in Hz: 3579545 prints as 3.580 MHz. A timer that is not available gets
        // no line.
        report->WriteLineF("\tACPI timer", "\t\t", "%.3f MHz", timer->frequency / 1e6);
    }
    if (CTimer* timer = sdk->GetPerformanceTimer()) {
        report->WriteLineF("\tPerf timer", "\t\t", "%.3f MHz", timer->frequency / 1e6);
    }
    if (CTimer* timer = sdk->GetSystemTimer()) {
        report->WriteLineF("\tSys timer", "\t\t", "%.3f KHz", timer->frequency / 1000);
    }
    report->NewLine();
    report->NewLine();
    report->WriteSubSection("Processors Information");
    CTListIterator<CDevice> iterator(processors);
    for (CDevice* device = iterator.GetFirst(); device != nullptr; device = iterator.GetNext()) {
        device->Report(report);
    }
    report->NewLine();
}

void CCPUInterface::ReportAPICs(CReportGenerator* report) {
    char label[LABEL_SIZE];
    // One label buffer serves this lambda and the loops around it, so each label has to be written
    // out before the next is formatted. The indents are parameters because a core sits deeper when
    // nodes and complexes are shown above it.
    auto writeCore = [&](const CCPUCore* core, const char* coreIndent, const char* threadIndent) {
        CCPUThread* first = core->GetFirstThread();
        if (first != nullptr) {
            FormatToBuffer(label, LABEL_SIZE, "%s-- Core %d (ID %d)", coreIndent, first->coreOrdinal,
                           core->coreId);
        } else {
            FormatToBuffer(label, LABEL_SIZE, "%s-- Core %d", coreIndent, core->coreId);
        }
        WriteTreeLine(report, label);
        CTListIterator<CCPUThread> threadIterator(core->threads);
        for (CCPUThread* thread = threadIterator.GetFirst(); thread != nullptr;
             thread = threadIterator.GetNext()) {
            FormatToBuffer(label, LABEL_SIZE, "%s-- Thread %d", threadIndent, thread->threadOrdinal);
            // Prints the id the topology was built from, which is the running number if
            // BuildTopology had to replace the ids.
            report->WriteLineF(label, "\t", "%d", thread->apicId);
        }
    };
    CTListIterator<CDevice> iterator(processors);
    for (CDevice* device = iterator.GetFirst(); device != nullptr; device = iterator.GetNext()) {
        auto* processor = static_cast<CProcessor*>(device);
        FormatToBuffer(label, LABEL_SIZE, "Socket %d", processor->socketIndex);
        WriteTreeLine(report, label);
        // Without nodes the cores hang directly under the socket. Otherwise they are reached
        // through the complexes, and the processor's own core list is not used.
        if (processor->nodes == nullptr) {
            CTListIterator<CCPUCore> coreIterator(processor->cores);
            for (CCPUCore* core = coreIterator.GetFirst(); core != nullptr; core = coreIterator.GetNext()) {
                writeCore(core, "\t", "\t\t");
            }
            continue;
        }
        CTListIterator<CCPUNode> nodeIterator(processor->nodes);
        for (CCPUNode* node = nodeIterator.GetFirst(); node != nullptr; node = nodeIterator.GetNext()) {
            FormatToBuffer(label, LABEL_SIZE, "\t-- Node %d", node->nodeId);
            WriteTreeLine(report, label);
            CTListIterator<CCPUComplex> complexIterator(node->complexes);
            for (CCPUComplex* complex = complexIterator.GetFirst(); complex != nullptr;
                 complex = complexIterator.GetNext()) {
                FormatToBuffer(label, LABEL_SIZE, "\t\t-- CCX %d", complex->complexId);
                WriteTreeLine(report, label);
                CTListIterator<CCPUCore> coreIterator(complex->cores);
                for (CCPUCore* core = coreIterator.GetFirst(); core != nullptr;
                     core = coreIterator.GetNext()) {
                    writeCore(core, "\t\t\t", "\t\t\t\t");
                }
            }
        }
    }
}
