#pragma once

#include <string>

#include "platform/kernel/local_time.h"

class CApplicationServices;
class CCalvanexView;
class CMonitor;
class CMonitorTreeItemList;
class CTreeItem;
struct ClassGraphRequest;

constexpr char16_t LOGS_FOLDER_NAME[] = u"logs";
constexpr char16_t LOG_WRITE_FAILED_TEXT[] = u"Some log files could not be written";

// The files of a stopped recording for one machine: below the logs folder a folder named by
// the date and time, in it one per machine with the sensor pictures, the multi-curve pictures
// per device and the CSV files, as the options ask. Every file is written beside its name and
// put in its place only once complete, so a crash or a full disk never leaves a broken file
// and never spoils one written before; a file that cannot be written is left out, the others
// are still written, and the status text says so. Names that come from machines and devices
// can add no folder level and bring no control characters. GUI thread, under the application
// mutex.
class CMonitorLogWriter {
public:
    CMonitorLogWriter(CApplicationServices& services, const CCalvanexView& view);

    // The machine's files, written at the given local time; every row's points are cleared
    // afterwards. 1 when every file due was written.
    int WriteMonitorLogs(CMonitorTreeItemList& rows, const SYSTEMTIME& now);
    // One multi-curve picture of the request's rows into the folder, numbered as the sensor
    // pictures are, so that two devices of one name each keep theirs. 1 when written.
    int WriteClassGraph(CMonitor* machine, ClassGraphRequest* request, const std::u16string& folder);

    // Where recordings go unless the user chose a folder: "logs" in the program's folder when
    // the program may write there, else in the data folder; empty without either.
    static std::u16string DefaultLogsFolder(const char16_t* programFolder, const char16_t* dataFolder);

private:
    struct stFolders;
    struct stGraphSet;

    // The logs folder made with its parents, else the default one; empty without either.
    std::u16string LogsRoot() const;
    // The machine's folders below the root and its files in them; 1 when every file was written.
    int WriteMachineFiles(CMonitorTreeItemList& rows, const std::u16string& root, const SYSTEMTIME& now,
                          std::u16string* dateFolder);
    int WriteRowFiles(CMonitor* machine, CTreeItem* row, const stFolders& folders);
    int WriteClassGraphs(CMonitor* machine, int monitorIndex, const stGraphSet& set);

    CApplicationServices& m_services;
    const CCalvanexView& m_view;
};
