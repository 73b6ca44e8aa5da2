#pragma once

#include <string>

#include "platform/ui/tree_ctrl.h"

class CColumnTreeView;

constexpr int LABEL_EDIT_LIMIT = 32;

// The tree of a CColumnTreeView. It turns the user's actions into private messages to the
// application's main window: a right press (UWM_ITEM_CONTEXT_MENU, the selection stays), a
// new selection, the end of a label edit and, while an item is selected, the keys Space,
// keypad + and -, F2, F4 and F5. A label edit shows and edits only the first field.
class CColumnTreeCtrl : public CTreeCtrl {
public:
    explicit CColumnTreeCtrl(CColumnTreeView& view);

    int GetFirstColumnWidth() const { return m_firstColumnWidth; }
    int GetTotalWidth() const { return m_totalWidth; }

protected:
    // Only the label's text and the columns right of the first select an item; a click right
    // of the label but inside the first column only takes the focus.
    int OnLButtonDown(POINT point) override;
    void OnRButtonDown(POINT point) override;
    int OnKeyDown(UINT virtualKey) override;
    void OnSelChanged(HTREEITEM item) override;
    void OnBeginLabelEdit(HTREEITEM item, std::u16string* text, int* limit) override;
    int OnEndLabelEdit(HTREEITEM item, const char16_t* text) override;
    void OnHeaderItemChanged(int column) override;
    void OnHeaderDividerDoubleClick(int column) override;
    void OnHScroll(UINT code, int thumbPosition) override;
    void OnSize(int width, int height) override;
    void OnItemPostPaint(HTREEITEM item, CDC* dc, UINT state) override;

private:
    friend class CColumnTreeView;

    CColumnTreeView& m_view;
    int m_firstColumnWidth = 0;
    int m_totalWidth = 0;
};
