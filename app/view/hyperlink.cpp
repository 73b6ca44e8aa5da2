/*
 * Keeps a link's address in a fixed, zero-terminated buffer and hands it to the shell's "open"
 * action when the link is clicked.
 */
#include "app/view/hyperlink.h"

#include <cstddef>

#include "platform/ui/shell_execute.h"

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
    return ShellExecuteW(u"open", url);
}
