/*
 * Common controls built on Qt widgets: a page control with its tab sheets, a track bar, a tree
 * view with its node list, and a progress bar. The page control and the track bar share one
 * pattern: a change made from code runs under Quiet on the control's quiet_ counter, so the
 * widget's signal does not fire OnChange. Of these two, only the track bar then fires OnChange
 * itself, through FromCode, when the position actually moved. The tree's nodes are owned by
 * TTreeNodes. Each QTreeWidgetItem stores a pointer to its node under kNodeRole, which is how an
 * item leads back to its node.
 */
#include "vcl/ComCtrls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSlider>
#include <QTabWidget>
#include <QTreeWidget>

#include "vcl/ImgList.h"

#include <algorithm>

#include "Internal.h"

namespace vcl {

using detail::OnSignal;
using detail::Q;
using detail::Quiet;
using detail::S;

// ---- TPageControl

TPageControl::TPageControl(TWinControl* parent, std::string name)
    : TWinControl(parent, std::move(name), new QTabWidget) {
  // currentChanged also comes when tabs are added or hidden; the constructor and setters mute
  // those with Quiet.
  OnSignal(Widget(), &QTabWidget::currentChanged, [this](int) {
    if (!quiet_) Fire(OnChange, this);
  });
}

QTabWidget* TPageControl::Widget() const { return static_cast<QTabWidget*>(Handle()); }
int TPageControl::PageCount() const { return Widget()->count(); }

TTabSheet* TPageControl::Pages(int index) const {
  // A page widget that no TTabSheet wraps gives nullptr. So does an out-of-range index, because
  // widget() is then null.
  return dynamic_cast<TTabSheet*>(TControl::FromHandle(Widget()->widget(index)));
}

// With no pages, currentIndex is -1, so this gives nullptr.
TTabSheet* TPageControl::ActivePage() const { return Pages(Widget()->currentIndex()); }

void TPageControl::SetActivePage(TTabSheet* page) {
  Quiet quiet(quiet_);
  // page must not be null.
  Widget()->setCurrentWidget(page->Handle());
}

int TPageControl::ActivePageIndex() const { return Widget()->currentIndex(); }

void TPageControl::SetActivePageIndex(int index) {
  Quiet quiet(quiet_);
  Widget()->setCurrentIndex(index);
}

// ---- TTabSheet

TTabSheet::TTabSheet(TPageControl* pageControl, std::string name)
    : TWinControl(pageControl, std::move(name), new QWidget), pageControl_(pageControl) {
  // Adding the first tab makes it current and emits currentChanged. Muting it keeps construction
  // from firing OnChange.
  Quiet quiet(pageControl_->quiet_);
  pageControl_->Widget()->addTab(Handle(), QString());
}

// The index is looked up on each call rather than stored.
int TTabSheet::PageIndex() const { return pageControl_->Widget()->indexOf(Handle()); }
std::string TTabSheet::Caption() const { return S(pageControl_->Widget()->tabText(PageIndex())); }
void TTabSheet::SetCaption(const std::string& caption) { pageControl_->Widget()->setTabText(PageIndex(), Q(caption)); }
bool TTabSheet::TabVisible() const { return pageControl_->Widget()->isTabVisible(PageIndex()); }

void TTabSheet::SetTabVisible(bool visible) {
  // Hiding the current tab makes the tab widget move to another tab; that switch is muted.
  Quiet quiet(pageControl_->quiet_);
  pageControl_->Widget()->setTabVisible(PageIndex(), visible);
}

// ---- TTrackBar

TTrackBar::TTrackBar(TWinControl* parent, std::string name) : TWinControl(parent, std::move(name), new QSlider) {
  QSlider* slider = Widget();
  slider->setOrientation(Qt::Horizontal);
  slider->setTickPosition(QSlider::TicksBelow);
  // Defaults: range 0 to 10, a tick at every step, page step 2.
  slider->setRange(0, 10);
  slider->setTickInterval(1);
  slider->setPageStep(2);
  OnSignal(slider, &QSlider::valueChanged, [this](int) {
    if (!quiet_) Fire(OnChange, this);
  });
}

QSlider* TTrackBar::Widget() const { return static_cast<QSlider*>(Handle()); }
int TTrackBar::Min() const { return Widget()->minimum(); }
int TTrackBar::Max() const { return Widget()->maximum(); }
int TTrackBar::Position() const { return Widget()->value(); }

template <class F>
void TTrackBar::FromCode(F&& change) {
  // FromCode runs a change with the signal muted, then fires OnChange at most once. For example,
  // at position 8, SetRange(0, 5) clamps the position to 5 and fires once, while SetPosition(8)
  // fires nothing.
  const int before = Position();
  {
    Quiet quiet(quiet_);
    change();
  }
  if (Position() != before) Fire(OnChange, this);
}

void TTrackBar::SetRange(int min, int max) {
  FromCode([&] { Widget()->setRange(min, max); });
}

void TTrackBar::SetPosition(int position) {
  FromCode([&] { Widget()->setValue(position); });
}

// The page step and tick interval do not move the position, so they need no FromCode.
void TTrackBar::SetPageSize(int pageSize) { Widget()->setPageStep(pageSize); }
void TTrackBar::SetFrequency(int frequency) { Widget()->setTickInterval(frequency); }

// ---- TTreeNode, TTreeNodes

namespace {
// The item data role that holds each item's TTreeNode pointer.
constexpr int kNodeRole = Qt::UserRole + 1;
}

std::string TTreeNode::Text() const { return S(item_->text(0)); }
void TTreeNode::SetText(const std::string& text) { item_->setText(0, Q(text)); }

void TTreeNode::SetStateIndex(int index) {
  stateIndex_ = index;
  // The node's icon is redrawn at once through its view.
  view_->ShowStateImage(*this);
}

bool TTreeNode::Expanded() const { return item_->isExpanded(); }
void TTreeNode::SetExpanded(bool expanded) { item_->setExpanded(expanded); }

int TTreeNode::Level() const {
  // Counts ancestors: a top-level node is 0, and its child is 1.
  int level = 0;
  for (const QTreeWidgetItem* up = item_->parent(); up; up = up->parent()) ++level;
  return level;
}

// A top-level item has no parent item, so this gives nullptr.
TTreeNode* TTreeNode::Parent() const { return view_->Items().FromHandle(item_->parent()); }
int TTreeNode::Count() const { return item_->childCount(); }
TTreeNode* TTreeNode::Item(int index) const { return view_->Items().FromHandle(item_->child(index)); }

TTreeNodes::~TTreeNodes() = default;

int TTreeNodes::Count() const { return static_cast<int>(nodes_.size()); }

TTreeNode* TTreeNodes::Item(int index) const {
  // Walks every item in display order, descending into children before siblings. For example, with
  // root A, its child A1, then root B, index 1 is A1 and index 2 is B. A negative index or one
  // past the end gives nullptr.
  if (index < 0) return nullptr;
  for (QTreeWidgetItemIterator it(view_->Widget()); *it; ++it)
    if (index-- == 0) return FromHandle(*it);
  return nullptr;
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& text) {
  // A null parent puts the item at the top level.
  auto* item = parent ? new QTreeWidgetItem(parent->Handle()) : new QTreeWidgetItem(view_->Widget());
  item->setText(0, Q(text));
  // The editable flag follows the view's ReadOnly at creation; SetReadOnly updates existing items
  // later.
  item->setFlags(view_->ReadOnly() ? (item->flags() & ~Qt::ItemIsEditable) : (item->flags() | Qt::ItemIsEditable));
  // nodes_ owns the node, and a node's address stays fixed while other nodes are added.
  nodes_.push_back(std::unique_ptr<TTreeNode>(new TTreeNode(view_, item)));
  TTreeNode* node = nodes_.back().get();
  item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
  return node;
}

// Deletes every item and then every node, so any TTreeNode pointer handed out before becomes
// invalid.
void TTreeNodes::Clear() {
  view_->Widget()->clear();
  nodes_.clear();
}

TTreeNode* TTreeNodes::FromHandle(const QTreeWidgetItem* item) const {
  // An item with no node pointer in its data yields 0 and so nullptr.
  return item ? reinterpret_cast<TTreeNode*>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

// ---- TTreeView

class TreeWidget : public QTreeWidget {
 public:
  explicit TreeWidget(TTreeView* view) : view_(view) {}
  void Detach() { view_ = nullptr; }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    int key = event->key();
    // Skips the handler once the view has detached or while controls are being destroyed.
    if (view_ && view_->OnKeyDown && !detail::tearingDown) {
      Guarded([&] { view_->OnKeyDown(view_, key, event->modifiers()); });
      // If key is 0 after the handler runs, the press does not reach the tree's own handling.
      if (key == 0) return;
    }
    QTreeWidget::keyPressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt's own release handling runs first, so Selected() already shows the clicked item when
    // OnClick fires. Only the left button fires OnClick.
    QTreeWidget::mouseReleaseEvent(event);
    if (view_ && event->button() == Qt::LeftButton && !detail::tearingDown) Guarded([&] { Fire(view_->OnClick, view_); });
  }

 private:
  TTreeView* view_;
};

TTreeView::TTreeView(TWinControl* parent, std::string name)
    : TWinControl(parent, std::move(name), new TreeWidget(this)), nodes_(this) {
  QTreeWidget* tree = Widget();
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  // Editing starts off; SetReadOnly(false) turns on double-click and the edit key.
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setIconSize(QSize(16, 16));
}

TTreeView::~TTreeView() {
  // The widget is only deleted later, in ~TControl, so it is detached first; events arriving
  // meanwhile then never reach this half-destroyed view.
  if (auto* tree = static_cast<TreeWidget*>(Widget())) tree->Detach();
}

QTreeWidget* TTreeView::Widget() const { return static_cast<QTreeWidget*>(Handle()); }
TTreeNode* TTreeView::Selected() const { return nodes_.FromHandle(Widget()->currentItem()); }
void TTreeView::FullExpand() { Widget()->expandAll(); }

void TTreeView::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  Widget()->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  for (QTreeWidgetItemIterator it(Widget()); *it; ++it)
    (*it)->setFlags(readOnly ? ((*it)->flags() & ~Qt::ItemIsEditable) : ((*it)->flags() | Qt::ItemIsEditable));
}

int TTreeView::Indent() const { return Widget()->indentation(); }
void TTreeView::SetIndent(int indent) { Widget()->setIndentation(indent); }

void TTreeView::SetStateImages(TImageList* images) {
  stateImages_ = images;
  // Without images, the icon size stays as it was.
  if (images) Widget()->setIconSize(QSize(images->Width(), images->Height()));
  for (int i = 0; i < nodes_.Count(); ++i) ShowStateImage(*nodes_.Item(i));
}

void TTreeView::ShowStateImage(TTreeNode& node) {
  // Without an image list, the node gets an empty icon.
  node.Handle()->setIcon(0, stateImages_ ? stateImages_->Icon(node.StateIndex()) : QIcon());
}

// ---- TProgressBar

TProgressBar::TProgressBar(TWinControl* parent, std::string name)
    : TWinControl(parent, std::move(name), new QProgressBar) {
  // Defaults: range 0 to 100, position 0, no text.
  Widget()->setRange(0, 100);
  Widget()->setValue(0);
  Widget()->setTextVisible(false);
}

QProgressBar* TProgressBar::Widget() const { return static_cast<QProgressBar*>(Handle()); }
int TProgressBar::Min() const { return Widget()->minimum(); }
int TProgressBar::Max() const { return Widget()->maximum(); }
void TProgressBar::SetRange(int min, int max) {
  // The old position is put back clamped to the new range. For example, 70 with a new range of 0
  // to 50 becomes 50.
  const int position = Position();
  Widget()->setRange(min, max);  // resets a position outside the new range
  SetPosition(position);
}
int TProgressBar::Position() const { return Widget()->value(); }
// A position outside Min to Max is clamped, so 150 on 0 to 100 gives 100.
void TProgressBar::SetPosition(int position) { Widget()->setValue(std::clamp(position, Min(), Max())); }

}  // namespace vcl
