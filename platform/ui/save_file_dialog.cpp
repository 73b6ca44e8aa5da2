#include "platform/ui/save_file_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include "platform/ui/qt_convert.h"

int CSaveFileDialog::GetSaveFileName(const stSaveFileRequest& request, std::u16string& path) {
    QStringList filters;
    for (int n = 0; n < request.filterCount; ++n) {
        // The shown name already names its pattern; Qt reads the pattern from the parentheses
        // at the end and, with the details hidden, shows the name as it stands.
        filters << ToQString(request.filters[n].name) + " (" + ToQString(request.filters[n].pattern) + ")";
    }
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(ToQString(request.defaultExtension));
    dialog.selectFile(ToQString(request.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return 0;
    }
    path = ToU16String(dialog.selectedFiles().first());
    return 1;
}
