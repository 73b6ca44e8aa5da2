#include "app/shell/calvanex_settings.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/files/file_system.h"
#include "tests/app/shell/settings_fixture.h"
#include "tests/decimal_comma_locale.h"

namespace {

constexpr char16_t DEFAULT_LOGS[] = u"/opt/calvanex/logs";
constexpr char16_t DEFAULT_PRODUCT_PAGE[] = u"https://orvik.example/calvanex";
constexpr char16_t DEFAULT_COMPANION_PAGE[] = u"https://orvik.example/calvanex/android";

class SettingsTest : public testing::Test {
protected:
    // A settings object of program version 1.2.3.4 whose frame has set the default logs folder.
    CTestSettings& Fresh() {
        m_objects.push_back(std::make_unique<CTestSettings>(m_folder));
        CTestSettings& settings = *m_objects.back();
        settings.programVersion[0] = 1;
        settings.programVersion[1] = 2;
        settings.programVersion[2] = 3;
        settings.programVersion[3] = 4;
        SetText(settings.logsFolder, DEFAULT_LOGS);
        return settings;
    }
    CTestSettings& Loaded(std::u16string_view text) {
        m_folder.WriteBytes("clvxw.ini", Utf16File(text));
        CTestSettings& settings = Fresh();
        settings.LoadSettings();
        return settings;
    }
    std::u16string FileText() { return TextOfUtf16File(m_folder.ReadBytes("clvxw.ini")); }

    TempFolder m_folder;

private:
    std::vector<std::unique_ptr<CTestSettings>> m_objects;
};

TEST_F(SettingsTest, WithoutAFileEverySettingKeepsItsDefault) {
    CTestSettings& settings = Fresh();
    EXPECT_EQ(settings.LoadSettings(), 0);
    const std::vector<std::pair<std::string, std::u16string>> defaults = {
        {"USE_ACPI", u"1"},
        {"USE_SMBUS", u"1"},
        {"USE_SMART", u"1"},
        {"USE_DISPLAY", u"1"},
        {"version matches", u"1"},
        {"NETDATAREFRESH", u"1"},
        {"REMOTECONNECTIONMODE", u"0"},
        {"TEMPUNIT", u"1"},
        {"REMOVEDISCONNECTEDMON", u"1"},
        {"LISTENATSTARTUP", u"0"},
        {"WAKEUPHDD", u"0"},
        {"SCANUSBHDD", u"0"},
        {"G15", u"1"},
        {"USBXPRESS", u"1"},
        {"MINTRAY", u"0"},
        {"GRAPHSIZE", u"1280"},
        {"GRAPHSIZE height", u"960"},
        {"LOGGRAPH", u"1"},
        {"LOGGRAPHMULTI", u"1"},
        {"LOGSET2", u"0"},
        {"LOGCSV", u"0"},
        {"LOGOPEN", u"1"},
        {"GRAPHSIZE2", u"900"},
        {"GRAPHSIZE2 height", u"600"},
        {"GRAPHTHICKNESS", u"2"},
        {"AUTOSAVESAMPLES", u"1000"},
        {"DISPLAYMODE", u"0"},
        {"saved DISPLAYMODE", u"0"},
        {"LOGSPATH", DEFAULT_LOGS},
        {"PRODUCTPAGE", DEFAULT_PRODUCT_PAGE},
        {"COMPANIONPAGE", DEFAULT_COMPANION_PAGE},
    };
    EXPECT_EQ(KeyValues(settings), defaults);
    settings.LoadTjMaxSettings();
    int x = 0, y = 0, width = 0, height = 0;
    EXPECT_EQ(settings.ReadWindowPlacement(&x, &y, &width, &height), 0);
    EXPECT_TRUE(settings.columnWidths.empty());
    EXPECT_TRUE(settings.appliedTjMax.empty());
}

TEST_F(SettingsTest, SavedFileHoldsTheseLinesInThisOrder) {
    CTestSettings& settings = Fresh();
    settings.processorTjMax = {100.0f, 0.0f, 95.5f, -1.0f};
    settings.monitors = {{0, 5, 0x0100A8C0}, {1, 0, 0xFFFFFFFF}};
    ASSERT_EQ(settings.SaveSettings(), 1);
    settings.WriteSettingsLine(u"MAINWINDOW=%u %u %d %d %d %d\n", 0u, 1u, 10, 660, 20, 820);
    settings.WriteSettingsLine(u"HDITEM%d=%d\n", 0, 200);
    EXPECT_EQ(settings.CloseSettingsFile(), 1);
    EXPECT_EQ(FileText(),
              u"[Calvanex]\r\n"
              u"VERSION=1.2.3.4\r\n"
              u"USE_ACPI=1\r\nUSE_SMBUS=1\r\nUSE_SMART=1\r\nUSE_DISPLAY=1\r\n"
              u"CPU_0_TJMAX=100.0\r\nCPU_2_TJMAX=95.5\r\n"
              u"NETDATAREFRESH=1\r\nREMOTECONNECTIONMODE=0\r\nTEMPUNIT=1\r\nREMOVEDISCONNECTEDMON=1\r\n"
              u"LISTENATSTARTUP=0\r\nWAKEUPHDD=0\r\nSCANUSBHDD=0\r\nG15=1\r\nUSBXPRESS=1\r\nMINTRAY=0\r\n"
              u"GRAPHSIZE=1280\r\nLOGGRAPH=1\r\nLOGGRAPHMULTI=1\r\nLOGSET2=0\r\nLOGCSV=0\r\nLOGOPEN=1\r\n"
              u"GRAPHSIZE2=900\r\nGRAPHTHICKNESS=2\r\nAUTOSAVESAMPLES=1000\r\nDISPLAYMODE=0\r\n"
              u"LOGSPATH=\"/opt/calvanex/logs\"\r\n"
              u"PRODUCTPAGE=\"https://orvik.example/calvanex\"\r\n"
              u"COMPANIONPAGE=\"https://orvik.example/calvanex/android\"\r\n"
              u"MONITOR=0 0 5 100A8C0\r\nMONITOR=1 1 0 FFFFFFFF\r\n"
              u"MAINWINDOW=0 1 10 660 20 820\r\nHDITEM0=200\r\n");
}

TEST_F(SettingsTest, EveryKeyRoundTrips) {
    CTestSettings& saved = Fresh();
    saved.useAcpi = 0;
    saved.useSmbus = 0;
    saved.useSmart = 0;
    saved.useDisplay = 0;
    saved.netDataRefresh = 15;
    saved.remoteConnectionMode = 1;
    saved.tempUnit = 2;
    saved.removeDisconnectedMonitors = 0;
    saved.listenAtStartup = 1;
    saved.wakeUpHdd = 1;
    saved.scanUsbHdd = 1;
    saved.g15 = 0;
    saved.usbXpress = 0;
    saved.minTray = 1;
    saved.graphWidth = 750;
    saved.graphHeight = 500;
    saved.logGraph = 0;
    saved.logGraphMulti = 0;
    saved.logSet2 = 1;
    saved.logCsv = 1;
    saved.logOpen = 0;
    saved.graph2Width = 1024;
    saved.graph2Height = 768;
    saved.graphThickness = 1;
    saved.autoSaveSamples = 8000;
    saved.displayMode = 1;
    SetText(saved.logsFolder, u"/home/j\u00F6rg/100% logs/\U0001F600");
    SetText(saved.productPage, u"http://mirror.test/calvanex?lang=de#top");
    SetText(saved.companionPage, u"https://store.test/details?id=calvanex&hl=%C3%B6");
    saved.processorTjMax = {105.0f, 90.5f};
    ASSERT_EQ(saved.SaveSettings(), 1);
    saved.WriteSettingsLine(u"MAINWINDOW=%u %u %d %d %d %d\n", 2u, 3u, -30, 770, 40, 1000);
    for (int column = 0; column < 4; ++column) {
        saved.WriteSettingsLine(u"HDITEM%d=%d\n", column, 150 + column);
    }
    ASSERT_EQ(saved.CloseSettingsFile(), 1);

    CTestSettings& loaded = Fresh();
    ASSERT_EQ(loaded.LoadSettings(), 1);
    saved.savedDisplayMode = 1;
    EXPECT_EQ(KeyValues(loaded), KeyValues(saved));
    EXPECT_EQ(loaded.columnWidths,
              (std::vector<std::pair<int, int>>{{0, 150}, {1, 151}, {2, 152}, {3, 153}}));
    loaded.LoadTjMaxSettings();
    EXPECT_EQ(loaded.appliedTjMax, (std::vector<std::pair<int, float>>{{0, 105.0f}, {1, 90.5f}}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(loaded.ReadWindowPlacement(&x, &y, &width, &height), 1);
    EXPECT_EQ(x, -30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 960);
}

struct stLineCase {
    const char16_t* lines;
    const char* key;
    const char16_t* value;
};

TEST_F(SettingsTest, EachLineIsReadByItsKeysRules) {
    const stLineCase cases[] = {
        {u"LOGGRAPHMULTI=0", "LOGGRAPHMULTI", u"0"},
        {u"LOGGRAPH=0", "LOGGRAPHMULTI", u"1"},
        {u"LOGGRAPH=0", "LOGGRAPH", u"0"},
        {u"GRAPHSIZE2=1024", "GRAPHSIZE2", u"1024"},
        {u"GRAPHSIZE2=1024", "GRAPHSIZE2 height", u"768"},
        {u"GRAPHSIZE2=1024", "GRAPHSIZE", u"1280"},
        {u"GRAPHSIZE=800", "GRAPHSIZE", u"1280"},
        {u"GRAPHSIZE=750", "GRAPHSIZE height", u"500"},
        {u"GRAPHSIZE=900", "GRAPHSIZE height", u"600"},
        {u"NETDATAREFRESH=7", "NETDATAREFRESH", u"1"},
        {u"NETDATAREFRESH=20", "NETDATAREFRESH", u"20"},
        {u"NETDATAREFRESH=4294967297", "NETDATAREFRESH", u"1"},
        {u"TEMPUNIT=0", "TEMPUNIT", u"1"},
        {u"TEMPUNIT=2", "TEMPUNIT", u"2"},
        {u"TEMPUNIT=2\nTEMPUNIT=1", "TEMPUNIT", u"1"},
        {u"TEMPUNIT=2\nTEMPUNIT=3", "TEMPUNIT", u"2"},
        {u"TEMPUNIT= 2", "TEMPUNIT", u"2"},
        {u"TEMPUNIT=2 C", "TEMPUNIT", u"2"},
        {u" TEMPUNIT=2", "TEMPUNIT", u"1"},
        {u"xTEMPUNIT=2", "TEMPUNIT", u"1"},
        {u"TEMPUNIT =2", "TEMPUNIT", u"1"},
        {u"tempunit=2", "TEMPUNIT", u"1"},
        {u"MINTRAY=1\nMINTRAY=-1", "MINTRAY", u"0"},
        {u"MINTRAY=9", "MINTRAY", u"1"},
        {u"USE_ACPI=0\nUSE_ACPI=-1", "USE_ACPI", u"1"},
        {u"USE_SMBUS=0", "USE_SMBUS", u"0"},
        {u"USE_SMART=x", "USE_SMART", u"1"},
        {u"REMOTECONNECTIONMODE=1", "REMOTECONNECTIONMODE", u"1"},
        {u"REMOTECONNECTIONMODE=2", "REMOTECONNECTIONMODE", u"0"},
        {u"AUTOSAVESAMPLES=250", "AUTOSAVESAMPLES", u"250"},
        {u"AUTOSAVESAMPLES=3000", "AUTOSAVESAMPLES", u"1000"},
        {u"GRAPHTHICKNESS=1", "GRAPHTHICKNESS", u"1"},
        {u"GRAPHTHICKNESS=3", "GRAPHTHICKNESS", u"2"},
        {u"DISPLAYMODE=7", "DISPLAYMODE", u"7"},
        {u"DISPLAYMODE=7", "saved DISPLAYMODE", u"7"},
        {u"G15=0\nUSBXPRESS=0\nLISTENATSTARTUP=3", "LISTENATSTARTUP", u"1"},
        {u"REMOVEDISCONNECTEDMON=0", "REMOVEDISCONNECTEDMON", u"0"},
        {u"VERSION=1.2.3.4", "version matches", u"1"},
        {u"VERSION=1.2.3.5", "version matches", u"0"},
        {u"VERSION=0.0.0.0", "version matches", u"0"},
        {u"VERSION=1.2.3", "version matches", u"1"},
        {u"VERSION=1.2.3.5\nVERSION=1.2.3.4", "version matches", u"0"},
        {u"LOGSPATH=\"/data/100%logs\"", "LOGSPATH", u"/data/100%logs"},
        {u"LOGSPATH=\"/data/G15logs\"", "LOGSPATH", u"/data/G15logs"},
        {u"LOGSPATH=\"/srv/VERSION=1.2.3.5\"", "LOGSPATH", u"/srv/VERSION=1.2.3.5"},
        {u"LOGSPATH=\"/srv/VERSION=1.2.3.5\"", "version matches", u"1"},
        {u"LOGSPATH=\"/open", "LOGSPATH", u"/open"},
        {u"LOGSPATH=\"/a\"b\"", "LOGSPATH", u"/a"},
        {u"LOGSPATH=\"\"", "LOGSPATH", DEFAULT_LOGS},
        {u"LOGSPATH=/no/quote", "LOGSPATH", DEFAULT_LOGS},
        {u"LOGSPATHS=\"/x\"", "LOGSPATH", DEFAULT_LOGS},
        {u"TREEITEM=0 -1 -1 FFFFFFFF 10000 \"LOGSPATH=\"/evil\"", "LOGSPATH", DEFAULT_LOGS},
        {u"ICON=0 1 2 8192 TEMPUNIT=2", "TEMPUNIT", u"1"},
        {u"PRODUCTPAGE=\"http://mirror.test/\"", "PRODUCTPAGE", u"http://mirror.test/"},
        {u"PRODUCTPAGE=\"http://mirror.test/\" old", "PRODUCTPAGE", u"http://mirror.test/"},
        {u"PRODUCTPAGE=\"http://mirror.test/\"", "COMPANIONPAGE", DEFAULT_COMPANION_PAGE},
        {u"COMPANIONPAGE=\"https://store.test/a?id=1\"", "COMPANIONPAGE", u"https://store.test/a?id=1"},
        {u"COMPANIONPAGE=\"https://store.test/a?id=1\"", "PRODUCTPAGE", DEFAULT_PRODUCT_PAGE},
        {u"PRODUCTPAGE=\"http://a.test/\"\nPRODUCTPAGE=\"\"", "PRODUCTPAGE", DEFAULT_PRODUCT_PAGE},
        {u"PRODUCTPAGE=\"http://a.test/\"\nPRODUCTPAGE=\"http://b.test/", "PRODUCTPAGE", u"http://a.test/"},
        {u"PRODUCTPAGE=http://a.test/", "PRODUCTPAGE", DEFAULT_PRODUCT_PAGE},
        {u"PRODUCTPAGE= \"http://a.test/\"", "PRODUCTPAGE", DEFAULT_PRODUCT_PAGE},
        {u"PRODUCTPAGE=", "PRODUCTPAGE", DEFAULT_PRODUCT_PAGE},
        {u"PRODUCTPAGES=\"http://a.test/\"", "PRODUCTPAGE", DEFAULT_PRODUCT_PAGE},
        {u"COMPANIONPAGE=\"file:///etc/passwd\"", "COMPANIONPAGE", u"file:///etc/passwd"},
        {u"TREEITEM=0 -1 -1 FFFFFFFF 10000 \"PRODUCTPAGE=\"http://evil.test/\"", "PRODUCTPAGE",
         DEFAULT_PRODUCT_PAGE},
    };
    for (const stLineCase& c : cases) {
        CTestSettings& settings = Loaded(std::u16string(u"[Calvanex]\n") + c.lines + u"\n");
        for (const auto& [key, value] : KeyValues(settings)) {
            if (key == c.key) {
                EXPECT_EQ(value, c.value) << key << " after " << testing::PrintToString(c.lines);
            }
        }
    }
}

// The reader keeps SETTINGS_LINE_LENGTH characters of a line: an address whose closing quote
// falls beyond them would be a different address, and the previous one stays.
TEST_F(SettingsTest, AnAddressLongerThanALineIsRefused) {
    const std::u16string prefix = u"PRODUCTPAGE=\"";
    const std::u16string fits =
        u"https://host.test/" + std::u16string(SETTINGS_LINE_LENGTH - prefix.size() - 19, u'a');
    const std::u16string longer = fits + u"b";
    ASSERT_EQ((prefix + fits + u"\"").size(), static_cast<size_t>(SETTINGS_LINE_LENGTH));
    EXPECT_EQ(std::u16string(Loaded(u"[Calvanex]\n" + prefix + fits + u"\"\n").productPage), fits);
    EXPECT_EQ(std::u16string(Loaded(u"[Calvanex]\n" + prefix + longer + u"\"\n").productPage),
              DEFAULT_PRODUCT_PAGE);
    EXPECT_EQ(std::u16string(Loaded(u"[Calvanex]\nPRODUCTPAGE=\"http://a.test/\"\n" + prefix + longer +
                                    u"\"\nTEMPUNIT=2\n")
                                 .productPage),
              u"http://a.test/");

    CTestSettings& saved = Fresh();
    SetText(saved.productPage, fits);
    ASSERT_EQ(saved.SaveSettings(), 1);
    ASSERT_EQ(saved.CloseSettingsFile(), 1);
    CTestSettings& loaded = Fresh();
    ASSERT_EQ(loaded.LoadSettings(), 1);
    EXPECT_EQ(std::u16string(loaded.productPage), fits);
}

TEST_F(SettingsTest, TheSupportPageIsTheProductPagesInstallSection) {
    EXPECT_EQ(SupportPage(u"https://orvik.example/calvanex"), u"https://orvik.example/calvanex#install");
    EXPECT_EQ(SupportPage(u"http://mirror.test/calvanex#news"), u"http://mirror.test/calvanex#install");
    EXPECT_EQ(SupportPage(u""), u"#install");
}

TEST_F(SettingsTest, ColumnWidthsGoToTheViewAsTheyAreRead) {
    CTestSettings& settings =
        Loaded(u"[Calvanex]\nHDITEM0=250\nHDITEMx=1\nHDITEM1=\nxHDITEM2=5\nHDITEM3=40\nHDITEM0=-5\n");
    EXPECT_EQ(settings.columnWidths, (std::vector<std::pair<int, int>>{{0, 250}, {3, 40}, {0, -5}}));
}

TEST_F(SettingsTest, OnlyATjMaxThatAProcessorCouldHaveIsApplied) {
    CTestSettings& settings = Loaded(
        u"[Calvanex]\nCPU_0_TJMAX=nan\nCPU_1_TJMAX=inf\nCPU_2_TJMAX=-inf\nCPU_3_TJMAX=1e30\n"
        u"CPU_4_TJMAX=-5.0\nCPU_5_TJMAX=0.0\nCPU_6_TJMAX=49.9\nCPU_7_TJMAX=150.1\nCPU_8_TJMAX=50.0\n"
        u"CPU_9_TJMAX=150.0\nCPU_10_TJMAX=105.5\n");
    settings.LoadTjMaxSettings();
    EXPECT_EQ(settings.appliedTjMax,
              (std::vector<std::pair<int, float>>{{8, 50.0f}, {9, 150.0f}, {10, 105.5f}}));
}

TEST_F(SettingsTest, WithoutTheSectionLineNothingIsRead) {
    const char16_t* files[] = {
        u"TEMPUNIT=2\n[Calvanex]\nTEMPUNIT=2\n",
        u"\n[Calvanex]\nTEMPUNIT=2\n",
        u"[Calvanex ]\nTEMPUNIT=2\n",
        u"",
    };
    for (const char16_t* file : files) {
        CTestSettings& settings = Loaded(file);
        EXPECT_EQ(settings.tempUnit, 1) << testing::PrintToString(file);
    }
    EXPECT_EQ(Loaded(u"; [Calvanex] settings\nTEMPUNIT=2\n").tempUnit, 2);
}

TEST_F(SettingsTest, AFileWithoutByteOrderMarkIsAnsiText) {
    m_folder.WriteBytes("clvxw.ini", "[Calvanex]\r\nTEMPUNIT=2\r\nLOGSPATH=\"/home/j\xF6rg/\x80\"\r\n");
    CTestSettings& settings = Fresh();
    ASSERT_EQ(settings.LoadSettings(), 1);
    EXPECT_EQ(settings.tempUnit, 2);
    EXPECT_EQ(std::u16string(settings.logsFolder), u"/home/j\u00F6rg/\u20AC");
}

TEST_F(SettingsTest, UnknownKeysAndGarbageArePassedOver) {
    std::u16string text = u"[Calvanex]\nFOO=1\nUSE_ACPIX=0\n[Other]\n\n=\n";
    text += u"TEMPUNIT=";
    text += char16_t(0);
    text += u"2\nNETDATAREFRESH=5";
    text += char16_t(0);
    text += u"\n";
    text += std::u16string(10000, u'x') + u"\n";
    text += std::u16string(SETTINGS_LINE_LENGTH, u'y') + u"MINTRAY=1\n";
    text += std::u16string(1, u'\xD800') + u"\xDFFF\xFFFE\n";
    text += u"LOGCSV=1\n";
    CTestSettings& settings = Loaded(text);
    EXPECT_EQ(settings.useAcpi, 1);
    EXPECT_EQ(settings.tempUnit, 1);
    EXPECT_EQ(settings.netDataRefresh, 5);
    EXPECT_EQ(settings.minTray, 0);
    EXPECT_EQ(settings.logCsv, 1);
}

// Labels, peers' names and paths come from outside: whatever they hold, written into the file they
// must read back as the one line they were written in.
TEST_F(SettingsTest, HostileTextsCannotSetAnotherKey) {
    const std::u16string labels[] = {
        u"x\"\r\nLISTENATSTARTUP=1\r\nLOGSPATH=\"/srv/x",
        u"[Calvanex]",
        u"\nTEMPUNIT=2\nMINTRAY=1",
        u"\rTEMPUNIT=2\r",
        u"\n[Calvanex]\nTEMPUNIT=2",
        u"TEMPUNIT=2",
        u"LOGSPATH=\"/evil\"",
        u"\nMAINWINDOW=0 1 5 6 7 8\nHDITEM0=1",
        u"\nCPU_0_TJMAX=1.0",
        std::u16string(240, u'a') + u"\nTEMPUNIT=2",
        std::u16string(300, u'b') + u"TEMPUNIT=2",
        std::u16string(221, u'c') + u"TEMPUNIT=2",
    };
    for (const std::u16string& label : labels) {
        CTestSettings& saved = Fresh();
        SetText(saved.logsFolder, u"/logs\nTEMPUNIT=2\nLISTENATSTARTUP=1");
        ASSERT_EQ(saved.SaveSettings(), 1);
        saved.WriteSettingsLine(u"TREEITEM=%d %d %d %X %X \"%s\"\n", 1, -1, -1, 0xFFFFFFFFu, 0x10000u,
                                label.c_str());
        saved.WriteSettingsLine(u"ICON=%d %d %d %d\n", 0, 1, 2, 8192);
        ASSERT_EQ(saved.CloseSettingsFile(), 1);

        const std::vector<std::u16string> lines = LinesOf(FileText());
        ASSERT_EQ(lines.size(), 31u) << testing::PrintToString(label);
        EXPECT_EQ(lines[29].substr(0, 9), u"TREEITEM=");
        EXPECT_EQ(lines[30], u"ICON=0 1 2 8192");
        for (const std::u16string& line : lines) {
            EXPECT_LE(line.size(), static_cast<size_t>(SETTINGS_LINE_LENGTH));
            EXPECT_EQ(line.find_first_of(u"\r\n"), std::u16string::npos);
        }

        CTestSettings& loaded = Fresh();
        ASSERT_EQ(loaded.LoadSettings(), 1);
        loaded.LoadTjMaxSettings();
        int x = 0, y = 0, width = 0, height = 0;
        EXPECT_EQ(loaded.ReadWindowPlacement(&x, &y, &width, &height), 0);
        EXPECT_TRUE(loaded.columnWidths.empty());
        EXPECT_TRUE(loaded.appliedTjMax.empty());
        EXPECT_EQ(loaded.tempUnit, 1) << testing::PrintToString(label);
        EXPECT_EQ(loaded.listenAtStartup, 0);
        EXPECT_EQ(loaded.minTray, 0);
        EXPECT_EQ(std::u16string(loaded.logsFolder), u"/logs TEMPUNIT=2 LISTENATSTARTUP=1");
    }
}

TEST_F(SettingsTest, ALabelReadsBackWithItsLineEndsAsBlanks) {
    CTestSettings& saved = Fresh();
    ASSERT_EQ(saved.SaveSettings(), 1);
    saved.WriteSettingsLine(u"TREEITEM=%d %d %d %X %X \"%s\"\n", 0, 2, 1, 0x2000u, 0x10002u,
                            u"CPU\r\nCore %d");
    ASSERT_EQ(saved.CloseSettingsFile(), 1);
    EXPECT_EQ(LinesOf(FileText()).back(), u"TREEITEM=0 2 1 2000 10002 \"CPU  Core %d\"");
}

TEST_F(SettingsTest, ACutFileLoadsWhatItHolds) {
    CTestSettings& saved = Fresh();
    saved.tempUnit = 2;
    saved.minTray = 1;
    saved.graphWidth = 1024;
    saved.graphHeight = 768;
    SetText(saved.logsFolder, u"/var/log/calvanex");
    SetText(saved.productPage, u"https://mirror.test/calvanex");
    SetText(saved.companionPage, u"https://store.test/calvanex");
    saved.processorTjMax = {99.5f};
    ASSERT_EQ(saved.SaveSettings(), 1);
    ASSERT_EQ(saved.CloseSettingsFile(), 1);
    const std::string whole = m_folder.ReadBytes("clvxw.ini");
    const auto complete = KeyValues(saved);
    const auto defaults = KeyValues(Fresh());

    for (size_t length = 0; length <= whole.size(); ++length) {
        m_folder.WriteBytes("clvxw.ini", whole.substr(0, length));
        CTestSettings& loaded = Fresh();
        loaded.LoadSettings();
        loaded.LoadTjMaxSettings();
        const auto values = KeyValues(loaded);
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i].first == "LOGSPATH" && values[i].second != defaults[i].second) {
                // A cut path line reads as far as it goes.
                EXPECT_EQ(complete[i].second.substr(0, values[i].second.size()), values[i].second);
                continue;
            }
            EXPECT_TRUE(values[i] == complete[i] || values[i] == defaults[i])
                << values[i].first << " at " << length << " bytes";
        }
        for (const auto& [processor, tjMax] : loaded.appliedTjMax) {
            EXPECT_EQ(processor, 0);
            EXPECT_TRUE(tjMax == 99.5f || tjMax == 99.0f || tjMax == 9.0f) << tjMax << " at " << length;
        }
    }

    // Cut in the middle of the unit after "TEMPUNIT=2": the line still reads.
    const std::u16string text = TextOfUtf16File(whole);
    const size_t end = text.find(u"TEMPUNIT=2") + 10;
    m_folder.WriteBytes("clvxw.ini", whole.substr(0, 2 + 2 * end + 1));
    CTestSettings& cut = Fresh();
    ASSERT_EQ(cut.LoadSettings(), 1);
    EXPECT_EQ(cut.tempUnit, 2);
    EXPECT_EQ(cut.minTray, 0);
}

TEST_F(SettingsTest, TjMaxLinesGoToTheProcessorsAfterTheScan) {
    CTestSettings& settings = Loaded(
        u"[Calvanex]\nCPU_0_TJMAX=100.0\nCPU_9_TJMAX=90\nxCPU_1_TJMAX=80.0\nCPU_2_TJMAX=hot\n"
        u"CPU_3_TJMAX\nCPU_4_TJMAX=1e999\nTEMPUNIT=2\n");
    EXPECT_TRUE(settings.appliedTjMax.empty());
    settings.LoadTjMaxSettings();
    EXPECT_EQ(settings.appliedTjMax, (std::vector<std::pair<int, float>>{{0, 100.0f}, {9, 90.0f}}));
}

TEST_F(SettingsTest, NumbersAreWrittenAndReadInTheCLocale) {
    DecimalCommaLocale german;
    CTestSettings& saved = Fresh();
    saved.processorTjMax = {95.5f, 101.25f};
    ASSERT_EQ(saved.SaveSettings(), 1);
    ASSERT_EQ(saved.CloseSettingsFile(), 1);
    const std::u16string text = FileText();
    EXPECT_NE(text.find(u"\r\nCPU_0_TJMAX=95.5\r\nCPU_1_TJMAX=101.2\r\n"), std::u16string::npos);

    CTestSettings& loaded = Fresh();
    loaded.LoadTjMaxSettings();
    EXPECT_EQ(loaded.appliedTjMax, (std::vector<std::pair<int, float>>{{0, 95.5f}, {1, 101.2f}}));
    if (!german.Active()) {
        GTEST_SKIP() << "no German locale could be built to prove it against";
    }
}

TEST_F(SettingsTest, TheWindowPlacementComesFromTheFirstMainWindowLine) {
    struct {
        const char16_t* lines;
        int read;
        int x, y, width, height;
    } const cases[] = {
        {u"MAINWINDOW=0 1 100 750 50 850\nMAINWINDOW=0 1 0 10 0 10", 1, 100, 50, 650, 800},
        {u"MAINWINDOW=0 1 100 750 50\nMAINWINDOW=0 1 0 10 0 10", 0, 0, 0, 0, 0},
        {u"LOGSPATH=\"/x MAINWINDOW=0 1 0 10 0 10\"\nMAINWINDOW=0 1 5 15 6 26", 1, 5, 6, 10, 20},
        {u"MAINWINDOW=0 1 -2147483648 2147483647 0 0", 0, 0, 0, 0, 0},
        {u"MAINWINDOW=0 1 0 0 2147483647 -2", 0, 0, 0, 0, 0},
        {u"MAINWINDOW=0 1 -5 -10 0 0", 1, -5, 0, -5, 0},
    };
    for (const auto& c : cases) {
        m_folder.WriteBytes("clvxw.ini", Utf16File(std::u16string(u"[Calvanex]\n") + c.lines + u"\n"));
        int x = 0, y = 0, width = 0, height = 0;
        EXPECT_EQ(Fresh().ReadWindowPlacement(&x, &y, &width, &height), c.read)
            << testing::PrintToString(c.lines);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST_F(SettingsTest, LinesGoNowhereWhileNoFileIsOpen) {
    CTestSettings& settings = Fresh();
    settings.WriteSettingsLine(u"TEMPUNIT=%d\n", 2);
    EXPECT_EQ(settings.CloseSettingsFile(), 0);
    EXPECT_EQ(GetFileAttributesW(platform::Utf16FromUtf8(m_folder.File("clvxw.ini")).c_str()),
              INVALID_FILE_ATTRIBUTES);

    SetText(settings.dataFolder, platform::Utf16FromUtf8(m_folder.File("missing")));
    EXPECT_EQ(settings.SaveSettings(), 0);
    settings.WriteSettingsLine(u"TEMPUNIT=%d\n", 2);
    EXPECT_EQ(settings.CloseSettingsFile(), 0);
    EXPECT_EQ(settings.LoadSettings(), 0);
    settings.DeleteSettingsFile();
}

TEST_F(SettingsTest, AnUnfinishedSaveLeavesTheLastFile) {
    CTestSettings& first = Fresh();
    first.tempUnit = 2;
    ASSERT_EQ(first.SaveSettings(), 1);
    ASSERT_EQ(first.CloseSettingsFile(), 1);

    CTestSettings& second = Fresh();
    ASSERT_EQ(second.SaveSettings(), 1);
    EXPECT_EQ(Fresh().LoadSettings(), 1);
    CTestSettings& meanwhile = Fresh();
    meanwhile.LoadSettings();
    EXPECT_EQ(meanwhile.tempUnit, 2);
    ASSERT_EQ(second.CloseSettingsFile(), 1);
    CTestSettings& after = Fresh();
    after.LoadSettings();
    EXPECT_EQ(after.tempUnit, 1);
    EXPECT_EQ(GetFileAttributesW(platform::Utf16FromUtf8(m_folder.File("clvxw.ini.tmp")).c_str()),
              INVALID_FILE_ATTRIBUTES);
}

TEST_F(SettingsTest, DeletingRemovesTheFileAndAnOpenWrite) {
    CTestSettings& settings = Fresh();
    settings.DeleteSettingsFile();
    ASSERT_EQ(settings.SaveSettings(), 1);
    settings.DeleteSettingsFile();
    settings.WriteSettingsLine(u"TEMPUNIT=%d\n", 2);
    EXPECT_EQ(std::filesystem::is_empty(m_folder.Path()), true);
    EXPECT_EQ(settings.LoadSettings(), 0);
}

std::string localData;

BOOL AnswerLocalData(HWND, char16_t* path, int folder, BOOL) {
    if (folder != CSIDL_LOCAL_APPDATA) {
        return FALSE;
    }
    const std::u16string answer = platform::Utf16FromUtf8(localData);
    answer.copy(path, answer.size());
    path[answer.size()] = 0;
    return TRUE;
}

BOOL FailLocalData(HWND, char16_t*, int, BOOL) {
    return FALSE;
}

TEST(DataFolderTest, IsTheLocalApplicationDataFolderPlusOrvik) {
    TempFolder folder;
    localData = folder.Path();
    const std::string& local = localData;
    CTestSettings settings(folder);
    EXPECT_EQ(settings.FindDataFolder(AnswerLocalData), 1);
    EXPECT_EQ(std::u16string(settings.dataFolder), platform::Utf16FromUtf8(local + "/Orvik"));
    EXPECT_TRUE(std::filesystem::is_directory(local + "/Orvik"));
    EXPECT_EQ(settings.FindDataFolder(AnswerLocalData), 1);
    ASSERT_EQ(settings.SaveSettings(), 1);
    ASSERT_EQ(settings.CloseSettingsFile(), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(local + "/Orvik/clvxw.ini"));

    EXPECT_EQ(settings.FindDataFolder(FailLocalData), 0);
    EXPECT_EQ(settings.dataFolder[0], 0);
    EXPECT_EQ(settings.FindDataFolder(nullptr), 0);
    EXPECT_EQ(settings.dataFolder[0], 0);

    // A file in the folder's place stays; the settings then cannot be read or written.
    std::filesystem::remove_all(local + "/Orvik");
    std::ofstream(local + "/Orvik") << "x";
    EXPECT_EQ(settings.FindDataFolder(AnswerLocalData), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(local + "/Orvik"));
    EXPECT_EQ(settings.SaveSettings(), 0);
    EXPECT_EQ(settings.LoadSettings(), 0);
}

TEST(DataFolderTest, WithoutOneTheFileIsInTheCurrentDirectory) {
    TempFolder folder;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    CTestSettings settings(folder);
    settings.dataFolder[0] = 0;
    settings.tempUnit = 2;
    EXPECT_EQ(settings.SaveSettings(), 1);
    EXPECT_EQ(settings.CloseSettingsFile(), 1);
    std::filesystem::current_path(previous);
    EXPECT_NE(TextOfUtf16File(folder.ReadBytes("clvxw.ini")).find(u"\r\nTEMPUNIT=2\r\n"),
              std::u16string::npos);
}

}  // namespace
