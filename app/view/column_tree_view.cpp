/*
 * Keeps a tree's columns and its sideways scrolling in step with the header above it. Column
 * widths enter through RecalcColumns, which copies them from the header, sums them, passes the
 * total to the tree, then clamps the scroll position and sends it on. Resizing and scroll messages
 * end in the same clamp and the same push to the tree. The shared state is m_totalWidth and
 * m_scrollPosition, and the position must be clamped before LayoutChildren sends it.
 */
#include "app/view/column_tree_view.h"

#include <algorithm>

namespace {

constexpr int HEADER_FONT_HEIGHT = 15;
// The desktop's tree control draws as the common controls of version 6 and later do, with
// their header padding and row text inset.
constexpr int HEADER_TEXT_PADDING = 7;
constexpr int ROW_TEXT_OFFSET = 9;

}  // namespace

CColumnTreeView::CColumnTreeView() : m_tree(*this) {}

void CColumnTreeView::OnInitialUpdate() {
    if (m_initialised) {
        return;
    }
    m_initialised = true;
    m_font.CreateFont(HEADER_FONT_HEIGHT, FW_NORMAL, 0, DEFAULT_QUALITY, u"");
    GetHeaderCtrl().SetFont(m_font);
    // The height of one line of text plus the padding: text 15 pixels high gives a header of 22.
    m_headerHeight = m_font.GetTextExtent(u"A").cy + HEADER_TEXT_PADDING;
    GetHeaderCtrl().SetHeight(m_headerHeight);
    m_rowTextOffset = ROW_TEXT_OFFSET;
    m_scrollPosition = 0;
    RecalcColumns();
}

void CColumnTreeView::RecalcColumns() {
    m_totalWidth = 0;
    int count = std::min(GetHeaderCtrl().GetItemCount(), COLUMN_TREE_MAX_COLUMNS);
    for (int column = 0; column < count; ++column) {
        int width = 0;
        if (GetHeaderCtrl().GetItemWidth(column, &width) == 0) {
            // A column whose width cannot be read keeps its earlier entry in m_columnWidths and
            // adds nothing to the total.
            continue;
        }
        m_columnWidths[column] = width;
        m_totalWidth += width;
        if (column == 0) {
            m_tree.m_firstColumnWidth = width;
        }
    }
    m_tree.m_totalWidth = m_totalWidth;
    ResetScrollBar();
    LayoutChildren();
}

void CColumnTreeView::ResetScrollBar() {
    // The inner min turns negative when the columns are narrower than the view, so the max must
    // come last. With a total of 500 and a client width of 300, position 250 becomes 200; at a
    // client width of 600 it becomes 0.
    m_scrollPosition = std::max(std::min(m_scrollPosition, m_totalWidth - ClientWidth()), 0);
}

void CColumnTreeView::LayoutChildren() {
    m_tree.SetScrollPos(ClientWidth() < m_totalWidth ? m_scrollPosition : 0);
}

void CColumnTreeView::AutoSizeColumn(int column, int expandedOnly) {
    int widest = 0;
    // Only the top level is walked here, because each measurement takes in the item's descendants.
    for (HTREEITEM item = m_tree.GetRootItem(); item != nullptr; item = m_tree.GetNextSiblingItem(item)) {
        widest = std::max(widest, MeasureItemColumn(item, column, 0, expandedOnly));
    }
    GetHeaderCtrl().SetItemWidth(column, widest + COLUMN_TREE_AUTO_SIZE_MARGIN);
}

int CColumnTreeView::MeasureItemColumn(HTREEITEM item, int column, int depth, int expandedOnly) const {
    return m_tree.MeasureItemColumn(item, column, depth, expandedOnly);
}

int CColumnTreeView::GetColumnWidth(int column) const {
    return column >= 0 && column < COLUMN_TREE_MAX_COLUMNS ? m_columnWidths[column] : 0;
}

LRESULT CColumnTreeView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            ResetScrollBar();
            LayoutChildren();
            return 0;
        case WM_HSCROLL:
            OnHScroll(static_cast<UINT>(LOWORD(wParam)), HIWORD(wParam));
            return 0;
        default:
            return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CColumnTreeView::OnHScroll(UINT code, int thumbPosition) {
    int width = ClientWidth();
    int position = m_scrollPosition;
    switch (code) {
        case SB_LINELEFT:
            position -= COLUMN_TREE_LINE_SCROLL;
            break;
        case SB_LINERIGHT:
            position += COLUMN_TREE_LINE_SCROLL;
            break;
        case SB_PAGELEFT:
            position -= width;
            break;
        case SB_PAGERIGHT:
            position += width;
            break;
        case SB_THUMBTRACK:
            position = thumbPosition;
            break;
        case SB_LEFT:
            position = 0;
            break;
        case SB_RIGHT:
            position = m_totalWidth - width;
            break;
        default:
            // Other codes, such as the end of a scroll, leave the position alone.
            return;
    }
    // Columns narrower than the view leave nothing to scroll: the position stays at 0.
    position = std::max(std::min(position, m_totalWidth - width), 0);
    if (position != m_scrollPosition) {
        m_scrollPosition = position;
        LayoutChildren();
    }
}

int CColumnTreeView::ClientWidth() const {
    RECT client{};
    m_tree.GetClientRect(&client);
    return client.right - client.left;
}
