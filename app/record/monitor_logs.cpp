/*
 * Writes a recording to disk: a CSV file and curve pictures for single rows, and multi-curve
 * pictures per device. WriteMonitorLogs finds a root folder through LogsRoot, lets
 * WriteMachineFiles build the folder tree and walk the rows, and clears the rows' points
 * afterwards. WriteRowFiles handles one row; WriteClassGraphs picks the rows for a class or a pair
 * of classes, and WriteClassGraph names and draws them. Files get their paths from UniqueName and
 * their content through WriteWholeFile. Results are 1 or 0 and are joined with &=, so one failure
 * marks the whole recording but does not stop the files after it.
 */
#include "app/record/monitor_logs.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "app/monitor/monitor.h"
#include "app/record/graph_manager.h"
#include "app/shell/application_services.h"
#include "app/shell/calvanex_app.h"
#include "app/view/calvanex_view.h"
#include "app/view/monitor_tree_item_list.h"
#include "app/view/tree_builder.h"
#include "platform/files/file_system.h"
#include "platform/files/replacing_file.h"
#include "platform/text/crt_printf.h"
#include "sdk/core/report_generator.h"
#include "sdk/core/sensor.h"
#include "sdk/core/text_utils.h"

namespace {

// One entry of a lookup table that TextOf searches by class code, so the order of the entries does
// not matter while the codes are distinct.
struct stClassText {
    int classCode;
    const char16_t* text;
};

// Words after a row's name in its file title.
constexpr stClassText ROW_TITLE_WORDS[] = {
    {SENSOR_CLASS_VOLTAGE, u" Voltage"},
    {SENSOR_CLASS_TEMPERATURE, u" Temperature"},
    {SENSOR_CLASS_FAN, u" Fan"},
    {SENSOR_CLASS_CURRENT, u" Current"},
    {SENSOR_CLASS_POWER, u" Power"},
    {SENSOR_CLASS_FAN_PWM, u" Fan PWM"},
    {SENSOR_CLASS_PUMP_PWM, u" Pump PWM"},
    {SENSOR_CLASS_WATER_LEVEL, u" Water Level"},
    {SENSOR_CLASS_POSITION, u" Position"},
    {SENSOR_CLASS_CAPACITY, u" Capacity"},
    {SENSOR_CLASS_CASE_OPEN, u" Case Open"},
    {SENSOR_CLASS_LEVEL, u" Level"},
    {SENSOR_CLASS_UTILIZATION, u" Utilization"},
};

// Value-axis labels; temperatures carry the recording's unit.
constexpr stClassText Y_LABELS[] = {
    {SENSOR_CLASS_VOLTAGE, u"Voltage (Volts)"},
    {SENSOR_CLASS_FAN, u"Rotation Speed (RPM)"},
    {SENSOR_CLASS_CURRENT, u"Current (Amps)"},
    {SENSOR_CLASS_POWER, u"Power (Watts)"},
    {SENSOR_CLASS_FAN_PWM, u"Rotation Speed (%)"},
    {SENSOR_CLASS_PUMP_PWM, u"Pump flow (%)"},
    {SENSOR_CLASS_WATER_LEVEL, u"Water Level (%)"},
    {SENSOR_CLASS_POSITION, u"Position (no unit)"},
    {SENSOR_CLASS_CAPACITY, u"Capacity (mWh)"},
    {SENSOR_CLASS_CASE_OPEN, u"Case Open (no unit)"},
    {SENSOR_CLASS_LEVEL, u"Level (%)"},
    {SENSOR_CLASS_UTILIZATION, u"Utilization (%)"},
    {SENSOR_CLASS_CLOCK, u"Clock Speed (MHz)"},
    {SENSOR_CLASS_BANDWIDTH, u"Bandwidth (Mbps)"},
    {SENSOR_CLASS_PERFORMANCE, u"Performance Limit"},
};

// The classes of the multi-curve pictures: their names in the class title and in the file name.
struct stGraphClass {
    int classCode;
    const char16_t* groupName;
    const char16_t* fileSuffix;
};

// Each class used in FIRST_SET or SECOND_SET needs an entry here. WriteClassGraph skips a class
// without one, and its picture would then carry neither the class title nor the file suffix.
constexpr stGraphClass GRAPH_CLASSES[] = {
    {SENSOR_CLASS_VOLTAGE, u"Voltages", u"_voltage"},
    {SENSOR_CLASS_TEMPERATURE, u"Temperatures", u"_temperature"},
    {SENSOR_CLASS_FAN, u"Fans", u"_fan"},
    {SENSOR_CLASS_POWER, u"Powers", u"_power"},
    {SENSOR_CLASS_UTILIZATION, u"Utilizations", u"_utilization"},
    {SENSOR_CLASS_CLOCK, u"Clock Speed", u"_clockspeed"},
    {SENSOR_CLASS_BANDWIDTH, u"Bandwidth", u"_bandwidth"},
    {SENSOR_CLASS_PERFORMANCE, u"Performance", u"_performance"},
};

// A multi-curve picture's classes; second 0 for a single class.
struct stClassPair {
    int first;
    int second;
};

// Drawn at the first picture size. The order inside a pair fixes the axis and the name: the first
// class gets the first value axis and the first suffix.
constexpr stClassPair FIRST_SET[] = {
    {SENSOR_CLASS_TEMPERATURE, 0},
    {SENSOR_CLASS_POWER, 0},
    {SENSOR_CLASS_UTILIZATION, 0},
    {SENSOR_CLASS_VOLTAGE, 0},
    {SENSOR_CLASS_FAN, 0},
    {SENSOR_CLASS_CLOCK, 0},
    {SENSOR_CLASS_BANDWIDTH, 0},
    {SENSOR_CLASS_PERFORMANCE, 0},
    {SENSOR_CLASS_UTILIZATION, SENSOR_CLASS_CLOCK},
    {SENSOR_CLASS_UTILIZATION, SENSOR_CLASS_POWER},
    {SENSOR_CLASS_UTILIZATION, SENSOR_CLASS_VOLTAGE},
    {SENSOR_CLASS_UTILIZATION, SENSOR_CLASS_TEMPERATURE},
    {SENSOR_CLASS_TEMPERATURE, SENSOR_CLASS_POWER},
    {SENSOR_CLASS_TEMPERATURE, SENSOR_CLASS_CLOCK},
    {SENSOR_CLASS_TEMPERATURE, SENSOR_CLASS_FAN},
};

// Drawn at the second picture size: FIRST_SET without the entries that involve clock, bandwidth or
// performance.
constexpr stClassPair SECOND_SET[] = {
    {SENSOR_CLASS_TEMPERATURE, 0},
    {SENSOR_CLASS_POWER, 0},
    {SENSOR_CLASS_UTILIZATION, 0},
    {SENSOR_CLASS_VOLTAGE, 0},
    {SENSOR_CLASS_FAN, 0},
    {SENSOR_CLASS_UTILIZATION, SENSOR_CLASS_POWER},
    {SENSOR_CLASS_UTILIZATION, SENSOR_CLASS_VOLTAGE},
    {SENSOR_CLASS_UTILIZATION, SENSOR_CLASS_TEMPERATURE},
    {SENSOR_CLASS_TEMPERATURE, SENSOR_CLASS_POWER},
    {SENSOR_CLASS_TEMPERATURE, SENSOR_CLASS_FAN},
};

// Indexed by month number less one. The names are part of the date folder's name and do not follow
// the locale.
constexpr const char16_t* MONTHS[] = {u"JAN", u"FEB", u"MAR", u"APR", u"MAY", u"JUN",
                                      u"JUL", u"AUG", u"SEP", u"OCT", u"NOV", u"DEC"};

constexpr char16_t TIME_LABEL[] = u"Time (seconds)";
// Used for a class that has no entry in Y_LABELS.
constexpr char16_t OTHER_Y_LABEL[] = u"Y Unit";
// Rows with this many points or fewer write nothing.
constexpr int FEWEST_POINTS = 2;
// The last of the numbered names, overwritten once all are taken.
constexpr int LAST_NAME_NUMBER = 9;
// The limit itself takes the larger font: a width of 499 gives size 10, a width of 500 gives 14.
constexpr int SMALL_FONT_BELOW_WIDTH = 500;
constexpr int FONT_SIZE = 14;
constexpr int SMALL_FONT_SIZE = 10;
// A COLORREF holds blue in its high byte and red in its low one, so 0xF9EAEA is a pale blue and
// 0x800000 a dark blue.
constexpr COLORREF CLASS_GRAPH_BACKGROUND = 0xFFFFFF;
constexpr COLORREF CLASS_GRAPH_PLOT = 0xF9EAEA;
constexpr COLORREF CLASS_GRAPH_TITLE = 0x800000;

// A row's class word can hold more than the class code. It must pass through here before it is
// compared with a SENSOR_CLASS value.
int ClassOf(int classWord) {
    return classWord & SENSOR_CLASS_MASK;
}

// The table's length is taken from its type, so a table can grow without a change here. A code
// that is not found gives the caller's own text.
template <size_t N>
const char16_t* TextOf(const stClassText (&table)[N], int classCode, const char16_t* otherwise) {
    const auto* found = std::find_if(std::begin(table), std::end(table),
                                     [&](const stClassText& entry) { return entry.classCode == classCode; });
    return found != std::end(table) ? found->text : otherwise;
}

// Null for a class that has no name in the multi-curve pictures; the caller has to test for it.
const stGraphClass* GraphClassOf(int classCode) {
    const auto* found = std::find_if(std::begin(GRAPH_CLASSES), std::end(GRAPH_CLASSES),
                                     [&](const stGraphClass& entry) { return entry.classCode == classCode; });
    return found != std::end(GRAPH_CLASSES) ? found : nullptr;
}

// Temperature is settled before the lookup because its label depends on the unit and Y_LABELS has
// no entry for it. Any unit other than Fahrenheit is labelled as Celsius.
const char16_t* YLabel(int classCode, int recordingUnit) {
    if (classCode == SENSOR_CLASS_TEMPERATURE) {
        return recordingUnit == TEMPERATURE_UNIT_FAHRENHEIT ? u"Temperature (\u00B0F)"
                                                            : u"Temperature (\u00B0C)";
    }
    return TextOf(Y_LABELS, classCode, OTHER_Y_LABEL);
}

int FontSizeFor(int width) {
    return width < SMALL_FONT_BELOW_WIDTH ? SMALL_FONT_SIZE : FONT_SIZE;
}

// Joins the name as it stands. A slash inside it would address a deeper folder, so names built
// from hardware or user text are stripped before they come here.
std::u16string InFolder(const std::u16string& folder, std::u16string_view name) {
    return folder + u"/" + std::u16string(name);
}

// A line feed from a hardware text or a tab from a settings label would make a file name no
// shell or file manager shows as it is.
std::u16string WithoutControlCharacters(std::u16string text) {
    // Removes the control codes below 0x20 and those from 0x7F to 0x9F, without putting anything
    // in their place: "Fan", line feed, "1" becomes "Fan1".
    std::erase_if(text, [](char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); });
    return text;
}

// ':' and '/' out of a name the recording's files take, cut to what the rule reads, so that
// no part of it can name another folder.
std::u16string FileTitle(std::u16string_view text) {
    char16_t title[CLASS_GRAPH_TEXT_SIZE];
    // One place is kept for the closing zero, which the in-place strip below relies on: at most
    // 511 characters are kept.
    text = text.substr(0, CLASS_GRAPH_TEXT_SIZE - 1);
    text.copy(title, text.size());
    title[text.size()] = 0;
    CCalvanexApp::StripColonsAndSlashes(title);
    return WithoutControlCharacters(title);
}

// The size handed over is that of the name field, not the length of the text in it.
std::u16string MachineName(const CMonitor* machine) {
    return FromAnsi(machine->name, sizeof machine->name);
}

// A folder of that name counts as taken too. A path whose attributes cannot be read for whatever
// reason counts as free.
bool Exists(const std::u16string& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// B.E, else the first of B_1.E .. B_9.E not taken, else B_9.E.
std::u16string UniqueName(const std::u16string& folder, const std::u16string& base,
                          std::u16string_view extension) {
    std::u16string path = InFolder(folder, base + u"." + std::u16string(extension));
    // The path is tested before the next one is built. With B.E and B_1.E taken, the loop builds
    // B_1.E, then B_2.E, and stops there. At number 9 it builds B_9.E and ends without asking
    // whether that is taken.
    for (int number = 1; Exists(path) && number <= LAST_NAME_NUMBER; ++number) {
        char16_t suffix[FORMAT_STAGING_SIZE];
        // The suffix brings its own dot, so the extension is added directly behind it.
        platform::FormatWide(suffix, std::size(suffix), u"_%d.", number);
        path = InFolder(folder, base + suffix + std::u16string(extension));
    }
    return path;
}

// The file is written beside its name and takes the name's place only when complete.
template <typename Write>
int WriteWholeFile(const std::u16string& path, Write write) {
    platform::ReplacingFile file;
    // The stream is asked for only after a successful open. When the open or the write fails,
    // Commit is not reached and the file does not take its name's place.
    if (file.Open(path.c_str()) == 0 || write(file.Stream()) == 0) {
        return 0;
    }
    return file.Commit();
}

// One line per point: seconds and value, each quoted, with a closing comma.
int WriteCsv(std::FILE* stream, CTList<C2DPoint>* points) {
    CReportGenerator_TXT text(stream);
    CTListIterator<C2DPoint> each(points);
    for (C2DPoint* point = each.GetFirst(); point != nullptr; point = each.GetNext()) {
        // A point at 12 seconds with the value 45.5 becomes "12.0","45.5", on a line of its own.
        text.Write("\"%.1f\",\"%.1f\",\n", point->x, point->y);
    }
    return 1;
}

// The size counts the closing zero and must be at least 1. Longer text is cut: a label field of 64
// keeps 63 characters.
void CopyText(char16_t* target, int size, std::u16string_view text) {
    text = text.substr(0, static_cast<size_t>(size) - 1);
    text.copy(target, text.size());
    target[text.size()] = 0;
}

// The result is ignored because the folder may already be there. Only the last part of the path is
// created, so a parent has to be made before its children.
void MakeFolder(const std::u16string& path) {
    CreateDirectoryW(path.c_str(), nullptr);
}

}  // namespace

// The folders of one recording, nested as root, date, machine, then one per picture size and one
// for CSV. WriteMachineFiles fills them in; WriteRowFiles takes an empty csv or secondGraphs as
// "do not write these".
struct CMonitorLogWriter::stFolders {
    std::u16string date;
    std::u16string machine;
    // Empty where the options ask for no files.
    std::u16string firstGraphs;
    std::u16string secondGraphs;
    std::u16string csv;
};

// One run of WriteClassGraphs: which classes to draw, at what size and into which folder. The
// pairs are not owned; they point into the constant tables above.
struct CMonitorLogWriter::stGraphSet {
    const stClassPair* pairs;
    size_t count;
    std::u16string folder;
    int width;
    int height;
};

CMonitorLogWriter::CMonitorLogWriter(CApplicationServices& services, const CCalvanexView& view)
    : m_services(services), m_view(view) {}

// The program's folder wins when it can be written in, or when there is no data folder to turn to.
// A read-only program folder with a data folder set gives the data folder. The result is empty
// when the chosen parent is null or empty.
std::u16string CMonitorLogWriter::DefaultLogsFolder(const char16_t* programFolder,
                                                    const char16_t* dataFolder) {
    const bool hasData = dataFolder != nullptr && dataFolder[0] != 0;
    // An installed program's folder is not its users' to write in (root may write anywhere).
    const bool underProgram =
        programFolder != nullptr && (_waccess(programFolder, ACCESS_WRITE) == 0 || !hasData);
    const char16_t* parent = underProgram ? programFolder : dataFolder;
    if (parent == nullptr || parent[0] == 0) {
        return {};
    }
    return InFolder(parent, LOGS_FOLDER_NAME);
}

// Dereferences the settings without a test, so WriteMonitorLogs checks them before it calls this.
std::u16string CMonitorLogWriter::LogsRoot() const {
    const CCalvanexSettings& settings = *m_services.GetSettings();
    const char16_t* programFolder = m_services.GetProgramFolder();
    std::u16string root = settings.logsFolder;
    // A relative folder is read from the program's folder, as the current directory was.
    if (!root.empty() && root.front() != u'/' && programFolder != nullptr && programFolder[0] != 0) {
        root = InFolder(programFolder, root);
    }
    // An empty setting is given an error code of its own, so that it takes the same way to the
    // default folder as one that cannot be created. A folder that already exists is the usual case
    // and counts as success.
    const DWORD made = root.empty() ? ERROR_PATH_NOT_FOUND : SHCreateDirectoryExW(root.c_str());
    if (made == ERROR_SUCCESS || made == ERROR_ALREADY_EXISTS) {
        return root;
    }
    // For this recording only: a folder that is missing today (an unplugged disk) stays the
    // user's choice.
    std::u16string fallback = DefaultLogsFolder(programFolder, settings.dataFolder);
    if (!fallback.empty()) {
        MakeFolder(fallback);
    }
    return fallback;
}

// Returns 1 only when every file that was due has been written. Without settings it returns before
// anything is touched, and the rows keep their points.
int CMonitorLogWriter::WriteMonitorLogs(CMonitorTreeItemList& rows, const SYSTEMTIME& now) {
    const CCalvanexSettings* settings = m_services.GetSettings();
    if (settings == nullptr) {
        return 0;
    }
    // Paired with the call at the end of this method. A new early return in between would have to
    // reset the cursor as well.
    m_services.SetWaitCursor(1);
    const std::u16string root = LogsRoot();
    std::u16string dateFolder;
    // Without a folder to write in nothing is written; the points go all the same.
    const int written = root.empty() ? 0 : WriteMachineFiles(rows, root, now, &dateFolder);
    CTListIterator<CTreeItem> each(rows.rows);
    // Must stay behind WriteMachineFiles, which reads the points for the CSV files and the
    // pictures.
    for (CTreeItem* row = each.GetFirst(); row != nullptr; row = each.GetNext()) {
        if (row->graphPoints != nullptr) {
            row->ClearGraphPoints();
        }
    }
    if (written == 0) {
        m_services.SetStatusText(LOG_WRITE_FAILED_TEXT);
    }
    // The date folder's name is set before the first file is written, so the folder is opened
    // after a partial failure too. It stays empty only when there was no root.
    if (settings->logOpen > 0 && !dateFolder.empty()) {
        m_services.OpenWithShell(dateFolder.c_str());
    }
    m_services.SetWaitCursor(0);
    return written;
}

int CMonitorLogWriter::WriteMachineFiles(CMonitorTreeItemList& rows, const std::u16string& root,
                                         const SYSTEMTIME& now, std::u16string* dateFolder) {
    const CCalvanexSettings* settings = m_services.GetSettings();
    CMonitor* machine = m_services.FindMonitorByIndex(rows.monitor);
    stFolders folders;
    char16_t name[CLASS_GRAPH_TEXT_SIZE];
    // The hour is not padded but the minute is: seven minutes past nine reads 9h07. Two recordings
    // within the same minute share a folder, and UniqueName then numbers the later files. The
    // clamp keeps a month outside 1 to 12 from reading past MONTHS.
    platform::FormatWide(name, std::size(name), u"[%02d %s %04d - %dh%02d]", now.wDay,
                         MONTHS[std::clamp<int>(now.wMonth, 1, 12) - 1], now.wYear, now.wHour, now.wMinute);
    folders.date = InFolder(root, name);
    MakeFolder(folders.date);
    *dateFolder = folders.date;
    if (machine != nullptr) {
        // The slash is removed so that the name stays a single folder. The brackets put around it
        // keep a name such as ".." from meaning the parent folder.
        std::u16string machineName = WithoutControlCharacters(MachineName(machine));
        std::erase(machineName, u'/');
        folders.machine = InFolder(folders.date, u"[" + machineName + u"]");
    } else {
        platform::FormatWide(name, std::size(name), u"[PC_%d]", rows.monitor);
        folders.machine = InFolder(folders.date, name);
    }
    MakeFolder(folders.machine);
    // Row pictures and class pictures share this folder, so either option creates it.
    if (settings->logGraph > 0 || settings->logGraphMulti > 0) {
        platform::FormatWide(name, std::size(name), u"[%dx%d]", settings->graphWidth, settings->graphHeight);
        folders.firstGraphs = InFolder(folders.machine, name);
        MakeFolder(folders.firstGraphs);
        if (settings->logSet2 > 0) {
            // If both sizes are equal, both sets land in the same folder, and UniqueName keeps the
            // second picture of a title apart from the first.
            platform::FormatWide(name, std::size(name), u"[%dx%d]", settings->graph2Width,
                                 settings->graph2Height);
            folders.secondGraphs = InFolder(folders.machine, name);
            MakeFolder(folders.secondGraphs);
        }
    }
    if (settings->logCsv > 0) {
        folders.csv = InFolder(folders.machine, u"[CSV]");
        MakeFolder(folders.csv);
    }
    // Starts at 1, so a recording with nothing to write counts as a success.
    int written = 1;
    CTListIterator<CTreeItem> each(rows.rows);
    for (CTreeItem* row = each.GetFirst(); row != nullptr; row = each.GetNext()) {
        // At least three points are needed, which is also the fewest that SplineCurve smooths
        // instead of copying.
        if (row->graphPoints != nullptr && row->graphPoints->GetCount() > FEWEST_POINTS) {
            written &= WriteRowFiles(machine, row, folders);
        }
    }
    if (settings->logGraphMulti > 0) {
        written &= WriteClassGraphs(machine, rows.monitor,
                                    {FIRST_SET, std::size(FIRST_SET), folders.firstGraphs,
                                     settings->graphWidth, settings->graphHeight});
        if (settings->logSet2 > 0) {
            written &= WriteClassGraphs(machine, rows.monitor,
                                        {SECOND_SET, std::size(SECOND_SET), folders.secondGraphs,
                                         settings->graph2Width, settings->graph2Height});
        }
    }
    return written;
}

// Builds one title and uses it for the CSV file and for the pictures of both sizes, so the files
// of a row can be matched by name.
int CMonitorLogWriter::WriteRowFiles(CMonitor* machine, CTreeItem* row, const stFolders& folders) {
    const CCalvanexSettings& settings = *m_services.GetSettings();
    const int classCode = ClassOf(row->classWord);
    std::u16string title;
    std::u16string subTitle = u"Machine name : unknown";
    if (machine != nullptr) {
        // With a machine, the title is the device label, the row's name and the class word;
        // without one, it is the row's name alone.
        title = DeviceLabel(machine, row->device) + u" ";
        subTitle = u"Machine name : " + MachineName(machine);
    }
    title += row->name;
    if (machine != nullptr) {
        title += TextOf(ROW_TITLE_WORDS, classCode, u"");
    }
    // The cleaned text serves as the file name and also as the title drawn in the picture.
    title = FileTitle(title);
    int written = 1;
    if (!folders.csv.empty()) {
        written &= WriteWholeFile(UniqueName(folders.csv, title, u"csv"),
                                  [&](std::FILE* stream) { return WriteCsv(stream, row->graphPoints); });
    }
    // Tests the option and not the folder, because firstGraphs is also set when only class
    // pictures are wanted.
    if (settings.logGraph <= 0) {
        return written;
    }
    float low = 0.0f;
    float high = 0.0f;
    // Gives the curve room above and below: values from 40 to 60 move out by 8 and 12, to an axis
    // from 32 to 72.
    WidenValueRange(row->minValue, row->maxValue, &low, &high);
    // The values are matched by position, so they must follow the field order of
    // SensorGraphRequest. The title pointers lead into the local strings above, which must stay
    // unchanged until the last picture is drawn. The file is null until draw sets it.
    SensorGraphRequest request{title.c_str(),
                               subTitle.c_str(),
                               nullptr,
                               TIME_LABEL,
                               YLabel(classCode, m_services.GetRecordingTempUnit()),
                               settings.graphWidth,
                               settings.graphHeight,
                               GRAPH_CURVE_SMOOTH,
                               row->graphPoints,
                               row->minTime,
                               row->maxTime,
                               low,
                               high,
                               nullptr,
                               FontSizeFor(settings.graphWidth),
                               settings.graphThickness};
    // Holds the request by reference, so the size and font changed below take effect when the
    // second picture is drawn.
    auto draw = [&request](std::FILE* stream) {
        request.file = stream;
        return CGraphManager::DrawSensorGraph(&request);
    };
    written &= WriteWholeFile(UniqueName(folders.firstGraphs, title, u"bmp"), draw);
    if (!folders.secondGraphs.empty()) {
        request.width = settings.graph2Width;
        request.height = settings.graph2Height;
        request.fontSize = FontSizeFor(settings.graph2Width);
        written &= WriteWholeFile(UniqueName(folders.secondGraphs, title, u"bmp"), draw);
    }
    return written;
}

// Tries every pair of the set on every device of the machine. Without a machine there are no
// devices to go through, which is not a failure.
int CMonitorLogWriter::WriteClassGraphs(CMonitor* machine, int monitorIndex, const stGraphSet& set) {
    if (machine == nullptr) {
        return 1;
    }
    const CCalvanexSettings& settings = *m_services.GetSettings();
    const int recordingUnit = m_services.GetRecordingTempUnit();
    int written = 1;
    const int deviceCount = machine->GetDeviceCount();
    for (int device = 0; device < deviceCount; ++device) {
        for (size_t i = 0; i < set.count; ++i) {
            const stClassPair& pair = set.pairs[i];
            // Made anew for each pair, so that no rows or second label from the previous pair
            // carry over.
            ClassGraphRequest request{};
            const int first = m_view.CollectSensorRows(monitorIndex, device, pair.first, &request.firstRows);
            const int second = pair.second != 0 ? m_view.CollectSensorRows(monitorIndex, device, pair.second,
                                                                           &request.secondRows)
                                                : 0;
            // A single class needs two rows to fill a multi-curve picture; a pair needs at least
            // one row of each class. Three temperatures without a fan pass as a single class but
            // not as the temperature and fan pair.
            if (pair.second == 0 ? first < 2 : (first < 1 || second < 1)) {
                continue;
            }
            request.width = set.width;
            request.height = set.height;
            request.fontSize = FontSizeFor(set.width);
            request.backgroundColor = CLASS_GRAPH_BACKGROUND;
            request.plotColor = CLASS_GRAPH_PLOT;
            request.titleColor = CLASS_GRAPH_TITLE;
            request.curveWidth = settings.graphThickness;
            CopyText(request.xLabel, CLASS_GRAPH_LABEL_SIZE, TIME_LABEL);
            CopyText(request.firstYLabel, CLASS_GRAPH_LABEL_SIZE, YLabel(pair.first, recordingUnit));
            if (second > 0) {
                CopyText(request.secondYLabel, CLASS_GRAPH_LABEL_SIZE, YLabel(pair.second, recordingUnit));
            }
            written &= WriteClassGraph(machine, &request, set.folder);
        }
    }
    return written;
}

// Completes a request whose rows, size, colours and labels are already set: it adds the titles and
// the stream, then draws. An empty first list counts as nothing to do.
int CMonitorLogWriter::WriteClassGraph(CMonitor* machine, ClassGraphRequest* request,
                                       const std::u16string& folder) {
    CTListIterator<CTreeItem> firstRows(&request->firstRows);
    const CTreeItem* firstRow = firstRows.GetFirst();
    if (firstRow == nullptr) {
        return 1;
    }
    char deviceName[MONITOR_DEVICE_NAME_SIZE] = {};
    // The first row speaks for all of them, since WriteClassGraphs collects the rows of one device
    // at a time.
    if (machine != nullptr && machine->GetDeviceName(firstRow->device, deviceName) != 0) {
        CopyText(request->title, CLASS_GRAPH_TEXT_SIZE, FromAnsi(deviceName, sizeof deviceName));
    } else {
        platform::FormatWide(request->title, CLASS_GRAPH_TEXT_SIZE, u"Device_%d", firstRow->device);
    }
    std::u16string classTitle;
    // Only the file name is cleaned; the title in the picture keeps its colons and slashes.
    std::u16string fileName = FileTitle(request->title);
    CTList<CTreeItem>* groups[] = {&request->firstRows, &request->secondRows};
    for (CTList<CTreeItem>* group : groups) {
        CTListIterator<CTreeItem> rows(group);
        const CTreeItem* row = rows.GetFirst();
        // The first row of a group decides the class of the whole group. A single-class request
        // has an empty second list, which gives a null row and is skipped.
        const stGraphClass* graphClass = row != nullptr ? GraphClassOf(ClassOf(row->classWord)) : nullptr;
        if (graphClass == nullptr) {
            continue;
        }
        // Utilization with power gives the class title "Utilizations - Powers" and adds
        // "_utilization_power" to the file name.
        classTitle +=
            classTitle.empty() ? graphClass->groupName : u" - " + std::u16string(graphClass->groupName);
        fileName += graphClass->fileSuffix;
    }
    CopyText(request->classTitle, CLASS_GRAPH_TEXT_SIZE, classTitle);
    // The stream exists only once WriteWholeFile has opened the file, so it is put into the
    // request here, just before drawing.
    return WriteWholeFile(UniqueName(folder, fileName, u"bmp"), [request](std::FILE* stream) {
        request->file = stream;
        return CGraphManager::DrawMultiGraph(request);
    });
}
