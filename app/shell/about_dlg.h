#pragma once

#include "app/view/hyperlink.h"
#include "platform/ui/link_dialog.h"

class CBitmap;

// "About Orvik Calvanex": the logo, the version and the product's links. The logo and the
// product link open the product's page, the support link its installation section, the add-on
// link the companion application's page.
class CAboutDlg : public ILinkDialogEvents {
public:
    CAboutDlg(ILinkDialog& dialog, const int (&version)[4], const char16_t* productPage,
              const char16_t* companionPage);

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
