#include "platform/ui/tree_ctrl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>

#include "platform/ui/image_list.h"
#include "platform/ui/qt_convert.h"

static_assert(sizeof(HTREEITEM) >= sizeof(uint64_t), "a tree item handle carries a 64-bit id");

namespace {

// Shared by every tree, so that a handle of one tree never names an item of another.
std::atomic<uint64_t> g_nextItemId{1};

constexpr int LINE_SCROLL_STEP = 15;
// The side of a plus or minus button, and the half length of its sign.
constexpr int BUTTON_SIZE = 9;
constexpr int BUTTON_SIGN_REACH = 2;
constexpr int AUTO_SIZE_MARGIN = 20;

uint64_t IdOf(HTREEITEM item) {
    return reinterpret_cast<uintptr_t>(item);
}

HTREEITEM HandleFromId(uint64_t id) {
    return reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(id));
}

// One line of the tree: its whole text, with field i shown as the text of column i.
class CTreeLine : public QTreeWidgetItem {
public:
    explicit CTreeLine(uint64_t id) : QTreeWidgetItem(UserType), id(id) {
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    }

    QVariant data(int column, int role) const override;

    const QString& Text() const { return m_text; }
    QString Field(int column) const { return m_text.section(u'\t', column, column); }

    // A line is repainted only when what it shows changes, as every tick sets every line.
    void SetText(const QString& text) {
        if (text != m_text) {
            m_text = text;
            emitDataChanged();
        }
    }
    int Image() const { return m_image; }
    void SetImage(int image) {
        if (image != m_image) {
            m_image = image;
            emitDataChanged();
        }
    }

    const uint64_t id;

private:
    QString m_text;
    int m_image = -1;
};

const CTreeLine* LineOf(const QTreeWidgetItem* item) {
    return item != nullptr && item->type() == QTreeWidgetItem::UserType ? static_cast<const CTreeLine*>(item)
                                                                        : nullptr;
}

CTreeLine* LineOf(QTreeWidgetItem* item) {
    return const_cast<CTreeLine*>(LineOf(static_cast<const QTreeWidgetItem*>(item)));
}

struct stMeasure {
    QFontMetrics metrics;
    int indent;
    int rootLevels;
    int column;
    bool expandedOnly;
};

int MeasureLine(const QTreeWidgetItem& item, int depth, const stMeasure& measure) {
    const CTreeLine* line = LineOf(&item);
    int width = line != nullptr ? measure.metrics.horizontalAdvance(line->Field(measure.column)) : 0;
    if (measure.column == 0) {
        int levels = depth + measure.rootLevels + (line != nullptr && line->Image() >= 0 ? 1 : 0);
        width += measure.indent * levels;
    }
    if (!measure.expandedOnly || item.isExpanded()) {
        for (int i = 0; i < item.childCount(); ++i) {
            width = std::max(width, MeasureLine(*item.child(i), depth + 1, measure));
        }
    }
    return width;
}

UINT VirtualKeyOf(const QKeyEvent& event) {
    int key = event.key();
    if (UINT functionKey = FunctionKeyOf(key)) {
        return functionKey;
    }
    if (key == Qt::Key_Space) {
        return VK_SPACE;
    }
    if (event.modifiers() & Qt::KeypadModifier) {
        if (key == Qt::Key_Plus) {
            return VK_ADD;
        }
        if (key == Qt::Key_Minus) {
            return VK_SUBTRACT;
        }
    }
    return 0;
}

UINT ScrollCodeOf(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            return SB_LINELEFT;
        case QAbstractSlider::SliderSingleStepAdd:
            return SB_LINERIGHT;
        case QAbstractSlider::SliderPageStepSub:
            return SB_PAGELEFT;
        case QAbstractSlider::SliderPageStepAdd:
            return SB_PAGERIGHT;
        case QAbstractSlider::SliderToMinimum:
            return SB_LEFT;
        case QAbstractSlider::SliderToMaximum:
            return SB_RIGHT;
        case QAbstractSlider::SliderMove:
            return SB_THUMBTRACK;
        default:
            return SB_ENDSCROLL;
    }
}

}  // namespace

// The label editor: a line edit that the control's hooks fill and read.
class CLabelEditDelegate : public QStyledItemDelegate {
public:
    CLabelEditDelegate(CTreeCtrl& owner, QObject* parent) : QStyledItemDelegate(parent), m_owner(&owner) {
        connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget*, EndEditHint hint) {
            if (hint == QAbstractItemDelegate::RevertModelCache) {
                EndEdit(nullptr);
            }
        });
    }

    void Detach() { m_owner = nullptr; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override;

    // The editor's text is set once, when editing begins: the updates the tree's line gets
    // meanwhile must not overwrite what the user types.
    void setEditorData(QWidget*, const QModelIndex&) const override {}

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override {
        EndEdit(static_cast<QLineEdit*>(editor)->text().toStdU16String().c_str());
    }

    // Under custom drawing only the image: the texts are the owner's.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (m_owner == nullptr || !m_owner->m_customDraw) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem image = option;
        initStyleOption(&image, index);
        if (!(image.features & QStyleOptionViewItem::HasDecoration)) {
            return;
        }
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        QRect where = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &image, widget);
        image.icon.paint(painter, where);
    }

private:
    void EndEdit(const char16_t* text) const {
        HTREEITEM item = m_editing;
        m_editing = nullptr;
        if (m_owner != nullptr && item != nullptr && m_owner->OnEndLabelEdit(item, text) != 0 &&
            text != nullptr) {
            m_owner->SetItemText(item, text);
        }
    }

    CTreeCtrl* m_owner;
    mutable HTREEITEM m_editing = nullptr;
};

// The Qt tree behind a CTreeCtrl: passes the user's actions to the control's hooks.
class CTreeWidget : public QTreeWidget {
public:
    explicit CTreeWidget(CTreeCtrl& owner)
        : m_owner(&owner), m_delegate(new CLabelEditDelegate(owner, this)) {
        setItemDelegate(m_delegate);
        setSelectionMode(SingleSelection);
        setSelectionBehavior(SelectRows);
        setEditTriggers(NoEditTriggers);
        setHorizontalScrollMode(ScrollPerPixel);
        setUniformRowHeights(true);
        setFrameShape(NoFrame);
        setContextMenuPolicy(Qt::PreventContextMenu);
        header()->setStretchLastSection(false);
        header()->setSectionsMovable(false);
        header()->setSectionsClickable(false);
        // Qt's default minimum is wider than the 20 pixels of a column fitted to no text.
        header()->setMinimumSectionSize(0);
        // The divider double-click is the control's own; Qt's fitting to contents measures otherwise.
        disconnect(header(), SIGNAL(sectionHandleDoubleClicked(int)), this, nullptr);
        connect(header(), &QHeaderView::sectionHandleDoubleClicked, &m_connections, [this](int column) {
            if (m_owner != nullptr) {
                m_owner->OnHeaderDividerDoubleClick(column);
            }
        });
        connect(header(), &QHeaderView::sectionResized, &m_connections, [this](int column, int, int) {
            if (m_owner != nullptr) {
                m_owner->OnHeaderItemChanged(column);
            }
        });
        // Called before the bar takes its new position, so that the handler's SetScrollPos is
        // the one that holds.
        connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, &m_connections, [this](int action) {
            if (m_owner != nullptr) {
                m_owner->OnHScroll(ScrollCodeOf(action), horizontalScrollBar()->sliderPosition());
            }
        });
        connect(this, &QTreeWidget::itemSelectionChanged, &m_connections, [this] {
            if (m_owner != nullptr) {
                m_owner->OnSelChanged(m_owner->GetSelectedItem());
            }
        });
    }

    ~CTreeWidget() override {
        if (m_owner != nullptr) {
            m_owner->OnWidgetDestroyed();
        }
        Detach();
    }

    void Detach() {
        m_owner = nullptr;
        m_delegate->Detach();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        UINT key = VirtualKeyOf(*event);
        if (m_owner != nullptr && key != 0 && m_owner->OnKeyDown(key) != 0) {
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        QPoint point = event->position().toPoint();
        if (event->button() == Qt::RightButton) {
            if (m_owner != nullptr) {
                m_owner->OnRButtonDown(POINT{point.x(), point.y()});
            }
        } else if (event->button() == Qt::LeftButton) {
            if (m_owner != nullptr && m_owner->OnLButtonDown(POINT{point.x(), point.y()}) != 0) {
                return;
            }
            if (itemAt(point) != nullptr) {
                QTreeWidget::mousePressEvent(event);
            } else {
                setFocus(Qt::MouseFocusReason);
            }
        }
    }

    // The second click of a right double click is no new press.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            QTreeWidget::mouseDoubleClickEvent(event);
        }
    }

    // Bringing an item into view never scrolls sideways: the sideways position is the view's.
    void scrollTo(const QModelIndex& index, ScrollHint hint) override {
        int position = horizontalScrollBar()->value();
        QTreeWidget::scrollTo(index, hint);
        horizontalScrollBar()->setValue(position);
    }

    void resizeEvent(QResizeEvent* event) override {
        QTreeWidget::resizeEvent(event);
        if (m_owner != nullptr) {
            m_owner->OnSize(width(), height());
        }
    }

    void updateGeometries() override {
        QTreeWidget::updateGeometries();
        horizontalScrollBar()->setSingleStep(LINE_SCROLL_STEP);
    }

    // One cell of indentation per level, the line's own rightmost: its button and its lines to
    // the parent and the next sibling there, the lines of its ancestors' later siblings further
    // left.
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override {
        const UINT style = m_owner != nullptr ? m_owner->m_style : 0;
        const QTreeWidgetItem* line = itemFromIndex(index);
        if (line == nullptr || (style & (TVS_HASLINES | TVS_HASBUTTONS)) == 0 || !HasCell(index)) {
            return;
        }
        const int indent = indentation();
        QRect cell(rect.right() + 1 - indent, rect.top(), indent, rect.height());
        const QPoint middle(cell.left() + indent / 2, cell.top() + cell.height() / 2);
        const bool button = (style & TVS_HASBUTTONS) != 0 && line->childCount() > 0;
        const int reach = button ? BUTTON_SIZE / 2 + 1 : 0;
        if ((style & TVS_HASLINES) != 0) {
            const bool first = !index.parent().isValid() && index.row() == 0;
            if (!first) {
                DottedLine(painter, QRect(middle.x(), cell.top(), 1, middle.y() - reach - cell.top() + 1));
            }
            if (HasLaterSibling(index)) {
                DottedLine(painter,
                           QRect(middle.x(), middle.y() + reach, 1, cell.bottom() - middle.y() - reach + 1));
            }
            DottedLine(painter,
                       QRect(middle.x() + reach, middle.y(), cell.right() - middle.x() - reach + 1, 1));
            for (QModelIndex ancestor = index.parent(); ancestor.isValid() && HasCell(ancestor);
                 ancestor = ancestor.parent()) {
                cell.translate(-indent, 0);
                if (HasLaterSibling(ancestor)) {
                    DottedLine(painter, QRect(cell.left() + indent / 2, cell.top(), 1, cell.height()));
                }
            }
        }
        if (button) {
            DrawButton(painter, middle, line->isExpanded());
        }
    }

    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override {
        if (m_owner == nullptr || !m_owner->m_customDraw) {
            QTreeWidget::drawRow(painter, option, index);
            return;
        }
        // The line without selection: the owner paints what the selection and focus look like.
        QItemSelectionModel* selection = selectionModel();
        bool selected = selection->isSelected(index);
        const QSignalBlocker quiet(selection);
        if (selected) {
            selection->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        }
        QStyleOptionViewItem plain = option;
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QTreeWidget::drawRow(painter, plain, index);
        if (selected) {
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        QTreeWidgetItem* line = itemFromIndex(index);
        UINT state = (selected ? CDIS_SELECTED : 0) |
                     (hasFocus() && line != nullptr && line == currentItem() ? CDIS_FOCUS : 0);
        painter->save();
        CDC dc(painter);
        m_owner->OnItemPostPaint(m_owner->HandleOf(line), &dc, state);
        painter->restore();
    }

public:
    void ApplyStyle(UINT style) {
        setRootIsDecorated((style & TVS_LINESATROOT) != 0);
        viewport()->update();
    }

    const QIcon* ImageAt(int image) const {
        return image >= 0 && image < static_cast<int>(images.size()) ? &images[static_cast<size_t>(image)]
                                                                     : nullptr;
    }

    std::vector<QIcon> images;

private:
    // Top-level lines have a cell of their own only with the lines at the root.
    bool HasCell(const QModelIndex& index) const { return index.parent().isValid() || rootIsDecorated(); }

    bool HasLaterSibling(const QModelIndex& index) const {
        return index.sibling(index.row() + 1, 0).isValid();
    }

    // Every other pixel, on a pattern fixed to the window so that the lines of adjacent rows meet.
    void DottedLine(QPainter* painter, const QRect& line) const {
        if (line.width() > 0 && line.height() > 0) {
            painter->fillRect(line, QBrush(palette().color(QPalette::Dark), Qt::Dense4Pattern));
        }
    }

    void DrawButton(QPainter* painter, QPoint middle, bool expanded) const {
        const QRect box(middle.x() - BUTTON_SIZE / 2, middle.y() - BUTTON_SIZE / 2, BUTTON_SIZE, BUTTON_SIZE);
        painter->fillRect(box, palette().color(QPalette::Base));
        painter->setPen(palette().color(QPalette::Dark));
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        painter->setPen(palette().color(QPalette::Text));
        painter->drawLine(middle.x() - BUTTON_SIGN_REACH, middle.y(), middle.x() + BUTTON_SIGN_REACH,
                          middle.y());
        if (!expanded) {
            painter->drawLine(middle.x(), middle.y() - BUTTON_SIGN_REACH, middle.x(),
                              middle.y() + BUTTON_SIGN_REACH);
        }
    }

    CTreeCtrl* m_owner;
    CLabelEditDelegate* m_delegate;
    // Context of the handlers: destroyed with the members, so none runs while the Qt base
    // classes are torn down.
    QObject m_connections;
};

QVariant CTreeLine::data(int column, int role) const {
    if (role == Qt::DisplayRole) {
        return QVariant(Field(column));
    }
    if (role == Qt::DecorationRole && column == 0) {
        auto* tree = static_cast<const CTreeWidget*>(treeWidget());
        const QIcon* icon = tree != nullptr ? tree->ImageAt(m_image) : nullptr;
        return icon != nullptr ? QVariant(*icon) : QVariant();
    }
    return QTreeWidgetItem::data(column, role);
}

QWidget* CLabelEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    if (m_owner == nullptr) {
        return editor;
    }
    m_editing = m_owner->HandleOf(m_owner->m_widget->itemFromIndex(index));
    std::u16string text = m_owner->GetItemText(m_editing);
    int limit = 0;
    m_owner->OnBeginLabelEdit(m_editing, &text, &limit);
    // As the edit control's limit, it stops typing but never cuts the text it starts with.
    if (limit > 0) {
        editor->setMaxLength(std::max(limit, static_cast<int>(text.size())));
    }
    editor->setText(QString::fromStdU16String(text));
    return editor;
}

CTreeCtrl::CTreeCtrl() : m_widget(new CTreeWidget(*this)) {
    m_header.m_tree = m_widget;
    m_widget->ApplyStyle(m_style);
}

int CTreeCtrl::ModifyStyle(UINT remove, UINT add) {
    const UINT style = (m_style & ~remove) | add;
    if (style == m_style) {
        return 0;
    }
    m_style = style;
    if (m_widget != nullptr) {
        m_widget->ApplyStyle(m_style);
    }
    return 1;
}

CTreeCtrl::~CTreeCtrl() {
    if (m_widget != nullptr) {
        m_widget->Detach();
        delete m_widget;
    }
}

QWidget* CTreeCtrl::GetWidget() const {
    return m_widget;
}

QTreeWidgetItem* CTreeCtrl::Find(HTREEITEM item) const {
    auto found = item != nullptr ? m_items.find(IdOf(item)) : m_items.end();
    return found != m_items.end() ? found->second : nullptr;
}

HTREEITEM CTreeCtrl::HandleOf(const QTreeWidgetItem* item) const {
    const CTreeLine* line = LineOf(item);
    if (line == nullptr) {
        return nullptr;
    }
    auto found = m_items.find(line->id);
    return found != m_items.end() && found->second == item ? HandleFromId(line->id) : nullptr;
}

void CTreeCtrl::Forget(QTreeWidgetItem* item) {
    if (const CTreeLine* line = LineOf(item)) {
        m_items.erase(line->id);
    }
    for (int i = 0; i < item->childCount(); ++i) {
        Forget(item->child(i));
    }
}

void CTreeCtrl::OnWidgetDestroyed() {
    m_widget = nullptr;
    m_header.m_tree = nullptr;
    m_items.clear();
}

HTREEITEM CTreeCtrl::InsertItem(const char16_t* text, int image, HTREEITEM parent) {
    QTreeWidgetItem* parentLine = Find(parent);
    if (m_widget == nullptr || (parent != TVI_ROOT && parentLine == nullptr)) {
        return nullptr;
    }
    uint64_t id = g_nextItemId++;
    auto* line = new CTreeLine(id);
    line->SetImage(image);
    line->SetText(ToQString(text));
    m_items[id] = line;
    if (parentLine != nullptr) {
        parentLine->addChild(line);
    } else {
        m_widget->addTopLevelItem(line);
    }
    return HandleFromId(id);
}

int CTreeCtrl::DeleteItem(HTREEITEM item) {
    if (item == TVI_ROOT) {
        return DeleteAllItems();
    }
    QTreeWidgetItem* line = Find(item);
    if (line == nullptr) {
        return 0;
    }
    Forget(line);
    // Taken out of the tree before it is deleted, so the tree's signals meet a whole item.
    if (QTreeWidgetItem* parent = line->parent()) {
        parent->removeChild(line);
    } else {
        m_widget->takeTopLevelItem(m_widget->indexOfTopLevelItem(line));
    }
    delete line;
    return 1;
}

int CTreeCtrl::DeleteAllItems() {
    if (m_widget == nullptr) {
        return 0;
    }
    m_items.clear();
    m_widget->clear();
    return 1;
}

int CTreeCtrl::SetItemText(HTREEITEM item, const char16_t* text) {
    CTreeLine* line = LineOf(Find(item));
    if (line == nullptr) {
        return 0;
    }
    line->SetText(ToQString(text));
    return 1;
}

std::u16string CTreeCtrl::GetItemText(HTREEITEM item) const {
    const CTreeLine* line = LineOf(Find(item));
    return line != nullptr ? ToU16String(line->Text()) : std::u16string();
}

int CTreeCtrl::SetItemImage(HTREEITEM item, int image) {
    CTreeLine* line = LineOf(Find(item));
    if (line == nullptr) {
        return 0;
    }
    line->SetImage(image);
    return 1;
}

int CTreeCtrl::GetItemImage(HTREEITEM item, int* image) const {
    const CTreeLine* line = LineOf(Find(item));
    if (line == nullptr || image == nullptr) {
        return 0;
    }
    *image = line->Image();
    return 1;
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
    QTreeWidgetItem* line = Find(item);
    if (line == nullptr) {
        return 0;
    }
    UINT state = (line->isSelected() ? TVIS_SELECTED : 0) | (line->isExpanded() ? TVIS_EXPANDED : 0);
    return state & mask;
}

int CTreeCtrl::Expand(HTREEITEM item, UINT code) {
    QTreeWidgetItem* line = Find(item);
    if (line == nullptr || line->childCount() == 0 || (code != TVE_EXPAND && code != TVE_COLLAPSE)) {
        return 0;
    }
    line->setExpanded(code == TVE_EXPAND);
    return 1;
}

int CTreeCtrl::SelectItem(HTREEITEM item) {
    if (m_widget == nullptr) {
        return 0;
    }
    if (item == nullptr) {
        m_widget->setCurrentItem(nullptr);
        m_widget->clearSelection();
        return 1;
    }
    QTreeWidgetItem* line = Find(item);
    if (line == nullptr) {
        return 0;
    }
    m_widget->setCurrentItem(line);
    return 1;
}

int CTreeCtrl::EditLabel(HTREEITEM item) {
    QTreeWidgetItem* line = Find(item);
    if (line == nullptr) {
        return 0;
    }
    m_widget->setFocus();
    m_widget->editItem(line, 0);
    return 1;
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
    if (m_widget == nullptr) {
        return nullptr;
    }
    if (code == TVGN_ROOT || (code == TVGN_CHILD && item == TVI_ROOT)) {
        return HandleOf(m_widget->topLevelItem(0));
    }
    if (code == TVGN_CARET) {
        QList<QTreeWidgetItem*> selected = m_widget->selectedItems();
        return selected.isEmpty() ? nullptr : HandleOf(selected.first());
    }
    QTreeWidgetItem* line = Find(item);
    if (line == nullptr) {
        return nullptr;
    }
    QTreeWidgetItem* parent = line->parent();
    switch (code) {
        case TVGN_CHILD:
            return HandleOf(line->child(0));
        case TVGN_PARENT:
            return HandleOf(parent);
        case TVGN_NEXT:
            return parent != nullptr
                       ? HandleOf(parent->child(parent->indexOfChild(line) + 1))
                       : HandleOf(m_widget->topLevelItem(m_widget->indexOfTopLevelItem(line) + 1));
        default:
            return nullptr;
    }
}

int CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
    QTreeWidgetItem* line = Find(item);
    return line != nullptr && line->childCount() > 0 ? 1 : 0;
}

int CTreeCtrl::GetIndent() const {
    return m_widget != nullptr ? m_widget->indentation() : 0;
}

HTREEITEM CTreeCtrl::HitTest(POINT point) const {
    return HitTest(point, nullptr);
}

HTREEITEM CTreeCtrl::HitTest(POINT point, UINT* flags) const {
    HTREEITEM item = m_widget != nullptr ? HandleOf(m_widget->itemAt(QPoint(point.x, point.y))) : nullptr;
    if (flags != nullptr) {
        RECT label{};
        if (item == nullptr || GetItemRect(item, &label, 1) == 0) {
            *flags = TVHT_NOWHERE;
        } else if (point.x < label.left) {
            *flags = TVHT_ONITEMINDENT;
        } else {
            *flags = point.x < label.right ? TVHT_ONITEMLABEL : TVHT_ONITEMRIGHT;
        }
    }
    return item;
}

int CTreeCtrl::GetItemRect(HTREEITEM item, RECT* rect, int textOnly) const {
    const CTreeLine* line = LineOf(Find(item));
    if (line == nullptr || rect == nullptr) {
        return 0;
    }
    QRect cell = m_widget->visualItemRect(line);
    if (textOnly != 0) {
        QRect first = m_widget->visualRect(m_widget->indexFromItem(line, 0));
        int margin = m_widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_widget) + 1;
        int width = QFontMetrics(m_widget->font()).horizontalAdvance(line->Field(0)) + 2 * margin;
        // The label starts right of the image.
        int left =
            first.left() +
            (m_widget->ImageAt(line->Image()) != nullptr ? m_widget->iconSize().width() + 2 * margin : 0);
        cell = QRect(left, first.top(), width, first.height());
    }
    *rect = ToRect(cell);
    return 1;
}

SIZE CTreeCtrl::GetTextExtent(const char16_t* text) const {
    if (m_widget == nullptr) {
        return SIZE{0, 0};
    }
    QFontMetrics metrics(m_widget->font());
    return SIZE{metrics.horizontalAdvance(ToQString(text)), metrics.height()};
}

void CTreeCtrl::GetClientRect(RECT* rect) const {
    if (rect == nullptr) {
        return;
    }
    QSize size = m_widget != nullptr ? m_widget->viewport()->size() : QSize(0, 0);
    *rect = RECT{0, 0, size.width(), size.height()};
}

void CTreeCtrl::SetFocus() {
    if (m_widget != nullptr) {
        m_widget->setFocus(Qt::MouseFocusReason);
    }
}

int CTreeCtrl::GetScrollPos() const {
    return m_widget != nullptr ? m_widget->horizontalScrollBar()->value() : 0;
}

int CTreeCtrl::SetScrollPos(int position) {
    if (m_widget == nullptr) {
        return 0;
    }
    int previous = m_widget->horizontalScrollBar()->value();
    m_widget->horizontalScrollBar()->setValue(position);
    return previous;
}

void CTreeCtrl::ClientToScreen(POINT* point) const {
    if (m_widget == nullptr || point == nullptr) {
        return;
    }
    QPoint screen = m_widget->viewport()->mapToGlobal(QPoint(point->x, point->y));
    *point = POINT{screen.x(), screen.y()};
}

int CTreeCtrl::MeasureItemColumn(HTREEITEM item, int column, int depth, int expandedOnly) const {
    QTreeWidgetItem* line = Find(item);
    if (line == nullptr) {
        return 0;
    }
    stMeasure measure{QFontMetrics(m_widget->font()), m_widget->indentation(),
                      m_widget->rootIsDecorated() ? 1 : 0, column, expandedOnly != 0};
    return MeasureLine(*line, depth, measure);
}

void CTreeCtrl::AutoSizeColumn(int column, int expandedOnly) {
    if (m_widget == nullptr) {
        return;
    }
    stMeasure measure{QFontMetrics(m_widget->font()), m_widget->indentation(),
                      m_widget->rootIsDecorated() ? 1 : 0, column, expandedOnly != 0};
    int widest = 0;
    for (int i = 0; i < m_widget->topLevelItemCount(); ++i) {
        widest = std::max(widest, MeasureLine(*m_widget->topLevelItem(i), 0, measure));
    }
    m_header.SetItemWidth(column, widest + AUTO_SIZE_MARGIN);
}

int CTreeCtrl::OnLButtonDown(POINT) {
    return 0;
}

void CTreeCtrl::OnHScroll(UINT, int) {}

void CTreeCtrl::OnSize(int, int) {}

int CTreeCtrl::OnKeyDown(UINT) {
    return 0;
}

void CTreeCtrl::OnRButtonDown(POINT) {}

void CTreeCtrl::OnSelChanged(HTREEITEM) {}

void CTreeCtrl::OnBeginLabelEdit(HTREEITEM, std::u16string*, int*) {}

int CTreeCtrl::OnEndLabelEdit(HTREEITEM, const char16_t*) {
    return 0;
}

void CTreeCtrl::OnHeaderItemChanged(int) {}

void CTreeCtrl::OnHeaderDividerDoubleClick(int column) {
    AutoSizeColumn(column, 1);
}

void CTreeCtrl::SetImageList(const CImageList* images) {
    if (m_widget == nullptr) {
        return;
    }
    m_widget->images.clear();
    for (int index = 0; images != nullptr && index < images->GetImageCount(); ++index) {
        QImage image(images->GetImageWidth(), images->GetImageHeight(), QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                COLORREF color = images->GetPixel(index, x, y);
                image.setPixel(x, y, color == CLR_INVALID ? 0 : ToQColor(color).rgba());
            }
        }
        m_widget->images.emplace_back(QPixmap::fromImage(image));
    }
    m_widget->setIconSize(images != nullptr ? QSize(images->GetImageWidth(), images->GetImageHeight())
                                            : QSize());
    m_widget->viewport()->update();
}

void CTreeCtrl::SetCustomDraw(int on) {
    m_customDraw = on != 0;
    if (m_widget != nullptr) {
        m_widget->viewport()->update();
    }
}

void CTreeCtrl::OnItemPostPaint(HTREEITEM, CDC*, UINT) {}
