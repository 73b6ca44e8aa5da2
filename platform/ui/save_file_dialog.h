#pragma once

#include <string>

// One entry of a file dialog's type list: the text shown and the pattern it selects.
struct stFileFilter {
    const char16_t* name;
    const char16_t* pattern;
};

// What a Save As dialog is asked for.
struct stSaveFileRequest {
    // The name offered at first.
    const char16_t* fileName;
    const stFileFilter* filters;
    int filterCount;
    // Added to a chosen name without one, e.g. u"txt"; null for none.
    const char16_t* defaultExtension;
    // The user confirms before an existing file is replaced.
    bool overwritePrompt;
};

// A Save As dialog; tests give their own.
class ISaveFileDialog {
public:
    virtual ~ISaveFileDialog() = default;
    // 1 with the chosen file's absolute path; 0 when the user cancelled.
    virtual int GetSaveFileName(const stSaveFileRequest& request, std::u16string& path) = 0;
};

// The desktop's Save As dialog, modal over the active window, on the GUI thread.
class CSaveFileDialog : public ISaveFileDialog {
public:
    int GetSaveFileName(const stSaveFileRequest& request, std::u16string& path) override;
};
