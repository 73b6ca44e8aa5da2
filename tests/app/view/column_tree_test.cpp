/*
 * Drives a CColumnTreeView, its header and its tree through real Qt events and WM_HSCROLL
 * messages, then checks widths, scrolling, selection, label editing and the private messages that
 * result. The fixture makes a RecordingFrame the main window, so what the tree sends lands in
 * frame.messages, where tests compare ids, items and payloads in order. Geometry checks rest on
 * the fixture's four columns, 200 + 87 + 87 + 87 = 461, in a widget 300 pixels wide, which leaves
 * 161 pixels to scroll. Tests that count messages clear the list once their own preparation is
 * done, because selecting an item also sends one.
 */
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/window_messages.h"
#include "app/view/column_tree_view.h"
#include "platform/ui/font.h"

namespace {

// The main window: records the private messages with what their pointers point to.
class RecordingFrame : public CWnd {
public:
    // A copy of one message that can still be read after the send has returned. point and text
    // stay empty unless the message is one whose lParam is a pointer to that kind of data.
    struct stMessage {
        UINT message;
        HTREEITEM item;
        LPARAM lParam;
        POINT point;
        std::u16string text;
    };

    std::vector<stMessage> messages;

protected:
    // The message id decides how lParam is read: a POINT for the context menu, a zero-terminated
    // UTF-16 string for the end of a label edit, a plain number otherwise. Both pointers are
    // followed without a check, so these two messages must carry a non-null lParam.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        stMessage record{message, reinterpret_cast<HTREEITEM>(wParam), lParam, {}, {}};
        if (message == UWM_ITEM_CONTEXT_MENU) {
            record.point = *reinterpret_cast<const POINT*>(lParam);
        } else if (message == UWM_END_LABEL_EDIT) {
            record.text = reinterpret_cast<const char16_t*>(lParam);
        }
        messages.push_back(record);
        return 0;
    }
};

class ColumnTreeTest : public testing::Test {
protected:
    // The main window is set first, so that messages sent during setup already have a receiver,
    // and the columns are in the header before OnInitialUpdate runs. A fatal failure here makes
    // the framework skip the test body, but TearDown still runs.
    void SetUp() override {
        AfxSetMainWnd(frame.GetSafeHwnd());
        for (auto [text, width] : {std::pair{u"Sensor", 200}, {u"Value", 87}, {u"Min", 87}, {u"Max", 87}}) {
            view.GetHeaderCtrl().InsertItem(text, width);
        }
        view.OnInitialUpdate();
        Widget()->resize(300, 300);
        Widget()->show();
        // The later checks use viewport sizes, item rectangles, mouse positions and focus, which
        // need a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Widget()));
        QCoreApplication::processEvents();
        // Drops whatever setup has sent, so each test starts from an empty list.
        frame.messages.clear();
    }
    // Runs before the members are destroyed, so the main window handle does not outlive the frame
    // it belongs to.
    void TearDown() override { AfxSetMainWnd(nullptr); }

    CColumnTreeCtrl& Tree() { return view.GetTreeCtrl(); }
    QTreeWidget* Widget() { return qobject_cast<QTreeWidget*>(Tree().GetWidget()); }
    QScrollBar* Bar() { return Widget()->horizontalScrollBar(); }
    // The 0 asks for the rectangle of the whole line. RECT excludes its right and bottom edges, so
    // plain differences give the width and height that QRect expects.
    QRect RowRect(HTREEITEM item) {
        RECT rect{};
        Tree().GetItemRect(item, &rect, 0);
        return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }
    // The 1 limits the rectangle to the label text, which is what the left-click test needs to aim
    // just inside and just outside it.
    QRect LabelRect(HTREEITEM item) {
        RECT rect{};
        Tree().GetItemRect(item, &rect, 1);
        return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }
    // Events go to the viewport, not to the tree widget, because an item view gets its mouse input
    // there. The point is in viewport coordinates, the same ones the two rectangle helpers are
    // used with.
    void Click(Qt::MouseButton button, QPoint point) {
        QTest::mouseClick(Widget()->viewport(), button, {}, point);
    }
    // Packs the scroll code into the low word and the thumb position into the high word, as
    // WM_HSCROLL has them. The thumb therefore has 16 bits to fit in. The message goes to the
    // view, not to the tree.
    void Scroll(UINT code, int thumb = 0) {
        SendMessage(view.GetSafeHwnd(), WM_HSCROLL, MAKEWPARAM(static_cast<int>(code), thumb), 0);
    }
    // Finds the open label editor by looking for a visible line edit anywhere below the tree.
    // Hidden ones are passed over, and the result is null when no edit is in progress.
    QLineEdit* Editor() {
        for (QLineEdit* editor : Widget()->findChildren<QLineEdit*>()) {
            if (editor->isVisible()) {
                return editor;
            }
        }
        return nullptr;
    }
    // Reduces the record to message ids in order of arrival, so one comparison checks the number,
    // kind and order of the messages.
    std::vector<UINT> MessageIds() {
        std::vector<UINT> ids;
        for (const auto& message : frame.messages) {
            ids.push_back(message.message);
        }
        return ids;
    }

    // Declared before the view, so it is destroyed after it and is still there while the view goes
    // away.
    RecordingFrame frame;
    CColumnTreeView view;
};

TEST_F(ColumnTreeTest, TheHeaderGetsItsFontAndHeightOnce) {
    CFont font;
    font.CreateFont(15, FW_NORMAL, 0, DEFAULT_QUALITY, u"");
    // The header height follows from the font: the height of a line of text plus 7 pixels.
    int expected = font.GetTextExtent(u"A").cy + 7;
    EXPECT_EQ(view.GetHeaderHeight(), expected);
    EXPECT_EQ(Widget()->header()->height(), expected);
    EXPECT_EQ(view.GetRowTextOffset(), 9);
    EXPECT_EQ(view.GetScrollPosition(), 0);

    // A height set by hand shows whether the second call runs the setup again: it would put the
    // font-based height back in place of 40.
    view.GetHeaderCtrl().SetHeight(40);
    view.OnInitialUpdate();
    EXPECT_EQ(Widget()->header()->height(), 40) << "a second initial update changes nothing";
}

TEST_F(ColumnTreeTest, TheWidthsComeFromTheHeaderAndFollowItsChanges) {
    EXPECT_EQ(view.GetTotalWidth(), 461);
    EXPECT_EQ(Tree().GetTotalWidth(), 461);
    EXPECT_EQ(Tree().GetFirstColumnWidth(), 200);
    EXPECT_EQ(view.GetColumnWidth(0), 200);
    EXPECT_EQ(view.GetColumnWidth(3), 87);

    // Taking 50 pixels from the first column gives 461 - 50 = 411. The new width reaches both the
    // view and the tree without a call to RecalcColumns.
    view.GetHeaderCtrl().SetItemWidth(0, 150);
    EXPECT_EQ(view.GetTotalWidth(), 411);
    EXPECT_EQ(Tree().GetFirstColumnWidth(), 150);
    EXPECT_EQ(Tree().GetTotalWidth(), 411);
}

TEST_F(ColumnTreeTest, OnlyTheFirstSixteenHeaderItemsCount) {
    // Adds items 4 to 19, for 20 in the header. Indexes 4 to 15 are within the limit, so 12 of the
    // 16 new items add their 10 pixels: 461 + 120 = 581. Item 16 exists in the header but has
    // width 0 in the view.
    for (int i = 4; i < 20; ++i) {
        view.GetHeaderCtrl().InsertItem(u"Extra", 10);
    }
    view.RecalcColumns();
    EXPECT_EQ(view.GetTotalWidth(), 461 + 12 * 10);
    EXPECT_EQ(view.GetColumnWidth(15), 10);
    EXPECT_EQ(view.GetColumnWidth(16), 0);
}

TEST_F(ColumnTreeTest, SideWaysScrollingMovesHeaderAndRowsTogether) {
    // The positions below hold for this width alone: the furthest one is 461 - 300 = 161.
    ASSERT_EQ(Widget()->viewport()->width(), 300);
    // Each step starts from the position the one before it left, so the order matters. A line is
    // 15 pixels: 161 - 15 = 146. A page left from 146 would pass the start and stops at 0, and a
    // thumb at 900 stops at 161. SB_THUMBPOSITION with 20 leaves the 100 from the tracking step
    // alone, as does SB_ENDSCROLL.
    struct {
        UINT code;
        int thumb;
        int position;
    } steps[] = {
        {SB_RIGHT, 0, 161},          {SB_LINELEFT, 0, 146},
        {SB_PAGELEFT, 0, 0},         {SB_LINELEFT, 0, 0},
        {SB_LINERIGHT, 0, 15},       {SB_THUMBTRACK, 100, 100},
        {SB_THUMBPOSITION, 20, 100}, {SB_ENDSCROLL, 0, 100},
        {SB_THUMBTRACK, 900, 161},   {SB_LEFT, 0, 0},
        {SB_PAGERIGHT, 0, 161},
    };
    for (const auto& step : steps) {
        Scroll(step.code, step.thumb);
        // Three places hold the position: the view, the tree and the header widget. A difference
        // between them would show as column titles standing beside the wrong values.
        EXPECT_EQ(view.GetScrollPosition(), step.position) << "code " << step.code;
        EXPECT_EQ(Tree().GetScrollPos(), step.position) << "code " << step.code;
        EXPECT_EQ(Widget()->header()->offset(), step.position) << "code " << step.code;
    }
}

TEST_F(ColumnTreeTest, TheUsersScrollBarGoesThroughTheView) {
    // Works on the Qt scroll bar itself, as a user would, and expects the view to apply the same
    // limit of 161 and line step of 15 as for WM_HSCROLL. The bar's own value has to agree with
    // the view afterwards.
    Bar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(view.GetScrollPosition(), 161);
    Bar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(view.GetScrollPosition(), 146);
    EXPECT_EQ(Bar()->value(), 146);
    Bar()->setSliderPosition(50);
    EXPECT_EQ(view.GetScrollPosition(), 50);
    EXPECT_EQ(Widget()->header()->offset(), 50);
}

TEST_F(ColumnTreeTest, ResizingRefitsTheScrollPosition) {
    // Starts at the right end, where a wider window must pull the position back: 461 - 400 = 61.
    // At 500 pixels the columns fit, so the limit is 0 and scrolling to the right has no effect.
    Scroll(SB_RIGHT);
    Widget()->resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.GetScrollPosition(), 61);
    EXPECT_EQ(Widget()->header()->offset(), 61);

    Widget()->resize(500, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.GetScrollPosition(), 0);
    Scroll(SB_LINERIGHT);
    EXPECT_EQ(view.GetScrollPosition(), 0) << "columns narrower than the view never scroll";
    Scroll(SB_RIGHT);
    EXPECT_EQ(view.GetScrollPosition(), 0);
}

TEST_F(ColumnTreeTest, SelectingALineNeverScrollsSideways) {
    HTREEITEM first = Tree().InsertItem(u"First\t1", 0);
    HTREEITEM second = Tree().InsertItem(u"Second\t2", 0);
    // Scrolled fully right, the start of each label is out of sight, the case in which an item
    // view would normally scroll back to show the current item. Both ways of selecting are tried,
    // by call and by arrow key.
    Scroll(SB_RIGHT);
    Tree().SelectItem(first);
    QTest::keyClick(Widget(), Qt::Key_Down);
    EXPECT_EQ(Tree().GetSelectedItem(), second);
    EXPECT_EQ(Tree().GetScrollPos(), 161);
    EXPECT_EQ(view.GetScrollPosition(), 161);
}

TEST_F(ColumnTreeTest, ADividerDoubleClickFitsTheColumnToItsWidestExpandedText) {
    HTREEITEM machine = Tree().InsertItem(u"Machine", 1);
    HTREEITEM board = Tree().InsertItem(u"Board", 23, machine);
    Tree().InsertItem(u"A much longer sensor name\t1.23 V", 0, board);
    Tree().InsertItem(u"Other machine\t", 1);

    QHeaderView* header = Widget()->header();
    // The last pixel of column 1, close enough to the divider for the header to take it as the
    // grip: 200 + 87 - 1 = 286, still inside the 300 pixel viewport.
    int x = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    // The line with 1.23 V is under a collapsed parent and the field after the tab in the last
    // line is empty, so the widest text is 0 and just the 20 pixels of padding remain.
    EXPECT_EQ(view.GetColumnWidth(1), 20) << "no expanded line has a second field";
    EXPECT_EQ(view.GetTotalWidth(), 200 + 20 + 87 + 87);

    // Both levels must be open before the sensor line counts. Its value then sets the width, again
    // plus 20.
    Tree().Expand(machine, TVE_EXPAND);
    Tree().Expand(board, TVE_EXPAND);
    view.AutoSizeColumn(1, 1);
    EXPECT_EQ(view.GetColumnWidth(1), Tree().GetTextExtent(u"1.23 V").cx + 20);
    // The measured name width is larger than the bare text of the longest name, which stands two
    // levels down. AutoSizeColumn adds its 20 pixels on top of that measure.
    int nameWidth = view.MeasureItemColumn(machine, 0, 0, 1);
    EXPECT_GT(nameWidth, Tree().GetTextExtent(u"A much longer sensor name").cx);
    view.AutoSizeColumn(0, 1);
    EXPECT_EQ(view.GetColumnWidth(0), nameWidth + 20);
}

TEST_F(ColumnTreeTest, KeysAreSentOnlyWhileAnItemIsSelected) {
    HTREEITEM item = Tree().InsertItem(u"CPU Fan PWM\t45 %", 0);
    // The keypad modifier matters: plus and minus send a step from the keypad but nothing from the
    // main keys. A message of 0 marks a key that must send nothing. F5 and F4 step up and down
    // just like the keypad keys.
    struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        UINT message;
        LPARAM lParam;
    } cases[] = {
        {Qt::Key_Space, Qt::NoModifier, UWM_APPLY_PWM, 0},
        {Qt::Key_Plus, Qt::KeypadModifier, UWM_STEP_PWM, 1},
        {Qt::Key_F5, Qt::NoModifier, UWM_STEP_PWM, 1},
        {Qt::Key_Minus, Qt::KeypadModifier, UWM_STEP_PWM, -1},
        {Qt::Key_F4, Qt::NoModifier, UWM_STEP_PWM, -1},
        {Qt::Key_F2, Qt::NoModifier, UWM_BEGIN_LABEL_EDIT, 0},
        {Qt::Key_Plus, Qt::NoModifier, 0, 0},
        {Qt::Key_Minus, Qt::NoModifier, 0, 0},
        {Qt::Key_F3, Qt::NoModifier, 0, 0},
        {Qt::Key_A, Qt::NoModifier, 0, 0},
    };
    for (bool selected : {false, true}) {
        Tree().SelectItem(selected ? item : nullptr);
        for (const auto& c : cases) {
            // Clearing inside the loop also removes the selection message that SelectItem sends at
            // the start of the second round.
            frame.messages.clear();
            QTest::keyClick(Widget(), c.key, c.modifiers);
            if (!selected || c.message == 0) {
                EXPECT_TRUE(frame.messages.empty()) << "key " << c.key << " selected " << selected;
                continue;
            }
            ASSERT_EQ(frame.messages.size(), 1u) << "key " << c.key;
            EXPECT_EQ(frame.messages[0].message, c.message) << "key " << c.key;
            EXPECT_EQ(frame.messages[0].item, item);
            EXPECT_EQ(frame.messages[0].lParam, c.lParam) << "key " << c.key;
        }
    }
}

TEST_F(ColumnTreeTest, AKeyStillGetsTheTreesOwnHandling) {
    // The parent needs a child, since a line without one could not show that the keypad plus also
    // expanded it. One key press must have both effects: the step message and the expansion.
    HTREEITEM parent = Tree().InsertItem(u"Fans PWM", 18);
    Tree().InsertItem(u"CPU Fan PWM\t45 %", 0, parent);
    Tree().SelectItem(parent);
    frame.messages.clear();

    QTest::keyClick(Widget(), Qt::Key_Plus, Qt::KeypadModifier);

    EXPECT_EQ(MessageIds(), std::vector<UINT>{UWM_STEP_PWM});
    EXPECT_EQ(Tree().GetItemState(parent, TVIS_EXPANDED), TVIS_EXPANDED);
}

TEST_F(ColumnTreeTest, ASelectionIsReportedAndAClearedOneIsNot) {
    HTREEITEM first = Tree().InsertItem(u"First", 1);
    HTREEITEM second = Tree().InsertItem(u"Second", 1);
    Tree().SelectItem(first);
    Tree().SelectItem(second);
    // Clearing the selection adds no third message, so a receiver of UWM_SELECTION_CHANGED gets a
    // real item in both cases here.
    Tree().SelectItem(nullptr);
    ASSERT_EQ(MessageIds(), (std::vector<UINT>{UWM_SELECTION_CHANGED, UWM_SELECTION_CHANGED}));
    EXPECT_EQ(frame.messages[0].item, first);
    EXPECT_EQ(frame.messages[1].item, second);
    EXPECT_EQ(frame.messages[1].lParam, 0);
}

TEST_F(ColumnTreeTest, ARightPressSendsTheItemAndScreenPointAndKeepsTheSelection) {
    HTREEITEM first = Tree().InsertItem(u"First\t1.00 V", 0);
    HTREEITEM second = Tree().InsertItem(u"Second\t2.00 V", 0);
    Tree().SelectItem(first);
    frame.messages.clear();

    QPoint onSecond = RowRect(second).center();
    Click(Qt::RightButton, onSecond);
    // Five pixels above the bottom edge, well below the two short lines. The message is still sent
    // there, with a null item, so its receiver has to accept one.
    QPoint below(250, Widget()->viewport()->height() - 5);
    Click(Qt::RightButton, below);

    ASSERT_EQ(MessageIds(), (std::vector<UINT>{UWM_ITEM_CONTEXT_MENU, UWM_ITEM_CONTEXT_MENU}));
    EXPECT_EQ(frame.messages[0].item, second);
    // The message carries screen coordinates, so the clicked viewport point is converted before
    // the comparison.
    QPoint screen = Widget()->viewport()->mapToGlobal(onSecond);
    EXPECT_EQ(frame.messages[0].point.x, screen.x());
    EXPECT_EQ(frame.messages[0].point.y, screen.y());
    EXPECT_EQ(frame.messages[1].item, nullptr) << "empty space below the last line";
    EXPECT_EQ(Tree().GetSelectedItem(), first);
}

TEST_F(ColumnTreeTest, ALeftClickSelectsOnlyOnTheLabel) {
    HTREEITEM first = Tree().InsertItem(u"CPU\t45.0 \u00B0C", 0);
    HTREEITEM second = Tree().InsertItem(u"Motherboard\t31.0 \u00B0C", 0);
    Tree().SelectItem(first);
    frame.messages.clear();
    QRect label = LabelRect(second);
    int y = label.center().y();

    // Ten pixels past the end of the text misses the label though it is on the same line. The next
    // click, at 220, falls in the second column, which starts at 200. Neither may move the
    // selection, but the tree still takes the focus.
    Click(Qt::LeftButton, QPoint(label.left() + Tree().GetTextExtent(u"Motherboard").cx + 10, y));
    EXPECT_EQ(Tree().GetSelectedItem(), first) << "right of the label, inside the first column";
    Click(Qt::LeftButton, QPoint(220, y));
    EXPECT_EQ(Tree().GetSelectedItem(), first) << "the value column of a line";
    EXPECT_TRUE(Widget()->hasFocus());

    Click(Qt::LeftButton, QPoint(label.left() + 2, y));
    EXPECT_EQ(Tree().GetSelectedItem(), second);
    // The one message comes from the click on the label, so the two misses sent nothing.
    EXPECT_EQ(MessageIds(), std::vector<UINT>{UWM_SELECTION_CHANGED});

    Click(Qt::LeftButton, QPoint(250, Widget()->viewport()->height() - 5));
    EXPECT_EQ(Tree().GetSelectedItem(), second) << "empty space right of the first column";
}

TEST_F(ColumnTreeTest, TheLabelEditShowsAndSendsTheNameOnly) {
    HTREEITEM item = Tree().InsertItem(u"CPU\t45.0 \u00B0C\t38.0 \u00B0C\t61.0 \u00B0C", 0);
    ASSERT_EQ(Tree().EditLabel(item), 1);
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "CPU");
    EXPECT_EQ(editor->maxLength(), 32);

    // End drops the selection an editor opens with, so the typing is added after CPU instead of
    // replacing it.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, " Package " + QString(40, 'x'));
    QTest::keyClick(editor, Qt::Key_Return);
    // The message need not have arrived when the key click returns, so the event loop runs until
    // it does, for at most five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.messages.empty(); }, 5000));

    // CPU and the typed word with its spaces make 12 characters, which leaves room for 20 of the
    // 40 x characters under the limit of 32. The item's text then equals the sent name exactly,
    // with no tab or reading behind it.
    std::u16string expected = u"CPU Package " + std::u16string(32 - 12, u'x');
    ASSERT_EQ(MessageIds(), std::vector<UINT>{UWM_END_LABEL_EDIT});
    EXPECT_EQ(frame.messages[0].item, item);
    EXPECT_EQ(frame.messages[0].text, expected);
    EXPECT_EQ(Tree().GetItemText(item), expected);
}

TEST_F(ColumnTreeTest, ACancelledLabelEditSendsNothing) {
    HTREEITEM item = Tree().InsertItem(u"CPU\t45.0 \u00B0C", 0);
    Tree().EditLabel(item);
    QTest::keyClick(Editor(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.messages.empty());
    // Escape leaves the full text with its reading in place, although the editor showed the name
    // alone.
    EXPECT_EQ(Tree().GetItemText(item), u"CPU\t45.0 \u00B0C");
}

TEST_F(ColumnTreeTest, AStaleHandleGetsNoEditAndADeletedSelectionNoKeys) {
    HTREEITEM item = Tree().InsertItem(u"CPU\t45.0 \u00B0C", 0);
    Tree().SelectItem(item);
    // The variable keeps its old value after the deletion, so EditLabel is handed a handle that no
    // longer names an item and must answer 0 without opening an editor.
    Tree().DeleteItem(item);
    frame.messages.clear();

    EXPECT_EQ(Tree().EditLabel(item), 0);
    QTest::keyClick(Widget(), Qt::Key_F2);
    QTest::keyClick(Widget(), Qt::Key_Space);
    EXPECT_TRUE(frame.messages.empty());
    EXPECT_EQ(Editor(), nullptr);
}

TEST_F(ColumnTreeTest, WithoutAMainWindowNothingIsDelivered) {
    // Takes back the setting from SetUp. The frame still exists and would record a message, so the
    // empty list shows that selection, key and right click look for the main window when they
    // send.
    AfxSetMainWnd(nullptr);
    HTREEITEM item = Tree().InsertItem(u"CPU", 0);
    Tree().SelectItem(item);
    QTest::keyClick(Widget(), Qt::Key_F2);
    Click(Qt::RightButton, RowRect(item).center());
    EXPECT_TRUE(frame.messages.empty());
}

}  // namespace
