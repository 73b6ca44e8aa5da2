#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/ui/dc.h"
#include "platform/ui/header_ctrl.h"
#include "platform/ui/types.h"

class CImageList;
class CLabelEditDelegate;
class CTreeWidget;
class QTreeWidgetItem;
class QWidget;

// A tree item handle. It names an item by an id that is never given out again, so a handle
// kept after its item has gone (or one from another tree) reaches nothing: every call with
// it fails or answers nothing.
struct stTreeItemHandle;
using HTREEITEM = stTreeItemHandle*;

constexpr HTREEITEM TVI_ROOT = nullptr;

constexpr UINT TVGN_ROOT = 0x0;
constexpr UINT TVGN_NEXT = 0x1;
constexpr UINT TVGN_PARENT = 0x3;
constexpr UINT TVGN_CHILD = 0x4;
constexpr UINT TVGN_CARET = 0x9;

constexpr UINT TVIS_SELECTED = 0x2;
constexpr UINT TVIS_EXPANDED = 0x20;

constexpr UINT TVHT_NOWHERE = 0x1;
constexpr UINT TVHT_ONITEMINDENT = 0x8;
constexpr UINT TVHT_ONITEMLABEL = 0x4;
constexpr UINT TVHT_ONITEMRIGHT = 0x20;

constexpr UINT TVS_HASBUTTONS = 0x1;
constexpr UINT TVS_HASLINES = 0x2;
constexpr UINT TVS_LINESATROOT = 0x4;
constexpr UINT TVS_DISABLEDRAGDROP = 0x10;
constexpr UINT TVS_FULLROWSELECT = 0x1000;

constexpr UINT TVE_COLLAPSE = 0x1;
constexpr UINT TVE_EXPAND = 0x2;

// A tree control with full-row selection under a header (CHeaderCtrl). Its style adds the
// plus and minus buttons of the items with children (TVS_HASBUTTONS), the dotted lines from
// each item to its parent and siblings (TVS_HASLINES), and both for the top-level items too
// (TVS_LINESATROOT); it starts with none. An item's text holds its column texts separated by
// tabs: field i shows in header column i, and the whole text is what GetItemText answers and
// what is measured. The header and the rows scroll sideways together, 15 pixels a line and the
// view's width a page.
//
// The user's actions reach the control through the protected On... operations, which a
// derived control overrides. As in a Windows tree, a right click and a click on empty space
// leave the selection alone. GUI thread only.
class CTreeCtrl {
public:
    CTreeCtrl();
    CTreeCtrl(const CTreeCtrl&) = delete;
    CTreeCtrl& operator=(const CTreeCtrl&) = delete;
    virtual ~CTreeCtrl();

    // The widget to place in a window. The control deletes it unless a parent widget
    // already has; after that every operation fails.
    QWidget* GetWidget() const;
    // TVS_ bits; the others are kept and change nothing. 0 when no bit changed.
    UINT GetStyle() const { return m_style; }
    int ModifyStyle(UINT remove, UINT add);
    CHeaderCtrl& GetHeaderCtrl() { return m_header; }

    // Appends an item under parent (TVI_ROOT: at the top level); null when parent is stale.
    HTREEITEM InsertItem(const char16_t* text, int image, HTREEITEM parent = TVI_ROOT);
    // Deletes the item with all its descendants (TVI_ROOT: every item); their handles go stale.
    int DeleteItem(HTREEITEM item);
    int DeleteAllItems();
    int SetItemText(HTREEITEM item, const char16_t* text);
    // Empty for a stale handle.
    std::u16string GetItemText(HTREEITEM item) const;
    int SetItemImage(HTREEITEM item, int image);
    int GetItemImage(HTREEITEM item, int* image) const;
    // TVIS_SELECTED and TVIS_EXPANDED, as far as mask asks.
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    // TVE_EXPAND or TVE_COLLAPSE; 0 for an item without children.
    int Expand(HTREEITEM item, UINT code);
    // Selects the item (null: clears the selection) and scrolls it into view.
    int SelectItem(HTREEITEM item);
    // Opens the label editor on the item (see OnBeginLabelEdit).
    int EditLabel(HTREEITEM item);
    // The images the items' image indexes choose, shown left of the label; null for none.
    // Copied: the list may go afterwards.
    void SetImageList(const CImageList* images);
    // With custom drawing the control paints only lines, buttons and images, never a
    // selection, and each visible item's texts are left to OnItemPostPaint.
    void SetCustomDraw(int on);

    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    int ItemHasChildren(HTREEITEM item) const;
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // Pixels per level of indentation.
    int GetIndent() const;

    // The item at a point of the control's client area, or null. With flags, where on the
    // line the point is: left of the label (indentation and button), on the label (the first
    // field's text), right of it, or below the last line (TVHT_NOWHERE).
    HTREEITEM HitTest(POINT point) const;
    HTREEITEM HitTest(POINT point, UINT* flags) const;
    // The item's line in client coordinates; with textOnly the label's rectangle.
    int GetItemRect(HTREEITEM item, RECT* rect, int textOnly) const;
    // The text's width and height in the control's font.
    SIZE GetTextExtent(const char16_t* text) const;
    // The area the rows are shown in, below the header.
    void GetClientRect(RECT* rect) const;
    void SetFocus();
    // The sideways scroll position in pixels, shared by header and rows. Its range follows
    // the columns' total width and the client width: 0 .. total - client width.
    int GetScrollPos() const;
    // Moves header and rows to the position (kept within the range); the previous position.
    int SetScrollPos(int position);
    void ClientToScreen(POINT* point) const;

    // The width that column needs for the item's field (text extent in the control's font;
    // for column 0 plus one indentation per level: depth, the root lines and the image) and
    // for its descendants' fields, which count only in expanded items when expandedOnly is set.
    int MeasureItemColumn(HTREEITEM item, int column, int depth, int expandedOnly) const;
    // Sets the header column to the widest width of all top-level items and below, plus 20.
    void AutoSizeColumn(int column, int expandedOnly);

protected:
    // The left button went down at a client-area point. Answer 1 to stop the default handling
    // (selecting the item there, or opening and closing it at its button).
    virtual int OnLButtonDown(POINT point);
    // The user worked the sideways scroll bar: an SB_ code and the thumb's position. By default
    // the bar moves as the code says; SetScrollPos inside overrides it.
    virtual void OnHScroll(UINT code, int thumbPosition);
    // The control's size changed.
    virtual void OnSize(int width, int height);
    // A key went down while the control had the focus: Space, F1..F24 and the keypad's + and
    // - (VK_ADD, VK_SUBTRACT), not the main keyboard's. Answer 1 to stop the default handling.
    virtual int OnKeyDown(UINT virtualKey);
    // The right button went down at a client-area point. Nothing happens by default.
    virtual void OnRButtonDown(POINT point);
    // The selection changed; item is the selected item or null.
    virtual void OnSelChanged(HTREEITEM item);
    // Label editing begins: text is what the editor shows (the item's text), limit the most
    // characters it takes (0: no limit).
    virtual void OnBeginLabelEdit(HTREEITEM item, std::u16string* text, int* limit);
    // Label editing ended with the edited text, or null when cancelled. Answer 1 to make the
    // text the item's text.
    virtual int OnEndLabelEdit(HTREEITEM item, const char16_t* text);
    virtual void OnHeaderItemChanged(int column);
    // The divider right of a header column was double-clicked: AutoSizeColumn (column, 1).
    virtual void OnHeaderDividerDoubleClick(int column);
    // With custom drawing, after the item's line is painted: state has CDIS_SELECTED and
    // CDIS_FOCUS (the focused item while the control has the focus).
    virtual void OnItemPostPaint(HTREEITEM item, CDC* dc, UINT state);

private:
    friend class CLabelEditDelegate;
    friend class CTreeWidget;

    QTreeWidgetItem* Find(HTREEITEM item) const;
    HTREEITEM HandleOf(const QTreeWidgetItem* line) const;
    void Forget(QTreeWidgetItem* line);
    void OnWidgetDestroyed();

    CTreeWidget* m_widget;
    CHeaderCtrl m_header;
    std::unordered_map<uint64_t, QTreeWidgetItem*> m_items;
    bool m_customDraw = false;
    UINT m_style = 0;
};
