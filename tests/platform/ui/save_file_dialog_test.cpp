#include "platform/ui/save_file_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <gtest/gtest.h>
#include <string>

#include "tests/platform/ui/when_shown.h"
#include "tests/temp_folder.h"

namespace {

constexpr stFileFilter FILTERS[] = {{u"TXT File (*.txt)", u"*.txt"}, {u"All Files (*.*)", u"*.*"}};

TEST(SaveFileDialog, OffersTheNameAndFiltersAndAddsTheExtensionToTheChosenName) {
    TempFolder folder;
    const std::u16string offered = u"clvx_smbus.txt";
    stSaveFileRequest request = {offered.c_str(), FILTERS, 2, u"txt", true};
    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog.nameFilters(), QStringList({"TXT File (*.txt) (*.txt)", "All Files (*.*) (*.*)"}));
        EXPECT_EQ(dialog.defaultSuffix(), "txt");
        EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        dialog.setDirectory(QString::fromStdString(folder.Path()));
        dialog.selectFile("report");
        // Through QDialog, where accepting is public; the file dialog still checks the name.
        static_cast<QDialog&>(dialog).accept();
    });
    CSaveFileDialog dialog;
    std::u16string path;
    ASSERT_EQ(dialog.GetSaveFileName(request, path), 1);
    EXPECT_EQ(QString::fromStdU16String(path), QString::fromStdString(folder.File("report.txt")));
}

TEST(SaveFileDialog, WithoutAnExtensionOrPromptAndCancelledItGivesNothing) {
    stSaveFileRequest request = {u"a.txt", FILTERS, 2, nullptr, false};
    WhenShown<QFileDialog>([](QFileDialog& dialog) {
        EXPECT_EQ(dialog.defaultSuffix(), "");
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        dialog.reject();
    });
    CSaveFileDialog dialog;
    std::u16string path = u"unchanged";
    EXPECT_EQ(dialog.GetSaveFileName(request, path), 0);
    EXPECT_EQ(path, u"unchanged");
}

}  // namespace
