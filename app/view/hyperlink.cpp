#include "app/view/hyperlink.h"

#include <algorithm>
#include <cstddef>

#include "platform/ui/shell_execute.h"

namespace {

constexpr std::u16string_view WEB_SCHEMES[] = {u"http://", u"https://"};

char16_t AsciiLower(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

}  // namespace

bool IsWebAddress(std::u16string_view address) {
    return std::any_of(std::begin(WEB_SCHEMES), std::end(WEB_SCHEMES), [address](std::u16string_view scheme) {
        return address.size() > scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), address.begin(),
                          [](char16_t wanted, char16_t unit) { return AsciiLower(unit) == wanted; });
    });
}

void CHyperLink::SetURL(const char16_t* url) {
    size_t length = 0;
    for (; url != nullptr && url[length] != 0 && length < HYPERLINK_URL_SIZE - 1; ++length) {
        m_url[length] = url[length];
    }
    m_url[length] = 0;
}

void CHyperLink::OnClicked() const {
    GotoURL(m_url);
}

intptr_t CHyperLink::GotoURL(const char16_t* url) {
    if (url == nullptr || !IsWebAddress(url)) {
        return SE_ERR_NOASSOC;
    }
    return ShellExecuteW(u"open", url);
}
