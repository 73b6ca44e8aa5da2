#pragma once

#include <vector>

#include "platform/ui/types.h"

class CBitmap;

// A link: underlined text in the links' colour with a pointing hand over it; a click on it
// is reported by its id.
struct stLinkDialogLink {
    int id;
    const char16_t* text;
};

// One line: a bold label, then a plain text or links.
struct stLinkDialogLine {
    const char16_t* label;
    const char16_t* text;
    std::vector<stLinkDialogLink> links;
};

struct stLinkDialogLayout {
    const char16_t* caption;
    // At the top left; where the mask is white the dialog's ground shows through. Null: no
    // picture.
    const CBitmap* picture;
    const CBitmap* mask;
    // The link that lies over the picture; -1 for none.
    int pictureLink;
    std::vector<stLinkDialogLine> lines;
    COLORREF linkColor;
};

class ILinkDialogEvents {
public:
    virtual ~ILinkDialogEvents() = default;
    virtual void OnLinkClicked(int id) = 0;
};

// A modal window of a picture, lines of labels, texts and links, and OK.
class ILinkDialog {
public:
    virtual ~ILinkDialog() = default;
    // IDOK when OK ended it, IDCANCEL when it was closed.
    virtual int Run(const stLinkDialogLayout& layout, ILinkDialogEvents& events) = 0;
};

// Over the active window, on the GUI thread.
class CLinkDialog : public ILinkDialog {
public:
    int Run(const stLinkDialogLayout& layout, ILinkDialogEvents& events) override;
};
