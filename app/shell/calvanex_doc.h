#pragma once

#include "platform/ui/save_file_dialog.h"
#include "platform/win32_types.h"

class CCalvanexApp;
class CReportGenerator_TXT;

constexpr char16_t REPORT_DEFAULT_FILE_NAME[] = u"CALVANEX.txt";
constexpr char16_t SMBUS_DUMP_DEFAULT_FILE_NAME[] = u"clvx_smbus.txt";

// The program's document: it holds no data and writes the two text files of the File menu,
// the report of every monitor and the SMBus register dump, in code page 1252 with CR LF line
// ends. A file replaces the one at its path only once written whole; a path that cannot be
// written leaves what was there and says so in the status text.
class CCalvanexDoc {
public:
    CCalvanexDoc(CCalvanexApp& app, ISaveFileDialog& dialog);

    BOOL OnNewDocument() { return TRUE; }

    // Save Monitoring Data: the dialog with the document's file type, then OnSaveDocument.
    void OnFileSaveAs();
    // Save SMBus Data: the dialog offering "clvx_smbus.txt", then SaveSMBusData.
    void OnFileSaveSMBusData();

    // FALSE when the file could not be written.
    BOOL OnSaveDocument(const char16_t* path);
    // The result of closing the file: 0 when written, else non-zero.
    int SaveSMBusData(const char16_t* path);

private:
    using Body = void (CCalvanexApp::*)(CReportGenerator_TXT*);
    // 1 when the file was written whole.
    int WriteReportFile(const char16_t* path, Body body);

    CCalvanexApp& m_app;
    ISaveFileDialog& m_dialog;
};
