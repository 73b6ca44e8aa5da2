/*
 * Asks for a path and writes one of two reports there. Both saves meet in WriteReportFile, which
 * receives the application method that fills the report as a member pointer. A cancelled dialog
 * does nothing, while a failed write leaves a message in the application's status text.
 */
#include "app/shell/calvanex_doc.h"

#include <iterator>
#include <string>

#include "app/shell/application_services.h"
#include "app/shell/calvanex_app.h"
#include "platform/files/replacing_file.h"
#include "platform/text/crt_printf.h"
#include "sdk/core/report_generator.h"

namespace {

constexpr stFileFilter REPORT_FILTERS[] = {{u"CLV Files (*.txt)", u"*.txt"}};
constexpr stFileFilter SMBUS_DUMP_FILTERS[] = {{u"TXT File (*.txt)", u"*.txt"}, {u"All Files (*.*)", u"*.*"}};
constexpr int FILTER_COUNT_REPORT = static_cast<int>(std::size(REPORT_FILTERS));
constexpr int FILTER_COUNT_SMBUS_DUMP = static_cast<int>(std::size(SMBUS_DUMP_FILTERS));
constexpr int CLOSE_FAILED = -1;

}  // namespace

CCalvanexDoc::CCalvanexDoc(CCalvanexApp& app, ISaveFileDialog& dialog) : m_app(app), m_dialog(dialog) {}

void CCalvanexDoc::OnFileSaveAs() {
    const stSaveFileRequest request = {REPORT_DEFAULT_FILE_NAME, REPORT_FILTERS, FILTER_COUNT_REPORT, u"txt",
                                       true};
    std::u16string path;
    if (m_dialog.GetSaveFileName(request, path) != 0) {
        OnSaveDocument(path.c_str());
    }
}

void CCalvanexDoc::OnFileSaveSMBusData() {
    // Passes no default extension, unlike the report's request, which passes "txt".
    const stSaveFileRequest request = {SMBUS_DUMP_DEFAULT_FILE_NAME, SMBUS_DUMP_FILTERS,
                                       FILTER_COUNT_SMBUS_DUMP, nullptr, true};
    std::u16string path;
    if (m_dialog.GetSaveFileName(request, path) != 0) {
        SaveSMBusData(path.c_str());
    }
}

BOOL CCalvanexDoc::OnSaveDocument(const char16_t* path) {
    return WriteReportFile(path, &CCalvanexApp::WriteReport) != 0 ? TRUE : FALSE;
}

int CCalvanexDoc::SaveSMBusData(const char16_t* path) {
    // Turns the 1 or 0 of WriteReportFile into 0 or -1, the opposite sense of OnSaveDocument's
    // result.
    return WriteReportFile(path, &CCalvanexApp::WriteSMBusReportHeader) != 0 ? 0 : CLOSE_FAILED;
}

int CCalvanexDoc::WriteReportFile(const char16_t* path, Body body) {
    platform::ReplacingFile file;
    if (file.Open(path) != 0) {
        CReportGenerator_TXT report(file.Stream());
        report.Begin();
        (m_app.*body)(&report);
        report.End();
        // Commit follows End, so that the finished report is what replaces the old file. A failure
        // here or in Open falls through to the same message.
        if (file.Commit() != 0) {
            return 1;
        }
    }
    char16_t status[STATUS_TEXT_SIZE];
    platform::FormatWide(status, STATUS_TEXT_SIZE, u"Failed to save %s", path != nullptr ? path : u"");
    CopyStatusText(m_app.statusText, status);
    return 0;
}
