#include "app/shell/about_dlg.h"

#include <string>

#include "app/shell/wait_dialog.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/font.h"

namespace {

constexpr int LOGO_WIDTH = 243;
constexpr int LOGO_HEIGHT = 50;
constexpr COLORREF LOGO_GROUND = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF LOGO_NAME = RGB(0x1F, 0x3F, 0x8F);
constexpr COLORREF LOGO_MAKER = RGB(0x70, 0x70, 0x70);
constexpr COLORREF MASK_CLEAR = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF MASK_SHOWN = RGB(0, 0, 0);

}  // namespace

CAboutDlg::CAboutDlg(ILinkDialog& dialog, const int (&version)[4]) : m_dialog(dialog), m_version(version) {}

int CAboutDlg::DoModal() {
    CBitmap logo = DrawLogo();
    const CBitmap mask = MakeMask(logo);
    const std::u16string version = ShownVersion(m_version);
    const stLinkDialogLayout layout{
        u"About Orvik Calvanex",
        &logo,
        &mask,
        m_logo.GetId(),
        {
            {u"Version", version.c_str(), {}},
            {u"Web",
             nullptr,
             {{m_productPage.GetId(), u"Product Web Page"},
              {m_support.GetId(), u"Support and TroubleShooting"}}},
            {u"Add-on", nullptr, {{m_addOn.GetId(), u"Get the add-on for Android"}}},
        },
        HYPERLINK_COLOR,
    };
    return m_dialog.Run(layout, *this);
}

void CAboutDlg::OnLinkClicked(int id) {
    for (const CHyperLink* link : {&m_productPage, &m_support, &m_addOn, &m_logo}) {
        if (link->GetId() == id) {
            link->OnClicked();
        }
    }
}

CBitmap CAboutDlg::DrawLogo() {
    CBitmap logo(LOGO_WIDTH, LOGO_HEIGHT);
    logo.Fill(LOGO_GROUND);
    CFont maker;
    maker.CreateFont(-11, FW_NORMAL, 0, DEFAULT_QUALITY, u"");
    logo.DrawText(maker, LOGO_MAKER, 6, 2, u"ORVIK");
    CFont name;
    name.CreateFont(-30, FW_BOLD, 0, DEFAULT_QUALITY, u"");
    logo.DrawText(name, LOGO_NAME, 4, 12, u"Calvanex");
    return logo;
}

CBitmap CAboutDlg::MakeMask(CBitmap& picture) {
    CBitmap mask(picture.GetWidth(), picture.GetHeight());
    const COLORREF clear = picture.GetPixel(0, 0);
    for (int y = 0; y < picture.GetHeight(); ++y) {
        for (int x = 0; x < picture.GetWidth(); ++x) {
            if (picture.GetPixel(x, y) == clear) {
                mask.SetPixel(x, y, MASK_CLEAR);
                picture.SetPixel(x, y, MASK_SHOWN);
            } else {
                mask.SetPixel(x, y, MASK_SHOWN);
            }
        }
    }
    return mask;
}
