#pragma once

#include "app/view/column_tree_ctrl.h"
#include "platform/ui/font.h"
#include "platform/ui/header_ctrl.h"
#include "platform/ui/window.h"

constexpr int COLUMN_TREE_MAX_COLUMNS = 16;
constexpr int COLUMN_TREE_LINE_SCROLL = 15;
// Added to the widest text when a column is fitted to its contents.
constexpr int COLUMN_TREE_AUTO_SIZE_MARGIN = 20;

// A tree under a header that behaves as a tree with columns: each line's text holds its
// column texts separated by tabs, the header's items give the column widths, and header and
// rows scroll sideways together when the columns are wider than the view. The widget to
// place is the tree control's. GUI thread only.
class CColumnTreeView : public CWnd {
public:
    CColumnTreeView();

    CColumnTreeCtrl& GetTreeCtrl() { return m_tree; }
    CHeaderCtrl& GetHeaderCtrl() { return m_tree.GetHeaderCtrl(); }

    // Sets up the header's font and height once.
    virtual void OnInitialUpdate();
    // Takes the column widths (at most 16) over from the header and lays out again.
    void RecalcColumns();
    // Fits the scroll position to the columns' total width and the client width.
    void ResetScrollBar();
    // Moves header and rows to the scroll position.
    void LayoutChildren();
    // The header column becomes its widest text + 20, over all lines or the expanded ones.
    void AutoSizeColumn(int column, int expandedOnly);
    // The width the item's field of that column needs, with its descendants'.
    int MeasureItemColumn(HTREEITEM item, int column, int depth, int expandedOnly) const;

    int GetHeaderHeight() const { return m_headerHeight; }
    int GetTotalWidth() const { return m_totalWidth; }
    int GetScrollPosition() const { return m_scrollPosition; }
    // 0 for a column beyond the sixteenth.
    int GetColumnWidth(int column) const;
    // Left inset of the texts of the columns after the first.
    int GetRowTextOffset() const { return m_rowTextOffset; }

    // Draws an item's texts when the tree draws custom: nothing by default.
    virtual void OnDrawItem(HTREEITEM, CDC*, UINT) {}

protected:
    // WM_SIZE and WM_HSCROLL.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnHScroll(UINT code, int thumbPosition);
    int ClientWidth() const;

    CFont m_font;
    CColumnTreeCtrl m_tree;
    int m_headerHeight = 0;
    int m_totalWidth = 0;
    int m_scrollPosition = 0;
    int m_columnWidths[COLUMN_TREE_MAX_COLUMNS] = {};
    int m_rowTextOffset = 0;
    bool m_initialised = false;
};
