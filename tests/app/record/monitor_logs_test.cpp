/*
 * Checks what a stopped recording leaves on disk: which folders and files appear, what they
 * contain, and what happens to the rows and the status text. The fixture puts a scripted monitor
 * behind the view, fills rows with timed points, and runs a writer for a fixed stop time below a
 * temporary folder. Tests then compare the complete list of files, so an unexpected file fails
 * them just as a missing one does. Rows must exist before the writer runs, and writing empties
 * their points, so a second write needs new ones.
 */
#include "app/record/monitor_logs.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "app/record/graph_manager.h"
#include "platform/text/utf8.h"
#include "tests/app/record/bmp_reader.h"
#include "tests/app/view/window_fixture.h"
#include "tests/decimal_comma_locale.h"

namespace {

namespace fs = std::filesystem;

// 3 March 2018, 14:05.
constexpr SYSTEMTIME STOP_TIME = {2018, 3, 6, 3, 14, 5, 0, 0};
// The folder name stops at the minute, so recordings stopped within the same minute share it and
// their files have to be numbered.
constexpr char DATE_FOLDER[] = "[03 MAR 2018 - 14h05]";

std::string ReadFile(const fs::path& path) {
    // Binary mode keeps carriage returns as they are, which the comparisons with "\r\n" line ends
    // need.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file below the folder, as paths relative to it, sorted.
std::vector<std::string> FilesBelow(const fs::path& folder) {
    std::vector<std::string> files;
    // A folder that was never made counts as empty; the recursive iterator would throw on it.
    if (!fs::exists(folder)) {
        return files;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(fs::relative(entry.path(), folder).string());
        }
    }
    // Directory order is unspecified, so sorting is what makes the result comparable. Expected
    // lists have to be in plain byte order too, where a space and a dot come before an underscore.
    std::sort(files.begin(), files.end());
    return files;
}

// A machine whose devices and sensors the test names: counts and indexes take only the valid
// sensors, as a monitor's do.
class CNamedMonitor : public CMonitor {
public:
    struct stSensor {
        int device;
        int classCode;
        std::string name;
        float value;
        bool valid = true;
    };

    explicit CNamedMonitor(const char* name) : CMonitor(MONITOR_TYPE_LOCAL, name) {}

    int GetDeviceCount() override { return static_cast<int>(devices.size()); }
    int GetDeviceType(int) override { return 0; }
    int GetDeviceName(int device, char* out) override {
        if (device < 0 || device >= GetDeviceCount()) {
            return 0;
        }
        std::strcpy(out, devices[device].c_str());
        return 1;
    }
    // Counts with the same Matches test that GetSensor uses, so indexes from 0 to count - 1 each
    // find a sensor. Changing one without the other would break that.
    int GetSensorCount(int device, int classCode) override {
        int count = 0;
        for (const stSensor& sensor : sensors) {
            count += Matches(sensor, device, classCode) ? 1 : 0;
        }
        return count;
    }
    int GetSensor(int device, int index, int classCode, int* id, char** name, char** unit, int* raw,
                  float* value, float* min, float* max) override {
        for (stSensor& sensor : sensors) {
            // The index drops only on a match, because && skips the decrement otherwise. With an
            // invalid sensor in front of two valid ones, index 1 passes over the invalid one,
            // falls to 0 on the first valid one and returns the second. The name pointer refers to
            // the string inside sensors, so it lasts only until that vector or string changes.
            if (Matches(sensor, device, classCode) && index-- == 0) {
                *id = classCode;
                *name = sensor.name.data();
                *unit = m_unit;
                *raw = -1;
                *value = sensor.value;
                *min = sensor.value;
                *max = sensor.value;
                return 1;
            }
        }
        return 0;
    }

    std::vector<std::string> devices = {"Board"};
    std::vector<stSensor> sensors;

private:
    static bool Matches(const stSensor& sensor, int device, int classCode) {
        // A device or class code of -1 matches any. An invalid sensor never matches, so clearing
        // its flag shifts the indexes of those after it.
        return sensor.valid && (device == -1 || sensor.device == device) &&
               (classCode == -1 || sensor.classCode == classCode);
    }

    char m_unit[4] = "";
};

class MonitorLogsTest : public ViewTest {
protected:
    // Tests start with CSV output on, pictures off and no opening of the folder, and switch on
    // what they need. The base SetUp runs first because the lines after it change settings and
    // services of the fixture.
    void SetUp() override {
        ViewTest::SetUp();
        // The machine's index matches its place in services.monitors and the default monitor
        // number 0 used by the helpers below.
        machine.listIndex = 0;
        services.monitors = {&machine};
        SetText(settings.logsFolder, platform::Utf16FromUtf8(Logs().string()));
        settings.logGraph = 0;
        settings.logGraphMulti = 0;
        settings.logCsv = 1;
        settings.logOpen = 0;
        settings.graphWidth = 750;
        settings.graphHeight = 500;
    }

    fs::path Logs() const { return fs::path(folder.Path()) / "logs"; }
    fs::path MachineFolder(const std::string& machineName = "[Desk]") const {
        return Logs() / DATE_FOLDER / machineName;
    }

    // A sensor row of the machine with a point every 500 ms.
    CTreeItem* AddRecordedRow(const char16_t* name, int device, int index, int classCode,
                              const std::vector<float>& values, int monitor = 0) {
        CTreeItem* row = AddRow(name, monitor, device, index, classCode | index);
        uint32_t elapsed = 0;
        for (float value : values) {
            // Time advances before the point is stored, so the first one lies one tick after the
            // start and no row has a point at time 0.
            row->AddGraphPoint(elapsed += TREE_TICK_MS, value);
        }
        return row;
    }

    int Write(int monitor = 0) {
        CMonitorLogWriter writer(services, view);
        // The row list is dereferenced without a check, so a row must have been added for this
        // monitor first. Each call makes a new writer, which means no state carries over between
        // two writes except what is on disk and in the view.
        return writer.WriteMonitorLogs(*view.FindRowList(monitor), STOP_TIME);
    }

    CNamedMonitor machine{"Desk"};
};

TEST_F(MonitorLogsTest, CsvFilesHoldEveryPointInTheCLocale) {
    // Set before anything is written, so that a number formatted with the current locale would
    // come out as 45,0 and differ from the golden file.
    DecimalCommaLocale german;
    CTreeItem* row =
        AddRecordedRow(u"CPU", 0, 0, SENSOR_CLASS_TEMPERATURE, {45.0f, 45.25f, -0.04f, 1234.56f, 7.0f});
    // The five values end at 2.5 s and this point follows at 12.5 s, so the file must take its
    // times from the points and not from their position in the list.
    row->AddGraphPoint(12500, 45.0f);
    // Two points are too few for a file of their own; the single file expected below proves that
    // this row was left out.
    AddRecordedRow(u"Too short", 0, 1, SENSOR_CLASS_TEMPERATURE, {1.0f, 2.0f});

    EXPECT_EQ(Write(), 1);

    EXPECT_EQ(FilesBelow(Logs()), (std::vector<std::string>{std::string(DATE_FOLDER) +
                                                            "/[Desk]/[CSV]/Board CPU Temperature.csv"}));
    EXPECT_EQ(ReadFile(MachineFolder() / "[CSV]" / "Board CPU Temperature.csv"),
              ReadFile(fs::path(CALVANEX_GOLDEN) / "small_recording.csv"));
    // Writing also resets the row: its points are gone and its limits are back at their unset
    // marks, ready for another recording.
    EXPECT_EQ(row->graphPoints->GetCount(), 0);
    EXPECT_EQ(row->minTime, SENSOR_UNSET_MIN);
    EXPECT_EQ(row->maxValue, SENSOR_UNSET_MAX);
    EXPECT_EQ(std::u16string(services.GetStatusText()), u"");
    // The checks have run by now, but without such a locale they show nothing about the decimal
    // separator, so the test reports itself as skipped.
    if (!german.Active()) {
        GTEST_SKIP() << "no decimal-comma locale on this machine";
    }
}

// Control characters go too: a display's name ends in a line feed, a saved label may hold a
// tab.
TEST_F(MonitorLogsTest, NamesCannotLeaveTheirFolder) {
    std::strcpy(machine.name, "]/../../../escaped\x1B/[");
    machine.devices = {"Board: A/B\n"};
    AddRecordedRow(u"CPU \"Package\" / Die", 0, 0, SENSOR_CLASS_TEMPERATURE, {40.0f, 41.0f, 42.0f});
    AddRecordedRow(u"..", 0, 1, SENSOR_CLASS_FAN, {900.0f, 950.0f, 1000.0f});
    AddRecordedRow(u"Pump\tA\r\n\u0085", 0, 2, SENSOR_CLASS_FAN, {900.0f, 950.0f, 1000.0f});

    EXPECT_EQ(Write(), 1);

    const std::string machineFolder = std::string(DATE_FOLDER) + "/[]......escaped[]/[CSV]/";
    // Lists from the temporary folder itself and not from the logs folder, so a file that climbed
    // out of the logs would show up. Slashes, colons and control characters are dropped, while
    // dots, brackets and quotes stay: "Board: A/B\n" becomes "Board AB", and the two spaces in the
    // second name are those on either side of a removed slash.
    EXPECT_EQ(FilesBelow(folder.Path()),
              (std::vector<std::string>{
                  "logs/" + machineFolder + "Board AB .. Fan.csv",
                  "logs/" + machineFolder + "Board AB CPU \"Package\"  Die Temperature.csv",
                  "logs/" + machineFolder + "Board AB PumpA Fan.csv",
              }));
}

TEST_F(MonitorLogsTest, ElevenStopsInAMinuteNumberTheFilesAndOverwriteTheLast) {
    for (int stop = 0; stop < 11; ++stop) {
        // On the first pass there is no list yet. Later the old row has to go, or it would still
        // stand in the list beside the new one of the same name.
        if (CMonitorTreeItemList* list = view.FindRowList(0)) {
            list->rows->DeleteAll();
        }
        // The last value is the stop's number, which tells the files apart afterwards. Stop 0 gets
        // the plain name and stops 1 to 9 the suffixes _1 to _9; stop 10 finds no free number and
        // replaces _9, which therefore ends in 10.0 while _8 keeps 8.0.
        AddRecordedRow(u"CPU", 0, 0, SENSOR_CLASS_TEMPERATURE, {1.0f, 2.0f, static_cast<float>(stop)});
        EXPECT_EQ(Write(), 1) << stop;
    }
    std::vector<std::string> expected = {"Board CPU Temperature.csv"};
    for (int number = 1; number <= 9; ++number) {
        expected.push_back("Board CPU Temperature_" + std::to_string(number) + ".csv");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesBelow(MachineFolder() / "[CSV]"), expected);
    EXPECT_EQ(ReadFile(MachineFolder() / "[CSV]" / "Board CPU Temperature_8.csv"),
              "\"0.5\",\"1.0\",\r\n\"1.0\",\"2.0\",\r\n\"1.5\",\"8.0\",\r\n");
    EXPECT_EQ(ReadFile(MachineFolder() / "[CSV]" / "Board CPU Temperature_9.csv"),
              "\"0.5\",\"1.0\",\r\n\"1.0\",\"2.0\",\r\n\"1.5\",\"10.0\",\r\n");
}

TEST_F(MonitorLogsTest, AMissingLogsFolderFallsBackForThisRecordingOnly) {
    // A regular file takes the place of the parent folder, so creating logs below it has to fail
    // whatever the permissions of the user running the test.
    folder.WriteBytes("not a folder", "x");
    const std::u16string chosen = platform::Utf16FromUtf8(folder.File("not a folder") + "/logs");
    SetText(settings.logsFolder, chosen);
    fs::create_directory(folder.File("program"));
    SetText(services.programFolder, platform::Utf16FromUtf8(folder.File("program")));
    AddRecordedRow(u"CPU", 0, 0, SENSOR_CLASS_TEMPERATURE, {1.0f, 2.0f, 3.0f});

    EXPECT_EQ(Write(), 1);

    EXPECT_EQ(FilesBelow(folder.File("program")),
              (std::vector<std::string>{"logs/" + std::string(DATE_FOLDER) +
                                        "/[Desk]/[CSV]/Board CPU Temperature.csv"}));
    // The fallback applies to this write alone: the chosen folder stays in the settings, and since
    // the files were written, no failure is shown.
    EXPECT_EQ(std::u16string(settings.logsFolder), chosen);
    EXPECT_EQ(std::u16string(services.GetStatusText()), u"");

    // Without a program or data folder to fall back to, nothing is written anywhere.
    services.programFolder[0] = 0;
    settings.dataFolder[0] = 0;
    // A new row is needed because the first write emptied the other one. Its points are dropped
    // below even though nothing could be written.
    CTreeItem* row = AddRecordedRow(u"System", 0, 1, SENSOR_CLASS_TEMPERATURE, {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(Write(), 0);
    EXPECT_EQ(std::u16string(services.GetStatusText()), LOG_WRITE_FAILED_TEXT);
    EXPECT_EQ(row->graphPoints->GetCount(), 0);
    // Joining an empty base folder with the date folder would give a path at the root of the disk,
    // so this looks for exactly that.
    EXPECT_FALSE(fs::exists(fs::path("/") / DATE_FOLDER));
}

TEST_F(MonitorLogsTest, AFileThatCannotBeWrittenIsReportedAndTheOthersAreStillWritten) {
    settings.logGraph = 1;
    fs::create_directories(MachineFolder());
    // A file where the CSV folder should be: no CSV file can be made in it.
    std::ofstream(MachineFolder() / "[CSV]") << "in the way";
    CTreeItem* row = AddRecordedRow(u"CPU", 0, 0, SENSOR_CLASS_TEMPERATURE, {40.0f, 41.0f, 42.0f});

    // One failed file is enough for a result of 0, although the picture is written in the same
    // call.
    EXPECT_EQ(Write(), 0);

    EXPECT_EQ(std::u16string(services.GetStatusText()), LOG_WRITE_FAILED_TEXT);
    EXPECT_EQ(ReadFile(MachineFolder() / "[CSV]"), "in the way");
    const std::optional<stBmp> bmp =
        ParseBmp(ReadFile(MachineFolder() / "[750x500]" / "Board CPU Temperature.bmp"));
    ASSERT_TRUE(bmp.has_value());
    EXPECT_EQ(bmp->width, 750);
    EXPECT_EQ(row->graphPoints->GetCount(), 0);
    // Nothing half-written is left beside the names.
    EXPECT_EQ(FilesBelow(MachineFolder()),
              (std::vector<std::string>{"[750x500]/Board CPU Temperature.bmp", "[CSV]"}));
}

TEST_F(MonitorLogsTest, DefaultPicturesPerSensorAndPerDevice) {
    settings.logCsv = 0;
    settings.logGraph = 1;
    settings.logGraphMulti = 1;
    // Turns on a second set of pictures in the graph2 size. Each size gets a folder of its own, so
    // each picture is expected twice.
    settings.logSet2 = 1;
    settings.graph2Width = 750;
    settings.graph2Height = 500;
    settings.graphWidth = 1024;
    settings.graphHeight = 768;
    settings.logOpen = 1;
    AddRecordedRow(u"CPU", 0, 0, SENSOR_CLASS_TEMPERATURE, {40.0f, 42.0f, 41.0f});
    AddRecordedRow(u"System", 0, 1, SENSOR_CLASS_TEMPERATURE, {30.0f, 31.0f, 30.5f});
    // As the only fan row with enough points, it gets its own picture and joins the temperatures
    // in Board_temperature_fan.bmp, but the expected list holds no picture of fans alone.
    AddRecordedRow(u"CPU Fan", 0, 0, SENSOR_CLASS_FAN, {1000.0f, 1100.0f, 1050.0f});
    // With only two points this row is left out, so no voltage picture is expected.
    AddRecordedRow(u"Vcore", 0, 0, SENSOR_CLASS_VOLTAGE, {1.2f, 1.21f});

    EXPECT_EQ(Write(), 1);

    std::vector<std::string> expected;
    for (const char* set : {"[1024x768]/", "[750x500]/"}) {
        // The names are written in sorted order already and the set names are too, so the expected
        // list can go without a sort. A new name has to be put in its sorted place.
        for (const char* name :
             {"Board CPU Fan Fan.bmp", "Board CPU Temperature.bmp", "Board System Temperature.bmp",
              "Board_temperature.bmp", "Board_temperature_fan.bmp"}) {
            expected.push_back(std::string(set) + name);
        }
    }
    EXPECT_EQ(FilesBelow(MachineFolder()), expected);
    const std::optional<stBmp> multi =
        ParseBmp(ReadFile(MachineFolder() / "[1024x768]" / "Board_temperature_fan.bmp"));
    ASSERT_TRUE(multi.has_value());
    EXPECT_EQ(multi->width, 1024);
    EXPECT_EQ(multi->Pixel(85, 105), 0xF9EAEAu);
    // The shell is called once for the whole recording, not once for each file or picture size.
    EXPECT_EQ(services.Count("OpenWithShell"), 1);
}

// Two processors of one model, or two like graphics cards: each device keeps its own
// multi-curve picture.
TEST_F(MonitorLogsTest, DevicesOfOneNameEachKeepTheirPicture) {
    settings.logCsv = 0;
    settings.logGraphMulti = 1;
    machine.devices = {"Xeon E5-2680", "Xeon E5-2680"};
    for (int device = 0; device < 2; ++device) {
        AddRecordedRow(u"Core 0", device, 0, SENSOR_CLASS_TEMPERATURE, {40.0f, 41.0f, 42.0f});
        AddRecordedRow(u"Core 1", device, 1, SENSOR_CLASS_TEMPERATURE, {50.0f, 51.0f, 52.0f});
    }

    EXPECT_EQ(Write(), 1);

    // The second device takes the next free number, as repeated stops do, instead of overwriting
    // the first one's picture.
    EXPECT_EQ(FilesBelow(MachineFolder()),
              (std::vector<std::string>{"[750x500]/Xeon E5-2680_temperature.bmp",
                                        "[750x500]/Xeon E5-2680_temperature_1.bmp"}));
}

TEST_F(MonitorLogsTest, AMachineThatWentAwayIsWrittenUnderItsIndex) {
    AddRecordedRow(u"Peer CPU", 0, 0, SENSOR_CLASS_TEMPERATURE, {1.0f, 2.0f, 3.0f}, 5);

    EXPECT_EQ(Write(5), 1);

    // Monitor 5 is not among services.monitors, so there is no machine or device name to use. The
    // folder falls back to the index and the file to the row's own name.
    EXPECT_EQ(FilesBelow(Logs() / DATE_FOLDER), (std::vector<std::string>{"[PC_5]/[CSV]/Peer CPU.csv"}));
}

// F5 twice within one tick: the rows hold no point at all, and the pictures still end.
TEST_F(MonitorLogsTest, AStopRightAfterTheStartWritesEmptyPicturesInBoundedTime) {
    settings.logGraph = 1;
    settings.logGraphMulti = 1;
    AddRecordedRow(u"CPU", 0, 0, SENSOR_CLASS_TEMPERATURE, {});
    AddRecordedRow(u"System", 0, 1, SENSOR_CLASS_TEMPERATURE, {45.0f});

    EXPECT_EQ(Write(), 1);

    // No point and one point are both too few for a CSV file or a picture per sensor, but the
    // device's multi-curve picture is still made and the write counts as a success.
    EXPECT_EQ(FilesBelow(MachineFolder()), (std::vector<std::string>{"[750x500]/Board_temperature.bmp"}));
}

// The builders file the points; a sensor that turns invalid changes its class's count, and the
// class's rows start again, so the files hold what the rows held at the stop.
TEST_F(MonitorLogsTest, ASensorThatTurnsInvalidMidRecording) {
    // Unlike the other tests, this one lets the view's builder create the rows, so the machine
    // must be in the monitor list and have real sensors before recording starts.
    services.monitorList.AddTail(&machine);
    machine.sensors = {{0, SENSOR_CLASS_TEMPERATURE, "CPU", 40.0f},
                       {0, SENSOR_CLASS_TEMPERATURE, "System", 30.0f}};
    view.StartRecording();
    for (int tick = 0; tick < 4; ++tick) {
        // The value rises before the builder reads it, so the first tick records 41 at 0.5 s and
        // the fourth 44 at 2.0 s.
        machine.sensors[0].value += 1.0f;
        view.GetBuilder().UpdateTree();
    }
    // The class's count falls from two to one at the next update, and the points collected so far
    // go with the old rows.
    machine.sensors[1].valid = false;
    for (int tick = 0; tick < 3; ++tick) {
        machine.sensors[0].value += 1.0f;
        view.GetBuilder().UpdateTree();
    }

    EXPECT_EQ(Write(), 1);

    EXPECT_EQ(FilesBelow(MachineFolder()), (std::vector<std::string>{"[CSV]/Board CPU Temperature.csv"}));
    // Only the three ticks after the change remain, 45 to 47. Their times go on from 2.5 s because
    // the recording's clock did not start again with the rows.
    EXPECT_EQ(ReadFile(MachineFolder() / "[CSV]" / "Board CPU Temperature.csv"),
              "\"2.5\",\"45.0\",\r\n\"3.0\",\"46.0\",\r\n\"3.5\",\"47.0\",\r\n");
}

TEST(DefaultLogsFolderTest, TheProgramsFolderWhenWritableElseTheDataFolder) {
    TempFolder folder;
    const std::u16string program = platform::Utf16FromUtf8(folder.Path());
    EXPECT_EQ(CMonitorLogWriter::DefaultLogsFolder(program.c_str(), u"/data"), program + u"/logs");
    EXPECT_EQ(CMonitorLogWriter::DefaultLogsFolder(u"/nowhere/program", u"/data"), u"/data/logs");
    // Without a data folder the program's folder is chosen even though nothing can be written
    // there; only when both are empty is the result empty.
    EXPECT_EQ(CMonitorLogWriter::DefaultLogsFolder(u"/nowhere/program", u""), u"/nowhere/program/logs");
    EXPECT_EQ(CMonitorLogWriter::DefaultLogsFolder(u"", u""), u"");
}

}  // namespace
