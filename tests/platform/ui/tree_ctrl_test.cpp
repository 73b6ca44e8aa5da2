#include "platform/ui/tree_ctrl.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/font.h"
#include "platform/ui/qt_convert.h"

namespace {

// Records what the user's actions hand to the control's hooks.
class RecordingTree : public CTreeCtrl {
public:
    std::vector<UINT> keys;
    UINT keyHandled = 0;
    std::vector<POINT> rightPresses;
    std::vector<HTREEITEM> selections;
    std::vector<std::pair<HTREEITEM, std::u16string>> editsBegun;
    std::u16string editText;
    int editLimit = 0;
    std::vector<std::pair<HTREEITEM, std::optional<std::u16string>>> editsEnded;
    int keepEditedText = 1;
    std::vector<int> changedColumns;
    std::vector<int> dividerClicks;
    int autoSizeOnDivider = 1;
    std::vector<POINT> leftPresses;
    int leftPressHandled = 0;
    std::vector<std::pair<UINT, int>> scrolls;
    int scrollOverride = -1;
    std::vector<std::pair<int, int>> sizes;

protected:
    int OnLButtonDown(POINT point) override {
        leftPresses.push_back(point);
        return leftPressHandled;
    }
    void OnHScroll(UINT code, int thumbPosition) override {
        scrolls.emplace_back(code, thumbPosition);
        if (scrollOverride >= 0) {
            SetScrollPos(scrollOverride);
        }
    }
    void OnSize(int width, int height) override { sizes.emplace_back(width, height); }
    int OnKeyDown(UINT virtualKey) override {
        keys.push_back(virtualKey);
        return virtualKey == keyHandled ? 1 : 0;
    }
    void OnRButtonDown(POINT point) override { rightPresses.push_back(point); }
    void OnSelChanged(HTREEITEM item) override { selections.push_back(item); }
    void OnBeginLabelEdit(HTREEITEM item, std::u16string* text, int* limit) override {
        editsBegun.emplace_back(item, *text);
        *text = editText;
        *limit = editLimit;
    }
    int OnEndLabelEdit(HTREEITEM item, const char16_t* text) override {
        editsEnded.emplace_back(item, text != nullptr ? std::optional<std::u16string>(text) : std::nullopt);
        return keepEditedText;
    }
    void OnHeaderItemChanged(int column) override { changedColumns.push_back(column); }
    void OnHeaderDividerDoubleClick(int column) override {
        dividerClicks.push_back(column);
        if (autoSizeOnDivider != 0) {
            CTreeCtrl::OnHeaderDividerDoubleClick(column);
        }
    }
};

class TreeCtrlTest : public testing::Test {
protected:
    void SetUp() override {
        CHeaderCtrl& header = tree.GetHeaderCtrl();
        for (auto [text, width] : {std::pair{u"Sensor", 200}, {u"Value", 87}, {u"Min", 87}, {u"Max", 87}}) {
            header.InsertItem(text, width);
        }
        tree.changedColumns.clear();
        Widget()->resize(461, 300);
        Widget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Widget()));
    }

    QTreeWidget* Widget() { return qobject_cast<QTreeWidget*>(tree.GetWidget()); }
    QHeaderView* Header() { return Widget()->header(); }
    int Advance(const char16_t* text) {
        return QFontMetrics(Widget()->font()).horizontalAdvance(QString::fromUtf16(text));
    }
    // The open label editor; a closed one lingers hidden until it is deleted.
    QLineEdit* Editor() {
        for (QLineEdit* editor : Widget()->findChildren<QLineEdit*>()) {
            if (editor->isVisible()) {
                return editor;
            }
        }
        return nullptr;
    }
    QPoint CentreOf(int row) { return Widget()->visualItemRect(Widget()->topLevelItem(row)).center(); }

    void DoubleClickDivider(int column) {
        int x = Header()->sectionViewportPosition(column) + Header()->sectionSize(column) - 1;
        QTest::mouseDClick(Header()->viewport(), Qt::LeftButton, {}, QPoint(x, Header()->height() / 2));
    }

    int Width(int column) {
        int width = -1;
        tree.GetHeaderCtrl().GetItemWidth(column, &width);
        return width;
    }

    RecordingTree tree;
};

TEST_F(TreeCtrlTest, AStaleHandleReachesNothing) {
    HTREEITEM kept = tree.InsertItem(u"Machine", 1);
    HTREEITEM gone = tree.InsertItem(u"Gone", 1);
    tree.DeleteItem(gone);
    int image = 99;

    EXPECT_EQ(tree.SetItemText(gone, u"x"), 0);
    EXPECT_EQ(tree.GetItemText(gone), u"");
    EXPECT_EQ(tree.SetItemImage(gone, 3), 0);
    EXPECT_EQ(tree.GetItemImage(gone, &image), 0);
    EXPECT_EQ(image, 99);
    EXPECT_EQ(tree.GetItemState(gone, TVIS_EXPANDED | TVIS_SELECTED), 0u);
    EXPECT_EQ(tree.Expand(gone, TVE_EXPAND), 0);
    EXPECT_EQ(tree.SelectItem(gone), 0);
    EXPECT_EQ(tree.EditLabel(gone), 0);
    EXPECT_EQ(tree.InsertItem(u"child", 0, gone), nullptr);
    EXPECT_EQ(tree.GetNextItem(gone, TVGN_NEXT), nullptr);
    EXPECT_EQ(tree.GetChildItem(gone), nullptr);
    EXPECT_EQ(tree.ItemHasChildren(gone), 0);
    EXPECT_EQ(tree.MeasureItemColumn(gone, 0, 0, 0), 0);
    EXPECT_EQ(tree.DeleteItem(gone), 0);

    EXPECT_EQ(tree.GetCount(), 1);
    EXPECT_EQ(tree.GetItemText(kept), u"Machine");
    HTREEITEM next = tree.InsertItem(u"New", 1);
    EXPECT_NE(next, gone);
    EXPECT_EQ(tree.GetItemText(gone), u"");
}

TEST_F(TreeCtrlTest, DeletingALineInvalidatesItsDescendants) {
    HTREEITEM machine = tree.InsertItem(u"Machine", 1);
    HTREEITEM device = tree.InsertItem(u"Mainboard", 23, machine);
    HTREEITEM node = tree.InsertItem(u"Temperatures", 10, device);
    HTREEITEM sensor = tree.InsertItem(u"CPU\t45.0 \u00B0C", 0, node);
    tree.SelectItem(sensor);

    // A machine's removal deletes the device line first, then its already deleted class line.
    EXPECT_EQ(tree.DeleteItem(device), 1);
    EXPECT_EQ(tree.DeleteItem(node), 0);
    EXPECT_EQ(tree.SetItemText(sensor, u"x"), 0);

    EXPECT_EQ(tree.GetCount(), 1);
    EXPECT_EQ(tree.ItemHasChildren(machine), 0);
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    EXPECT_EQ(Widget()->topLevelItem(0)->childCount(), 0);
}

TEST_F(TreeCtrlTest, DeletingEverythingInvalidatesEveryHandle) {
    HTREEITEM machine = tree.InsertItem(u"Machine", 1);
    HTREEITEM device = tree.InsertItem(u"Mainboard", 23, machine);
    HTREEITEM other = tree.InsertItem(u"Other", 1);

    EXPECT_EQ(tree.DeleteItem(TVI_ROOT), 1);

    for (HTREEITEM item : {machine, device, other}) {
        EXPECT_EQ(tree.GetItemText(item), u"");
    }
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_EQ(tree.GetRootItem(), nullptr);
}

TEST_F(TreeCtrlTest, AHandleOfAnotherTreeReachesNothing) {
    CTreeCtrl other;
    HTREEITEM foreign = other.InsertItem(u"Foreign", 0);
    tree.InsertItem(u"Own", 0);

    EXPECT_EQ(tree.SetItemText(foreign, u"x"), 0);
    EXPECT_EQ(tree.DeleteItem(foreign), 0);
    EXPECT_EQ(other.GetItemText(foreign), u"Foreign");
}

TEST_F(TreeCtrlTest, AfterItsWidgetHasGoneEveryOperationFails) {
    auto* parent = new QWidget;
    HTREEITEM item = tree.InsertItem(u"Machine", 1);
    tree.GetWidget()->setParent(parent);

    delete parent;

    EXPECT_EQ(tree.GetWidget(), nullptr);
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_EQ(tree.GetItemText(item), u"");
    EXPECT_EQ(tree.InsertItem(u"New", 0), nullptr);
    EXPECT_EQ(tree.DeleteAllItems(), 0);
    EXPECT_EQ(tree.GetHeaderCtrl().InsertItem(u"Extra", 10), -1);
    EXPECT_EQ(tree.GetHeaderCtrl().SetItemWidth(0, 10), 0);
    tree.AutoSizeColumn(0, 1);
    EXPECT_EQ(tree.HitTest(POINT{1, 1}), nullptr);
}

TEST_F(TreeCtrlTest, NavigationFollowsTheOrderOfInsertion) {
    HTREEITEM first = tree.InsertItem(u"First", 1);
    HTREEITEM second = tree.InsertItem(u"Second", 14);
    HTREEITEM a = tree.InsertItem(u"A", 3, first);
    HTREEITEM b = tree.InsertItem(u"B", 5, first);

    EXPECT_EQ(tree.GetRootItem(), first);
    EXPECT_EQ(tree.GetChildItem(TVI_ROOT), first);
    EXPECT_EQ(tree.GetNextSiblingItem(first), second);
    EXPECT_EQ(tree.GetNextSiblingItem(second), nullptr);
    EXPECT_EQ(tree.GetChildItem(first), a);
    EXPECT_EQ(tree.GetNextSiblingItem(a), b);
    EXPECT_EQ(tree.GetNextSiblingItem(b), nullptr);
    EXPECT_EQ(tree.GetParentItem(b), first);
    EXPECT_EQ(tree.GetParentItem(first), nullptr);
    EXPECT_EQ(tree.GetChildItem(second), nullptr);
    EXPECT_EQ(tree.GetNextItem(first, 0x77), nullptr);
    int image = -1;
    EXPECT_EQ(tree.GetItemImage(b, &image), 1);
    EXPECT_EQ(image, 5);
    EXPECT_EQ(tree.GetCount(), 4);
}

TEST_F(TreeCtrlTest, TabsSplitTheTextIntoColumnsAndTheWholeTextIsKept) {
    HTREEITEM item = tree.InsertItem(u"CPU", 0);
    const char16_t* text = u"CPU\t45.0 \u00B0C\t38.0 \u00B0C\t61.0 \u00B0C\textra";

    tree.SetItemText(item, text);

    EXPECT_EQ(tree.GetItemText(item), text);
    QTreeWidgetItem* line = Widget()->topLevelItem(0);
    EXPECT_EQ(line->text(0), "CPU");
    EXPECT_EQ(line->text(1), QString::fromUtf16(u"45.0 \u00B0C"));
    EXPECT_EQ(line->text(3), QString::fromUtf16(u"61.0 \u00B0C"));
    tree.SetItemText(item, u"Core 0 Clock\tstopped");
    EXPECT_EQ(line->text(1), "stopped");
    EXPECT_EQ(line->text(2), "");
}

// Every tick sets every line; only a line whose text or image changed is repainted.
TEST_F(TreeCtrlTest, ALineChangesOnlyWhenWhatItShowsChanges) {
    HTREEITEM item = tree.InsertItem(u"CPU\t45.0", 1);
    int changes = 0;
    QObject::connect(Widget()->model(), &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    const struct {
        const char16_t* text;
        int image;
        int changes;
    } steps[] = {
        {u"CPU\t45.0", 1, 0},
        {u"CPU\t46.0", 1, 1},
        {u"CPU\t46.0", 2, 2},
        {u"CPU\t46.0", 2, 2},
    };
    for (const auto& step : steps) {
        tree.SetItemText(item, step.text);
        tree.SetItemImage(item, step.image);
        EXPECT_EQ(changes, step.changes) << QString::fromUtf16(step.text).toStdString() << " " << step.image;
    }
    EXPECT_EQ(tree.GetItemText(item), u"CPU\t46.0");
}

TEST_F(TreeCtrlTest, ExpandAndSelectShowInTheItemState) {
    HTREEITEM parent = tree.InsertItem(u"Machine", 1);
    HTREEITEM child = tree.InsertItem(u"Mainboard", 23, parent);

    EXPECT_EQ(tree.Expand(child, TVE_EXPAND), 0) << "an item without children does not expand";
    EXPECT_EQ(tree.GetItemState(child, TVIS_EXPANDED), 0u);
    EXPECT_EQ(tree.Expand(parent, TVE_EXPAND), 1);
    EXPECT_EQ(tree.GetItemState(parent, TVIS_EXPANDED | TVIS_SELECTED), TVIS_EXPANDED);

    EXPECT_EQ(tree.SelectItem(child), 1);
    EXPECT_EQ(tree.GetSelectedItem(), child);
    EXPECT_EQ(tree.GetItemState(child, TVIS_SELECTED), TVIS_SELECTED);
    EXPECT_EQ(tree.GetItemState(child, TVIS_EXPANDED), 0u);
    EXPECT_EQ(tree.selections.back(), child);

    EXPECT_EQ(tree.Expand(parent, TVE_COLLAPSE), 1);
    EXPECT_EQ(tree.GetItemState(parent, TVIS_EXPANDED), 0u);
    EXPECT_EQ(tree.SelectItem(nullptr), 1);
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    EXPECT_EQ(tree.selections.back(), nullptr);
}

TEST_F(TreeCtrlTest, HeaderItemsHoldTheColumnWidths) {
    CHeaderCtrl& header = tree.GetHeaderCtrl();

    EXPECT_EQ(header.GetItemCount(), 4);
    EXPECT_EQ(Widget()->columnCount(), 4);
    EXPECT_EQ(Widget()->headerItem()->text(3), "Max");
    EXPECT_EQ(Width(0), 200);
    EXPECT_EQ(Width(3), 87);
    EXPECT_EQ(header.SetItemWidth(2, 120), 1);
    EXPECT_EQ(Header()->sectionSize(2), 120);
    EXPECT_EQ(tree.changedColumns, std::vector<int>{2});
    EXPECT_EQ(header.SetItemWidth(4, 10), 0);
    EXPECT_EQ(header.SetItemWidth(-1, 10), 0);
    EXPECT_EQ(header.SetItemWidth(1, -5), 0);
    EXPECT_EQ(Width(4), -1);
    EXPECT_EQ(Header()->length(), 200 + 87 + 120 + 87);
}

TEST_F(TreeCtrlTest, TheHeaderTakesItsFontAndHeight) {
    CFont font;
    font.CreateFont(15, FW_NORMAL, 0, DEFAULT_QUALITY, u"");
    tree.GetHeaderCtrl().SetFont(font);
    int height = font.GetTextExtent(u"A").cy + 7;
    tree.GetHeaderCtrl().SetHeight(height);
    QCoreApplication::processEvents();

    EXPECT_EQ(Header()->font().pixelSize(), ToQFont(font).pixelSize());
    EXPECT_EQ(Header()->height(), height);
    EXPECT_EQ(Widget()->viewport()->y(), height);
}

// Machine > Mainboard > {Temperatures (expanded) > {CPU, System}, Voltages (collapsed) > {Vcore}}.
struct stSampleTree {
    explicit stSampleTree(CTreeCtrl& tree) {
        machine = tree.InsertItem(u"Machine (10.0.0.5)", 1);
        mainboard = tree.InsertItem(u"Mainboard", 23, machine);
        temperatures = tree.InsertItem(u"Temperatures", 10, mainboard);
        tree.InsertItem(u"CPU\t45.0 \u00B0C\t38.0 \u00B0C\t61.0 \u00B0C", 0, temperatures);
        tree.InsertItem(u"System\t131.5 \u00B0C\t28.0 \u00B0C\t33.0 \u00B0C", 0, temperatures);
        voltages = tree.InsertItem(u"Voltages", 7, mainboard);
        tree.InsertItem(u"Vcore of the first processor package\t1.2345678901234 V", 0, voltages);
        for (HTREEITEM item : {machine, mainboard, temperatures}) {
            tree.Expand(item, TVE_EXPAND);
        }
    }

    HTREEITEM machine, mainboard, temperatures, voltages;
};

TEST_F(TreeCtrlTest, DividerDoubleClickFitsTheWidestExpandedTextPlus20) {
    stSampleTree sample(tree);

    DoubleClickDivider(1);

    EXPECT_EQ(tree.dividerClicks, std::vector<int>{1});
    EXPECT_EQ(Width(1), std::max(Advance(u"45.0 \u00B0C"), Advance(u"131.5 \u00B0C")) + 20);
    EXPECT_GT(tree.MeasureItemColumn(sample.machine, 1, 0, 0), Width(1)) << "the collapsed voltage counts";
}

TEST_F(TreeCtrlTest, ADividerDoubleClickIsTheControlsAlone) {
    stSampleTree sample(tree);
    tree.autoSizeOnDivider = 0;

    DoubleClickDivider(1);

    EXPECT_EQ(tree.dividerClicks, std::vector<int>{1});
    EXPECT_EQ(Width(1), 87) << "Qt's own fitting to contents must not run";
}

TEST_F(TreeCtrlTest, TheFirstColumnCountsOneIndentationPerLevel) {
    stSampleTree sample(tree);
    int indent = tree.GetIndent();
    tree.ModifyStyle(0, TVS_LINESATROOT);
    // Levels: depth, the lines at the root and the image.
    int expected = std::max({indent * 2 + Advance(u"Machine (10.0.0.5)"), indent * 3 + Advance(u"Mainboard"),
                             indent * 4 + Advance(u"Temperatures"), indent * 4 + Advance(u"Voltages"),
                             indent * 5 + Advance(u"CPU"), indent * 5 + Advance(u"System")});

    tree.AutoSizeColumn(0, 1);

    EXPECT_EQ(Width(0), expected + 20);
    EXPECT_EQ(tree.MeasureItemColumn(sample.voltages, 0, 2, 1), indent * 4 + Advance(u"Voltages"));
    EXPECT_EQ(tree.MeasureItemColumn(sample.voltages, 0, 2, 0),
              indent * 5 + Advance(u"Vcore of the first processor package"));

    tree.ModifyStyle(TVS_LINESATROOT, 0);
    EXPECT_EQ(tree.MeasureItemColumn(sample.voltages, 0, 2, 1), indent * 3 + Advance(u"Voltages"))
        << "without lines at the root the top level has no cell";
}

TEST_F(TreeCtrlTest, AColumnWithoutTextsFitsTo20) {
    tree.InsertItem(u"Machine", 1);
    tree.InsertItem(u"Other\t", 1);

    tree.AutoSizeColumn(1, 1);
    EXPECT_EQ(Width(1), 20);

    tree.DeleteAllItems();
    tree.AutoSizeColumn(2, 1);
    EXPECT_EQ(Width(2), 20);
}

TEST_F(TreeCtrlTest, HeaderAndRowsScrollSidewaysTogether) {
    stSampleTree sample(tree);
    Widget()->resize(300, 300);
    QCoreApplication::processEvents();
    ASSERT_EQ(Widget()->viewport()->width(), 300);
    QScrollBar* bar = Widget()->horizontalScrollBar();
    int rowLeft = Widget()->visualItemRect(Widget()->topLevelItem(0)).left();

    EXPECT_EQ(bar->maximum(), 461 - 300);
    EXPECT_EQ(bar->pageStep(), 300);
    EXPECT_EQ(bar->singleStep(), 15);

    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(bar->value(), 161);
    EXPECT_EQ(Header()->offset(), 161);
    EXPECT_EQ(Header()->sectionViewportPosition(1), 200 - 161);
    EXPECT_EQ(Widget()->visualItemRect(Widget()->topLevelItem(0)).left(), rowLeft - 161);

    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(Header()->offset(), 146);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(Header()->offset(), 0);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(bar->value(), 0);

    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    Widget()->resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 61) << "a wider view lowers the position to the new end";
    EXPECT_EQ(Header()->offset(), 61);
    Widget()->resize(500, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(Header()->offset(), 0);
}

TEST_F(TreeCtrlTest, ScrollBarActionsReachTheControlWhichMayOverrideThem) {
    stSampleTree sample(tree);
    Widget()->resize(300, 300);
    QCoreApplication::processEvents();
    QScrollBar* bar = Widget()->horizontalScrollBar();
    struct {
        QAbstractSlider::SliderAction action;
        UINT code;
        int value;
    } cases[] = {
        {QAbstractSlider::SliderToMaximum, SB_RIGHT, 161},
        {QAbstractSlider::SliderSingleStepSub, SB_LINELEFT, 146},
        {QAbstractSlider::SliderPageStepSub, SB_PAGELEFT, 0},
        {QAbstractSlider::SliderSingleStepAdd, SB_LINERIGHT, 15},
        {QAbstractSlider::SliderPageStepAdd, SB_PAGERIGHT, 161},
        {QAbstractSlider::SliderToMinimum, SB_LEFT, 0},
    };
    for (const auto& c : cases) {
        tree.scrolls.clear();
        bar->triggerAction(c.action);
        ASSERT_EQ(tree.scrolls.size(), 1u) << c.action;
        EXPECT_EQ(tree.scrolls[0], std::make_pair(c.code, c.value)) << c.action;
        EXPECT_EQ(tree.GetScrollPos(), c.value) << "by default the bar moves as the code says";
    }

    tree.scrolls.clear();
    bar->setSliderPosition(70);
    EXPECT_EQ(tree.scrolls, (std::vector<std::pair<UINT, int>>{{SB_THUMBTRACK, 70}}));

    tree.scrollOverride = 40;
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(tree.GetScrollPos(), 40);
    EXPECT_EQ(Header()->offset(), 40);
    bar->setSliderPosition(120);
    EXPECT_EQ(tree.GetScrollPos(), 40);
}

TEST_F(TreeCtrlTest, TheScrollPositionMovesHeaderAndRowsWithinTheRange) {
    stSampleTree sample(tree);
    Widget()->resize(300, 300);
    QCoreApplication::processEvents();
    RECT client{};
    tree.GetClientRect(&client);
    EXPECT_EQ(client.right - client.left, 300);
    EXPECT_EQ(client.bottom - client.top, Widget()->viewport()->height());

    EXPECT_EQ(tree.SetScrollPos(100), 0);
    EXPECT_EQ(Header()->offset(), 100);
    EXPECT_EQ(tree.SetScrollPos(500), 100);
    EXPECT_EQ(tree.GetScrollPos(), 161);
    EXPECT_EQ(tree.SetScrollPos(-5), 161);
    EXPECT_EQ(tree.GetScrollPos(), 0);
}

TEST_F(TreeCtrlTest, BringingALineIntoViewKeepsTheSidewaysPosition) {
    for (int i = 0; i < 40; ++i) {
        tree.InsertItem(u"Line\t1.00 V", 0);
    }
    Widget()->resize(300, 200);
    QCoreApplication::processEvents();
    tree.SetScrollPos(120);
    HTREEITEM last = nullptr;
    for (HTREEITEM item = tree.GetRootItem(); item != nullptr; item = tree.GetNextSiblingItem(item)) {
        last = item;
    }
    tree.SelectItem(last);
    EXPECT_EQ(tree.GetScrollPos(), 120);
    EXPECT_GT(Widget()->verticalScrollBar()->value(), 0) << "it does scroll down to the line";
}

TEST_F(TreeCtrlTest, AResizeIsReported) {
    tree.sizes.clear();
    Widget()->resize(350, 250);
    QCoreApplication::processEvents();
    ASSERT_FALSE(tree.sizes.empty());
    EXPECT_EQ(tree.sizes.back(), std::make_pair(350, 250));
}

TEST_F(TreeCtrlTest, HitTestTellsWhereOnTheLineThePointIs) {
    HTREEITEM machine = tree.InsertItem(u"Machine", 1);
    HTREEITEM board = tree.InsertItem(u"Board\t12", 23, machine);
    tree.Expand(machine, TVE_EXPAND);
    RECT label{};
    ASSERT_EQ(tree.GetItemRect(board, &label, 1), 1);
    RECT line{};
    ASSERT_EQ(tree.GetItemRect(board, &line, 0), 1);
    EXPECT_EQ(label.top, line.top);
    EXPECT_EQ(label.bottom, line.bottom);
    EXPECT_GE(label.left, tree.GetIndent()) << "a child's label starts after its indentation";
    EXPECT_GE(label.right - label.left, tree.GetTextExtent(u"Board").cx);
    EXPECT_LT(label.right - label.left, tree.GetTextExtent(u"Board").cx + 12);
    int y = (label.top + label.bottom) / 2;
    struct {
        int x;
        UINT flags;
        HTREEITEM item;
    } cases[] = {
        {label.left - 1, TVHT_ONITEMINDENT, board},
        {label.left, TVHT_ONITEMLABEL, board},
        {label.right - 1, TVHT_ONITEMLABEL, board},
        {label.right, TVHT_ONITEMRIGHT, board},
        {250, TVHT_ONITEMRIGHT, board},
    };
    for (const auto& c : cases) {
        UINT flags = 0;
        EXPECT_EQ(tree.HitTest(POINT{c.x, y}, &flags), c.item) << c.x;
        EXPECT_EQ(flags, c.flags) << c.x;
    }
    UINT flags = 0;
    EXPECT_EQ(tree.HitTest(POINT{10, Widget()->viewport()->height() - 5}, &flags), nullptr);
    EXPECT_EQ(flags, TVHT_NOWHERE);

    tree.DeleteItem(board);
    EXPECT_EQ(tree.GetItemRect(board, &label, 1), 0);
}

TEST_F(TreeCtrlTest, ALeftPressAnsweredByTheControlSelectsNothing) {
    HTREEITEM first = tree.InsertItem(u"First", 1);
    tree.InsertItem(u"Second", 1);
    tree.SelectItem(first);

    tree.leftPressHandled = 1;
    QTest::mouseClick(Widget()->viewport(), Qt::LeftButton, {}, CentreOf(1));
    ASSERT_EQ(tree.leftPresses.size(), 1u);
    EXPECT_EQ(tree.leftPresses[0].y, CentreOf(1).y());
    EXPECT_EQ(tree.GetSelectedItem(), first);

    tree.leftPressHandled = 0;
    QTest::mouseClick(Widget()->viewport(), Qt::LeftButton, {}, CentreOf(1));
    EXPECT_NE(tree.GetSelectedItem(), first);
}

TEST_F(TreeCtrlTest, KeysReachTheControlAsVirtualKeys) {
    struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        UINT virtualKey;
    } cases[] = {
        {Qt::Key_F2, Qt::NoModifier, VK_F2},
        {Qt::Key_F4, Qt::NoModifier, VK_F4},
        {Qt::Key_F5, Qt::NoModifier, VK_F5},
        {Qt::Key_Space, Qt::NoModifier, VK_SPACE},
        {Qt::Key_Plus, Qt::KeypadModifier, VK_ADD},
        {Qt::Key_Minus, Qt::KeypadModifier, VK_SUBTRACT},
        {Qt::Key_Plus, Qt::NoModifier, 0},
        {Qt::Key_Minus, Qt::NoModifier, 0},
        {Qt::Key_A, Qt::NoModifier, 0},
    };
    for (const auto& c : cases) {
        tree.keys.clear();
        QTest::keyClick(Widget(), c.key, c.modifiers);
        EXPECT_EQ(tree.keys, c.virtualKey != 0 ? std::vector<UINT>{c.virtualKey} : std::vector<UINT>{})
            << "key " << c.key;
    }
}

TEST_F(TreeCtrlTest, AKeyAnsweredByTheControlGetsNoDefaultHandling) {
    HTREEITEM parent = tree.InsertItem(u"Machine", 1);
    tree.InsertItem(u"Mainboard", 23, parent);
    tree.SelectItem(parent);

    tree.keyHandled = VK_ADD;
    QTest::keyClick(Widget(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(tree.GetItemState(parent, TVIS_EXPANDED), 0u);

    tree.keyHandled = 0;
    QTest::keyClick(Widget(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(tree.GetItemState(parent, TVIS_EXPANDED), TVIS_EXPANDED) << "keypad + expands by default";
}

TEST_F(TreeCtrlTest, ARightPressLeavesTheSelectionAlone) {
    HTREEITEM first = tree.InsertItem(u"First", 1);
    HTREEITEM second = tree.InsertItem(u"Second", 1);
    QTest::mouseClick(Widget()->viewport(), Qt::LeftButton, {}, CentreOf(0));
    ASSERT_EQ(tree.GetSelectedItem(), first);
    size_t selectionsBefore = tree.selections.size();

    QTest::mousePress(Widget()->viewport(), Qt::RightButton, {}, CentreOf(1));
    QTest::mouseRelease(Widget()->viewport(), Qt::RightButton, {}, CentreOf(1));
    QPoint below(10, Widget()->viewport()->height() - 5);
    QTest::mouseClick(Widget()->viewport(), Qt::RightButton, {}, below);
    QMouseEvent secondClick(QEvent::MouseButtonDblClick, below, Widget()->viewport()->mapToGlobal(below),
                            Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Widget()->viewport(), &secondClick);

    EXPECT_EQ(tree.GetSelectedItem(), first);
    EXPECT_EQ(tree.selections.size(), selectionsBefore);
    ASSERT_EQ(tree.rightPresses.size(), 2u);
    EXPECT_EQ(tree.HitTest(tree.rightPresses[0]), second);
    EXPECT_EQ(tree.HitTest(tree.rightPresses[1]), nullptr);
    POINT screen = tree.rightPresses[0];
    tree.ClientToScreen(&screen);
    QPoint expected = Widget()->viewport()->mapToGlobal(CentreOf(1));
    EXPECT_EQ(screen.x, expected.x());
    EXPECT_EQ(screen.y, expected.y());
}

TEST_F(TreeCtrlTest, ALeftClickSelectsItsRowAndEmptySpaceKeepsTheSelection) {
    tree.InsertItem(u"First", 1);
    HTREEITEM second = tree.InsertItem(u"Second\t45.0 \u00B0C", 1);
    QPoint valueColumn(200 + 20, CentreOf(1).y());

    QTest::mouseClick(Widget()->viewport(), Qt::LeftButton, {}, valueColumn);
    EXPECT_EQ(tree.GetSelectedItem(), second);
    EXPECT_EQ(tree.selections.back(), second);

    QTest::mouseClick(Widget()->viewport(), Qt::LeftButton, {},
                      QPoint(10, Widget()->viewport()->height() - 5));
    EXPECT_EQ(tree.GetSelectedItem(), second);
}

TEST_F(TreeCtrlTest, LabelEditShowsWhatTheControlGivesAndReturnsTheText) {
    HTREEITEM item = tree.InsertItem(u"CPU\t45.0 \u00B0C", 0);
    tree.editText = u"CPU";
    tree.editLimit = 32;

    ASSERT_EQ(tree.EditLabel(item), 1);
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(tree.editsBegun.size(), 1u);
    EXPECT_EQ(tree.editsBegun[0], std::make_pair(item, std::u16string(u"CPU\t45.0 \u00B0C")));
    EXPECT_EQ(editor->text(), "CPU");
    EXPECT_EQ(editor->maxLength(), 32);

    tree.SetItemText(item, u"CPU\t46.0 \u00B0C");
    EXPECT_EQ(editor->text(), "CPU") << "an update of the line must not overwrite the editor";
    EXPECT_EQ(editor->selectedText(), "CPU") << "the editor opens with its text selected";
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, " Package");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree.editsEnded.empty(); }, 5000));

    EXPECT_EQ(tree.editsEnded[0], std::make_pair(item, std::optional<std::u16string>(u"CPU Package")));
    EXPECT_EQ(tree.GetItemText(item), u"CPU Package");
}

TEST_F(TreeCtrlTest, ACancelledOrRefusedEditLeavesTheText) {
    HTREEITEM item = tree.InsertItem(u"CPU\t45.0 \u00B0C", 0);
    tree.editText = u"CPU";

    tree.EditLabel(item);
    QTest::keyClick(Editor(), Qt::Key_Escape);
    ASSERT_EQ(tree.editsEnded.size(), 1u);
    EXPECT_EQ(tree.editsEnded[0].second, std::nullopt);

    tree.keepEditedText = 0;
    tree.EditLabel(item);
    QTest::keyClick(Editor(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.editsEnded.size() == 2; }, 5000));
    EXPECT_EQ(tree.GetItemText(item), u"CPU\t45.0 \u00B0C");
}

TEST_F(TreeCtrlTest, TheEditLimitNeverCutsTheTextItStartsWith) {
    HTREEITEM item = tree.InsertItem(u"", 0);
    tree.editText = std::u16string(40, u'n');
    tree.editLimit = 32;

    tree.EditLabel(item);

    EXPECT_EQ(Editor()->text().size(), 40);
}

// What the branch cells left of the labels show. A machine with a board with two sensor
// classes of which the first is expanded, and a second machine: cells are one indentation wide,
// the line's own rightmost, buttons and lines centred in them.
class TreeCtrlBranchTest : public TreeCtrlTest {
protected:
    void SetUp() override {
        TreeCtrlTest::SetUp();
        machine = tree.InsertItem(u"Machine", 1);
        board = tree.InsertItem(u"Board", 23, machine);
        voltages = tree.InsertItem(u"Voltages", 7, board);
        vcore = tree.InsertItem(u"Vcore", 0, voltages);
        fans = tree.InsertItem(u"Fans", 9, board);
        tree.InsertItem(u"Fan", 0, fans);
        second = tree.InsertItem(u"Second", 1);
        for (HTREEITEM item : {machine, board, voltages}) {
            tree.Expand(item, TVE_EXPAND);
        }
    }

    // The picture of the rows.
    QImage Rows() {
        QCoreApplication::processEvents();
        return Widget()->viewport()->grab().toImage();
    }
    // The middle of the cell at a level of the item's line; level 0 is the top level's.
    QPoint Middle(HTREEITEM item, int level) {
        RECT line{};
        EXPECT_EQ(tree.GetItemRect(item, &line, 0), 1);
        const int root = (tree.GetStyle() & TVS_LINESATROOT) != 0 ? 0 : 1;
        return QPoint(tree.GetIndent() * (level - root) + tree.GetIndent() / 2, (line.top + line.bottom) / 2);
    }
    // Pixels in the rectangle that differ from the rows' background.
    int Ink(const QImage& rows, QRect area) {
        const QRgb background = Widget()->palette().color(QPalette::Base).rgb();
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                ink += rows.rect().contains(x, y) && rows.pixel(x, y) != background ? 1 : 0;
            }
        }
        return ink;
    }

    HTREEITEM machine, board, voltages, vcore, fans, second;
};

TEST_F(TreeCtrlBranchTest, WithoutStyleTheCellsAreEmpty) {
    EXPECT_EQ(tree.GetStyle(), 0u);
    const QImage rows = Rows();
    const int indent = tree.GetIndent();
    for (auto [item, level] : {std::pair{board, 1}, {voltages, 2}, {vcore, 3}, {fans, 2}}) {
        EXPECT_EQ(Ink(rows, QRect(0, Middle(item, level).y() - 4, indent * level, 9)), 0)
            << "no arrows, no lines";
    }
}

TEST_F(TreeCtrlBranchTest, LinesJoinEachLineToItsParentAndLaterSiblingsDotted) {
    EXPECT_EQ(tree.ModifyStyle(0, TVS_HASLINES), 1);
    EXPECT_EQ(tree.ModifyStyle(0, TVS_HASLINES), 0) << "nothing changed";
    const QImage rows = Rows();
    const int indent = tree.GetIndent();
    const QPoint vcoreMiddle = Middle(vcore, 3);
    const int span = indent / 2 - 1;
    const int dots = Ink(rows, QRect(vcoreMiddle.x() + 1, vcoreMiddle.y(), span, 1));
    EXPECT_GE(dots, span / 2) << "a line from the item's level towards its label";
    EXPECT_LE(dots, (span + 1) / 2) << "every other pixel";
    EXPECT_GT(Ink(rows, QRect(vcoreMiddle.x(), vcoreMiddle.y() - 6, 1, 6)), 0) << "up to the parent";
    EXPECT_EQ(Ink(rows, QRect(vcoreMiddle.x(), vcoreMiddle.y() + 2, 1, 6)), 0) << "no later sibling";
    // The board's classes: Voltages has a later sibling, Fans none; their parent's level
    // carries on past Vcore to Fans.
    const QPoint voltagesMiddle = Middle(voltages, 2);
    EXPECT_GT(Ink(rows, QRect(voltagesMiddle.x(), voltagesMiddle.y() + 2, 1, 6)), 0);
    EXPECT_GT(Ink(rows, QRect(voltagesMiddle.x(), vcoreMiddle.y() - 3, 1, 7)), 0)
        << "Voltages' line to Fans passes Vcore's row";
    const QPoint fansMiddle = Middle(fans, 2);
    EXPECT_EQ(Ink(rows, QRect(fansMiddle.x(), fansMiddle.y() + 2, 1, 6)), 0);
    EXPECT_EQ(Ink(rows, QRect(fansMiddle.x() - 4, fansMiddle.y() - 4, 3, 3)), 0) << "no buttons";
}

TEST_F(TreeCtrlBranchTest, ButtonsShowMinusWhenOpenAndPlusWhenClosed) {
    tree.ModifyStyle(0, TVS_HASBUTTONS | TVS_LINESATROOT);
    const QImage rows = Rows();
    struct stCase {
        const char* why;
        HTREEITEM item;
        int level;
        bool button;
        bool plus;
    } cases[] = {
        {"an open top-level line", machine, 0, true, false},
        {"an open class", voltages, 2, true, false},
        {"a closed class", fans, 2, true, true},
        {"a line without children", vcore, 3, false, false},
        {"a top-level line without children", second, 0, false, false},
    };
    for (const stCase& c : cases) {
        const QPoint middle = Middle(c.item, c.level);
        EXPECT_EQ(Ink(rows, QRect(middle.x() - 4, middle.y() - 4, 1, 1)) == 1, c.button)
            << c.why << ": corner";
        EXPECT_EQ(Ink(rows, QRect(middle.x() + 4, middle.y() + 4, 1, 1)) == 1, c.button)
            << c.why << ": corner";
        EXPECT_EQ(Ink(rows, QRect(middle.x() - 2, middle.y(), 5, 1)) == 5, c.button) << c.why << ": minus";
        EXPECT_EQ(Ink(rows, QRect(middle.x(), middle.y() - 2, 1, 2)) == 2, c.plus) << c.why << ": plus";
        EXPECT_EQ(Ink(rows, QRect(middle.x() + 5, middle.y(), tree.GetIndent() / 2 - 5, 1)), 0)
            << c.why << ": no lines";
    }
}

TEST_F(TreeCtrlBranchTest, TheFirstTopLevelLineHasNoLineAboveIt) {
    tree.ModifyStyle(0, TVS_HASLINES | TVS_LINESATROOT);
    const QImage rows = Rows();
    const QPoint first = Middle(machine, 0);
    EXPECT_EQ(Ink(rows, QRect(first.x(), 0, 1, first.y() - 1)), 0);
    EXPECT_GT(Ink(rows, QRect(first.x(), first.y() + 1, 1, 6)), 0) << "down to the second machine";
    const QPoint later = Middle(second, 0);
    EXPECT_GT(Ink(rows, QRect(later.x(), later.y() - 6, 1, 6)), 0);
}

TEST_F(TreeCtrlTest, SavesAPictureOfASmallTree) {
    tree.ModifyStyle(0, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
    HTREEITEM machine = tree.InsertItem(u"ORVIK-PC (192.168.1.20)", 1);
    HTREEITEM mainboard = tree.InsertItem(u"ASRock B450M Pro4", 23, machine);
    HTREEITEM voltages = tree.InsertItem(u"Voltages", 7, mainboard);
    tree.InsertItem(u"CPU VCORE\t1.23 V\t0.89 V\t1.41 V", 0, voltages);
    tree.InsertItem(u"+12V\t12.10 V\t12.02 V\t12.19 V", 0, voltages);
    HTREEITEM temperatures = tree.InsertItem(u"Temperatures", 10, mainboard);
    tree.InsertItem(u"CPU\t45.0 \u00B0C\t38.0 \u00B0C\t61.0 \u00B0C", 0, temperatures);
    tree.InsertItem(u"Motherboard\t31.0 \u00B0C\t29.0 \u00B0C\t33.0 \u00B0C", 0, temperatures);
    HTREEITEM fans = tree.InsertItem(u"Fans", 9, mainboard);
    tree.InsertItem(u"CPU Fan\t1234 RPM\t1180 RPM\t1650 RPM", 0, fans);
    HTREEITEM clocks = tree.InsertItem(u"Clocks", 25, mainboard);
    tree.InsertItem(u"Core 0 Clock\tstopped\t800 MHz\t4200 MHz", 0, clocks);
    for (HTREEITEM item : {machine, mainboard, voltages, temperatures, fans, clocks}) {
        tree.Expand(item, TVE_EXPAND);
    }
    tree.SelectItem(tree.GetChildItem(temperatures));
    Widget()->resize(480, 300);
    QCoreApplication::processEvents();

    QImage picture = Widget()->grab().toImage();

    EXPECT_EQ(picture.width(), 480);
    EXPECT_TRUE(picture.save(CALVANEX_TEST_OUTPUT_DIR "/column_tree.png"));
}

}  // namespace
