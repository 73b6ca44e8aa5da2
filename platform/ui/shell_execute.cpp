#include "platform/ui/shell_execute.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>
#include <string_view>

#include "platform/ui/qt_convert.h"

namespace {

constexpr intptr_t SHELL_TOOK_IT = 42;

}  // namespace

intptr_t ShellExecuteW(const char16_t* verb, const char16_t* file) {
    if (verb == nullptr || std::u16string_view(verb) != u"open" || file == nullptr || file[0] == 0) {
        return SE_ERR_NOASSOC;
    }
    const QString target = ToQString(file);
    // A path names a local file even where it holds a colon; anything else is an address.
    const QUrl url = QDir::isAbsolutePath(target) ? QUrl::fromLocalFile(target) : QUrl(target);
    return url.isValid() && QDesktopServices::openUrl(url) ? SHELL_TOOK_IT : SE_ERR_NOASSOC;
}
