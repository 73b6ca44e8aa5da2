/*
 * Turns mouse, keyboard and label-edit input on the tree into synchronous messages to the main
 * window, with the tree item in wParam. Header, scroll, size and paint events go to the owning
 * view instead. The two column widths are only read here, to decide what a left click hits.
 */
#include "app/view/column_tree_ctrl.h"

#include "app/shell/window_messages.h"
#include "app/view/column_tree_view.h"
#include "platform/ui/window.h"

namespace {

// Room around the first field's text in which a click still counts as one on the label.
constexpr int LABEL_CLICK_MARGIN = 6;

// With no tab in the text, find gives npos and the whole string comes back.
std::u16string FirstField(const std::u16string& text) {
    return text.substr(0, text.find(u'\t'));
}

// SendMessage returns only after the message is handled, so callers may pass pointers to their own
// locals; the receiver must not keep them.
LRESULT SendToMainWindow(UINT message, HTREEITEM item, LPARAM lParam) {
    return SendMessage(AfxGetMainWnd(), message, reinterpret_cast<WPARAM>(item), lParam);
}

}  // namespace

CColumnTreeCtrl::CColumnTreeCtrl(CColumnTreeView& view) : m_view(view) {}

int CColumnTreeCtrl::OnLButtonDown(POINT point) {
    // The widths are measured from the first column's left edge, wherever the view has
    // scrolled the rows to.
    int scroll = GetScrollPos();
    POINT content{point.x + scroll, point.y};
    UINT flags = 0;
    HTREEITEM item = HitTest(point, &flags);
    RECT label{};
    if (item != nullptr && (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMRIGHT)) != 0 &&
        GetItemRect(item, &label, 1) != 0) {
        label.left += scroll;
        label.right = m_firstColumnWidth;
        if (PtInRect(label, content)) {
            // The first test has already bounded the click by the column, so a long label cannot
            // extend the area past it. With scroll 30, a label at client x 10 starts at 40; text
            // 50 wide ends the area at 96. Client x 60 becomes 90 and returns 0, while 80 becomes
            // 110 and only takes the focus.
            label.right =
                label.left + GetTextExtent(FirstField(GetItemText(item)).c_str()).cx + LABEL_CLICK_MARGIN;
            if (PtInRect(label, content)) {
                return 0;
            }
        }
        SetFocus();
        return 1;
    }
    if (content.x >= m_firstColumnWidth) {
        SetFocus();
        if (content.x <= m_totalWidth) {
            if (HTREEITEM under = HitTest(point)) {
                SelectItem(under);
            }
        }
        return 1;
    }
    return 0;
}

void CColumnTreeCtrl::OnRButtonDown(POINT point) {
    // The hit test needs client coordinates, so it comes before the conversion that overwrites
    // point. A press on no item is sent too, with a null item.
    HTREEITEM item = HitTest(point);
    ClientToScreen(&point);
    SendToMainWindow(UWM_ITEM_CONTEXT_MENU, item, reinterpret_cast<LPARAM>(&point));
}

int CColumnTreeCtrl::OnKeyDown(UINT virtualKey) {
    HTREEITEM item = GetSelectedItem();
    if (item != nullptr) {
        switch (virtualKey) {
            case VK_SPACE:
                SendToMainWindow(UWM_APPLY_PWM, item, 0);
                break;
            case VK_ADD:
            case VK_F5:
                SendToMainWindow(UWM_STEP_PWM, item, 1);
                break;
            case VK_SUBTRACT:
            case VK_F4:
                SendToMainWindow(UWM_STEP_PWM, item, -1);
                break;
            case VK_F2:
                SendToMainWindow(UWM_BEGIN_LABEL_EDIT, item, 0);
                break;
            default:
                break;
        }
    }
    return 0;
}

void CColumnTreeCtrl::OnSelChanged(HTREEITEM item) {
    if (item != nullptr) {
        SendToMainWindow(UWM_SELECTION_CHANGED, item, 0);
    }
}

void CColumnTreeCtrl::OnBeginLabelEdit(HTREEITEM, std::u16string* text, int* limit) {
    *text = FirstField(*text);
    *limit = LABEL_EDIT_LIMIT;
}

// A null text means the edit was cancelled, and nothing is sent.
int CColumnTreeCtrl::OnEndLabelEdit(HTREEITEM item, const char16_t* text) {
    if (text != nullptr) {
        SendToMainWindow(UWM_END_LABEL_EDIT, item, reinterpret_cast<LPARAM>(text));
    }
    return 1;
}

void CColumnTreeCtrl::OnHeaderItemChanged(int) {
    m_view.RecalcColumns();
}

void CColumnTreeCtrl::OnHeaderDividerDoubleClick(int column) {
    m_view.AutoSizeColumn(column, 1);
}

void CColumnTreeCtrl::OnHScroll(UINT code, int thumbPosition) {
    SendMessage(m_view.GetSafeHwnd(), WM_HSCROLL, MAKEWPARAM(static_cast<int>(code), thumbPosition), 0);
    // The bar ends where the view put the columns, whatever it would have done by itself.
    m_view.LayoutChildren();
}

void CColumnTreeCtrl::OnSize(int width, int height) {
    SendMessage(m_view.GetSafeHwnd(), WM_SIZE, 0, MAKELPARAM(width, height));
}

void CColumnTreeCtrl::OnItemPostPaint(HTREEITEM item, CDC* dc, UINT state) {
    m_view.OnDrawItem(item, dc, state);
}
