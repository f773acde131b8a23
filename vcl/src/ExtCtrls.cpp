/*
 * A panel, a radio group, a splitter and a timer. The radio group keeps its texts in texts_, and
 * every edit of its item list calls Rebuild, which recreates all buttons, lays them out in columns
 * and re-checks index_. The splitter's bar turns mouse drags into Drag, which resizes the
 * neighbour with the same alignment that touches it; SetBounds then realigns the siblings. The
 * timer wraps a QTimer that Update restarts whenever Enabled or Interval changes.
 */
#include "vcl/ExtCtrls.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTimer>
#include <stdexcept>

#include "Internal.h"

namespace vcl {

using detail::OnSignal;
using detail::Q;
using detail::S;

// ---- TPanel

TPanel::TPanel(TWinControl* parent, std::string name) : TWinControl(parent, std::move(name), new QFrame) {
  // The caption label lets mouse events through to the panel, and it is lowered so controls placed
  // on the panel cover it.
  caption_ = new QLabel(Widget());
  caption_->setAlignment(Qt::AlignCenter);
  caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
  caption_->lower();
  SetBevelOuter(TBevelCut::bvRaised);
}

QFrame* TPanel::Widget() const { return static_cast<QFrame*>(Handle()); }
std::string TPanel::Caption() const { return S(caption_->text()); }

void TPanel::SetCaption(const std::string& caption) {
  caption_->setText(Q(caption));
  // The label is centred over the panel's area as it is at the time of the call.
  caption_->setGeometry(Widget()->rect());
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
  switch (bevel) {
    case TBevelCut::bvNone: Widget()->setFrameStyle(QFrame::NoFrame); break;
    case TBevelCut::bvLowered: Widget()->setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
    case TBevelCut::bvRaised: Widget()->setFrameStyle(QFrame::Panel | QFrame::Raised); break;
  }
}

// ---- TRadioGroup

class TRadioGroup::ItemList : public TStrings {
 public:
  explicit ItemList(TRadioGroup& group) : group_(group) {}
  int Count() const override { return static_cast<int>(group_.texts_.size()); }
  std::string Get(int index) const override {
    Check(index, Count());
    return group_.texts_[index];
  }
  void Insert(int index, const std::string& s) override {
    // Insert also accepts Count(), which appends.
    Check(index, Count() + 1);
    group_.texts_.insert(group_.texts_.begin() + index, s);
    group_.Rebuild();
  }
  void Delete(int index) override {
    Check(index, Count());
    group_.texts_.erase(group_.texts_.begin() + index);
    group_.Rebuild();
  }
  void Clear() override {
    group_.texts_.clear();
    group_.Rebuild();
  }

 private:
  static void Check(int index, int end) {
    // Get and Delete accept 0 to Count()-1; anything else throws std::out_of_range.
    if (index < 0 || index >= end) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  TRadioGroup& group_;
};

TRadioGroup::TRadioGroup(TWinControl* parent, std::string name)
    : TGroupBox(parent, std::move(name)), items_(std::make_unique<ItemList>(*this)) {
  // The button group and layout are children of the group box widget, so they go with it.
  group_ = new QButtonGroup(Widget());
  layout_ = new QGridLayout(Widget());
  OnSignal(group_, &QButtonGroup::idClicked, [this](int id) { ButtonClicked(id); });
}

TRadioGroup::~TRadioGroup() = default;

void TRadioGroup::Rebuild() {
  // Deleting a button also takes it out of the group and the layout.
  for (QAbstractButton* b : group_->buttons()) delete b;
  const int count = static_cast<int>(texts_.size());
  // Items fill each column top to bottom before the next one starts.
  const int rows = count == 0 ? 0 : (count + columns_ - 1) / columns_;
  for (int i = 0; i < count; ++i) {
    auto* button = new QRadioButton(Q(texts_[i]), Widget());
    group_->addButton(button, i);
    layout_->addWidget(button, i % rows, i / rows);
  }
  // An index past the items falls back to the last one, like the classic control.
  index_ = std::min(index_, count - 1);
  // Rebuild never fires OnClick, even when it changes index_.
  Check(index_);
}

void TRadioGroup::Check(int index) {
  // An exclusive group would refuse to uncheck its last button.
  group_->setExclusive(false);
  // Check(-1) unchecks every button.
  for (QAbstractButton* b : group_->buttons()) b->setChecked(group_->id(b) == index);
  group_->setExclusive(true);
}

void TRadioGroup::ButtonClicked(int index) {
  // Clicking the button that is already checked fires nothing.
  if (index == index_) return;
  index_ = index;
  Fire(OnClick, this);
}

void TRadioGroup::SetItemIndex(int index) {
  // For example, with 3 items, 7 becomes 2 and -5 becomes -1.
  index = std::clamp(index, -1, static_cast<int>(texts_.size()) - 1);
  if (index == index_) return;
  index_ = index;
  Check(index);
  Fire(OnClick, this);
}

void TRadioGroup::SetColumns(int columns) {
  // At least one column, so the row count in Rebuild never divides by zero.
  columns_ = std::max(columns, 1);
  Rebuild();
}

QAbstractButton* TRadioGroup::ItemButton(int index) const { return group_->button(index); }

// ---- TSplitter

// The splitter's bar: turns a drag into Drag(delta) along its direction.
class TSplitter::Handle_ : public QFrame {
 public:
  explicit Handle_(TSplitter* splitter) : splitter_(splitter) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Global positions are used because the bar itself moves as its target resizes.
    if (event->button() == Qt::LeftButton) last_ = event->globalPosition().toPoint();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint now = event->globalPosition().toPoint();
    const bool horizontal = splitter_->Align() == TAlign::alTop || splitter_->Align() == TAlign::alBottom;
    int delta = horizontal ? now.y() - last_.y() : now.x() - last_.x();
    // A right or bottom splitter sits before its target, so the sign flips: dragging an alRight
    // bar 10 pixels left makes the target 10 wider.
    if (splitter_->Align() == TAlign::alRight || splitter_->Align() == TAlign::alBottom) delta = -delta;
    // Each move applies only the distance since the previous one.
    last_ = now;
    Guarded([&] { splitter_->Drag(delta); });
  }

 private:
  TSplitter* splitter_;
  QPoint last_;
};

TSplitter::TSplitter(TWinControl* parent, std::string name) : TControl(parent, std::move(name), new Handle_(this)) {
  Widget()->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  Widget()->setCursor(Qt::SplitHCursor);
  SetBounds(0, 0, 4, 100);
  // The defaults are a 4-pixel vertical bar aligned left.
  SetAlign(TAlign::alLeft);
}

QFrame* TSplitter::Widget() const { return static_cast<QFrame*>(Handle()); }

TControl* TSplitter::Target() const {
  QWidget* parent = Handle()->parentWidget();
  if (!parent) return nullptr;
  const QRect me = Handle()->geometry();
  for (QObject* child : parent->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    TControl* control = w ? TControl::FromHandle(w) : nullptr;
    if (!control || control == this || control->Align() != Align() || w->isHidden()) continue;
    const QRect r = w->geometry();
    // QRect edges are inclusive: a left target ends one pixel before the splitter's left edge.
    const bool touches = (Align() == TAlign::alLeft && r.right() + 1 == me.left()) ||
                         (Align() == TAlign::alRight && r.left() == me.right() + 1) ||
                         (Align() == TAlign::alTop && r.bottom() + 1 == me.top()) ||
                         (Align() == TAlign::alBottom && r.top() == me.bottom() + 1);
    if (touches) return control;
  }
  return nullptr;
}

void TSplitter::Drag(int delta) {
  TControl* target = Target();
  if (!target || delta == 0) return;
  const bool horizontal = Align() == TAlign::alTop || Align() == TAlign::alBottom;
  QWidget* w = target->Handle();
  // The size never drops below minSize_. For example, a width of 100 with delta -30 and a minimum
  // of 30 gives 70, while delta -90 gives 30.
  const int size = std::max(minSize_, (horizontal ? w->height() : w->width()) + delta);
  if (horizontal) {
    // SetBounds on the aligned target realigns the parent, so the splitter and the other aligned
    // controls follow the new size.
    target->SetBounds(w->x(), w->y(), w->width(), size);
  } else {
    target->SetBounds(w->x(), w->y(), size, w->height());
  }
}

// ---- TTimer

TTimer::TTimer(TComponent* owner, std::string name) : TComponent(owner, std::move(name)), timer_(std::make_unique<QTimer>()) {
  // The QTimer dies with this object, so the lambda never outlives this.
  QObject::connect(timer_.get(), &QTimer::timeout, [this] {
    if (!detail::tearingDown) Guarded([this] { Fire(OnTimer, this); });
  });
  // Applies the initial enabled_ and interval_.
  Update();
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Update();
}

void TTimer::SetInterval(int milliseconds) {
  interval_ = milliseconds;
  Update();
}

void TTimer::Update() {
  // Stopping first means a new interval counts from now.
  timer_->stop();
  // An interval of 0 or less leaves the timer stopped.
  if (enabled_ && interval_ > 0) timer_->start(interval_);
}

}  // namespace vcl
