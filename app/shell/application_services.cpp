#include "app/shell/application_services.h"

void CApplicationServices::SetStatusText(const char16_t* text) {
    int length = 0;
    for (; text != nullptr && length < STATUS_TEXT_LENGTH && text[length] != 0; ++length) {
        m_statusText[length] = text[length];
    }
    // A surrogate pair cut in half would show as a broken character.
    if (length > 0 && (m_statusText[length - 1] & 0xFC00) == 0xD800) {
        --length;
    }
    m_statusText[length] = 0;
}
