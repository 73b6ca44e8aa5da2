#pragma once

#include "app/view/hyperlink.h"
#include "platform/ui/link_dialog.h"

class CBitmap;

// "About Orvik Calvanex": the logo, the version and the product's links. The product has no
// published addresses, so its links hold none and open nothing.
class CAboutDlg : public ILinkDialogEvents {
public:
    CAboutDlg(ILinkDialog& dialog, const int (&version)[4]);

    int DoModal();
    void OnLinkClicked(int id) override;

    // The logo, 243 x 50, on a ground of its top-left pixel's colour.
    static CBitmap DrawLogo();
    // The mask of a picture drawn transparently: white where the picture has the colour of its
    // top-left pixel, black elsewhere; those pixels of the picture become black.
    static CBitmap MakeMask(CBitmap& picture);

private:
    ILinkDialog& m_dialog;
    const int (&m_version)[4];
    CHyperLink m_productPage{1017};
    CHyperLink m_support{1019};
    CHyperLink m_addOn{1020};
    CHyperLink m_logo{1032};
};
