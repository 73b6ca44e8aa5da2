#include "app/shell/dialog_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/message_box.h"
#include "tests/app/shell/settings_fixture.h"
#include "tests/platform/ui/when_shown.h"
#include "tests/temp_folder.h"

namespace {

QComboBox* Combo(QDialog& dialog, int id) {
    return dialog.findChild<QComboBox*>(QString("control%1").arg(id));
}

QCheckBox* Check(QDialog& dialog, int id) {
    return dialog.findChild<QCheckBox*>(QString("control%1").arg(id));
}

void Press(QDialog& dialog, QDialogButtonBox::StandardButton which) {
    dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

using KeyMap = std::map<std::string, std::u16string>;

KeyMap Keys(const CCalvanexSettings& settings) {
    KeyMap keys;
    for (const auto& [key, value] : KeyValues(settings)) {
        keys[key] = value;
    }
    return keys;
}

struct OptionsTest : ::testing::Test {
    int Run() { return CDialogOptions(form, settings).DoModal(); }

    TempFolder folder;
    CTestSettings settings{folder};
    CFormDialog form;
};

TEST_F(OptionsTest, ValuesOutsideTheItemsSelectTheFirstItem) {
    settings.netDataRefresh = 7;
    settings.tempUnit = 2;
    settings.graphWidth = 640;
    settings.autoSaveSamples = 1500;
    settings.graphThickness = 3;
    settings.remoteConnectionMode = 1;
    WhenShown<QDialog>([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Options");
        EXPECT_EQ(Combo(dialog, 1008)->currentText(), "1");
        EXPECT_EQ(Combo(dialog, 1008)->count(), 8);
        EXPECT_EQ(Combo(dialog, 1011)->currentText(), "Fahrenheit");
        EXPECT_EQ(Combo(dialog, 1013)->currentText(), "1280 x 960");
        EXPECT_EQ(Combo(dialog, 1018)->currentText(), "1500");
        EXPECT_EQ(Combo(dialog, 1019)->currentText(), "1");
        EXPECT_EQ(Combo(dialog, 1020)->currentText(), "Name");
        EXPECT_EQ(Check(dialog, 1059)->text(), "Support for Logitech G15 keyboard *");
        Press(dialog, QDialogButtonBox::Cancel);
    });
    const KeyMap before = Keys(settings);
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(Keys(settings), before);
}

TEST_F(OptionsTest, GraphControlsFollowTheGraphKindsAndTheSecondSetFillsItsSizeBox) {
    settings.logGraph = 0;
    settings.logGraphMulti = 0;
    settings.logSet2 = 0;
    settings.graph2Width = 900;
    WhenShown<QDialog>([](QDialog& dialog) {
        for (int id : {1013, 1019}) {
            EXPECT_FALSE(Combo(dialog, id)->isEnabled()) << id;
        }
        EXPECT_FALSE(Check(dialog, 1056)->isEnabled());
        EXPECT_FALSE(Combo(dialog, 1014)->isEnabled());
        EXPECT_EQ(Combo(dialog, 1014)->count(), 0);
        Check(dialog, 1060)->click();
        EXPECT_TRUE(Combo(dialog, 1013)->isEnabled());
        EXPECT_TRUE(Check(dialog, 1056)->isEnabled());
        EXPECT_FALSE(Combo(dialog, 1014)->isEnabled());
        Check(dialog, 1056)->click();
        EXPECT_TRUE(Combo(dialog, 1014)->isEnabled());
        EXPECT_EQ(Combo(dialog, 1014)->currentText(), "900 x 600");
        Check(dialog, 1062)->click();
        Check(dialog, 1060)->click();
        EXPECT_TRUE(Combo(dialog, 1013)->isEnabled());
        Combo(dialog, 1014)->setCurrentIndex(3);
        Press(dialog, QDialogButtonBox::Ok);
    });
    KeyMap expected = Keys(settings);
    expected["LOGGRAPH"] = u"0";
    expected["LOGGRAPHMULTI"] = u"1";
    expected["LOGSET2"] = u"1";
    expected["GRAPHSIZE2"] = u"750";
    expected["GRAPHSIZE2 height"] = u"500";
    EXPECT_EQ(Run(), IDOK);
    EXPECT_EQ(Keys(settings), expected);
}

TEST_F(OptionsTest, OkStoresEveryChoiceAndTheLogsPathAsTyped) {
    SetText(settings.logsFolder, u"/srv/logs");
    WhenShown<QDialog>([](QDialog& dialog) {
        Combo(dialog, 1008)->setCurrentIndex(5);
        Combo(dialog, 1011)->setCurrentIndex(1);
        Combo(dialog, 1013)->setCurrentIndex(2);
        Combo(dialog, 1018)->setCurrentIndex(5);
        Combo(dialog, 1019)->setCurrentIndex(1);
        Combo(dialog, 1020)->setCurrentIndex(1);
        Check(dialog, 1016)->click();
        auto* logs = dialog.findChild<QLineEdit*>("control1053");
        EXPECT_EQ(logs->text(), "/srv/logs");
        logs->clear();
        Press(dialog, QDialogButtonBox::Ok);
    });
    KeyMap expected = Keys(settings);
    expected["NETDATAREFRESH"] = u"10";
    expected["TEMPUNIT"] = u"2";
    expected["GRAPHSIZE"] = u"900";
    expected["GRAPHSIZE height"] = u"600";
    expected["AUTOSAVESAMPLES"] = u"8000";
    expected["GRAPHTHICKNESS"] = u"2";
    expected["REMOTECONNECTIONMODE"] = u"1";
    expected["MINTRAY"] = settings.minTray > 0 ? u"0" : u"1";
    expected["LOGSPATH"] = u"";
    EXPECT_EQ(Run(), IDOK);
    EXPECT_EQ(Keys(settings), expected);
}

// The settings file written after the dialog: OK changes exactly the lines of the changed
// values; Cancel leaves the file's text as it was.
TEST_F(OptionsTest, TheFileWrittenAfterOkHoldsTheChangedLinesAndAfterCancelTheSameText) {
    const auto written = [this] {
        EXPECT_EQ(settings.SaveSettings(), 1);
        EXPECT_EQ(settings.CloseSettingsFile(), 1);
        return LinesOf(TextOfUtf16File(folder.ReadBytes("clvxw.ini")));
    };
    settings.g15 = 1;
    settings.tempUnit = 1;
    const std::vector<std::u16string> before = written();

    WhenShown<QDialog>([](QDialog& dialog) {
        Check(dialog, 1059)->click();
        Combo(dialog, 1011)->setCurrentIndex(1);
        Press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(written(), before);

    WhenShown<QDialog>([](QDialog& dialog) {
        Check(dialog, 1059)->click();
        Combo(dialog, 1011)->setCurrentIndex(1);
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(Run(), IDOK);
    const std::vector<std::u16string> after = written();
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::u16string> changed;
    for (size_t n = 0; n < after.size(); ++n) {
        if (after[n] != before[n]) {
            changed.push_back(after[n]);
        }
    }
    EXPECT_EQ(changed, (std::vector<std::u16string>{u"TEMPUNIT=2", u"G15=0"}));
}

}  // namespace
