#pragma once

#include <cstdint>

#include "platform/ui/message_box.h"

// What the user left in an IPv4 address control: the four fields, the first in the highest
// byte, as the control's own address message gives them; an empty field reads as 0.
struct stIpAddressEntry {
    uint32_t address;
    // Every field is empty.
    bool blank;
};

// A modal window with one IPv4 address control and a confirm and a Cancel button.
class IIpAddressDialog {
public:
    virtual ~IIpAddressDialog() = default;
    // IDOK with what the control holds when the confirm button was pressed, else IDCANCEL.
    // An initial address of 0 leaves the control blank.
    virtual int Run(const char16_t* caption, const char16_t* confirm, uint32_t initial,
                    stIpAddressEntry& entry) = 0;
};

// Over the active window, on the GUI thread: each field takes 0 to 255 only (a larger number
// becomes 255, with a message under the fields, and the confirm button then does not close the
// window) and a full or a dot moves on to the next.
class CIpAddressDialog : public IIpAddressDialog {
public:
    int Run(const char16_t* caption, const char16_t* confirm, uint32_t initial,
            stIpAddressEntry& entry) override;
};
