#include "app/shell/application_services.h"

void CopyStatusText(char16_t* target, const char16_t* text) {
    int length = 0;
    for (; text != nullptr && length < STATUS_TEXT_LENGTH && text[length] != 0; ++length) {
        target[length] = text[length];
    }
    // A surrogate pair cut in half would show as a broken character.
    if (length > 0 && (target[length - 1] & 0xFC00) == 0xD800) {
        --length;
    }
    target[length] = 0;
}
