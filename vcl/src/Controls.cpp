/*
 * The base of the control tree. Each TControl wraps one QWidget, puts it into its parent's client
 * area, and stores a pointer to itself in a widget property so FromHandle can find it. Realign
 * stacks aligned children in the order top, bottom, left, right, client. LayoutWatcher shifts or
 * stretches anchored children on each resize of their client and then realigns. FocusWatcher turns
 * focus events into OnEnter and OnExit. The detail::tearingDown counter stays raised during
 * destruction so event handlers ignore widgets that are going away.
 */
#include "vcl/Controls.h"

#include <QEvent>
#include <QFocusEvent>
#include <QResizeEvent>
#include <QVariant>
#include <utility>
#include <vector>

#include "Internal.h"
#include "vcl/Forms.h"

namespace vcl {

// A counter rather than a flag, so destroying nested controls keeps it raised until the outermost
// destructor ends.
int detail::tearingDown = 0;

namespace {

constexpr const char* kControlProperty = "vclControl";

// Controls are owned by the form their parent sits on, or else by the parent itself; without a
// parent, they have no owner.
TComponent* OwnerFor(TWinControl* parent) {
  if (!parent) return nullptr;
  if (TForm* form = parent->ParentForm()) return form;
  return parent;
}

// Keeps the aligned and anchored children of one client widget in place as it resizes.
class LayoutWatcher : public QObject {
 public:
  explicit LayoutWatcher(QWidget* client) : QObject(client) {}

  static void Attach(QWidget* client) {
    // The property marks a client that is already watched, so each client gets one watcher. The
    // watcher is the client's child and goes with it.
    if (!client || client->property("vclLayout").toBool()) return;
    client->setProperty("vclLayout", true);
    client->installEventFilter(new LayoutWatcher(client));
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // It always returns false, so the resize still reaches the widget.
    if (event->type() != QEvent::Resize || detail::tearingDown) return false;
    auto* client = static_cast<QWidget*>(watched);
    const auto* resize = static_cast<QResizeEvent*>(event);
    const QSize old = resize->oldSize();
    // The first resize has no valid old size; it only realigns, with no anchor shift.
    if (old.isValid()) {
      const int dw = resize->size().width() - old.width();
      const int dh = resize->size().height() - old.height();
      for (QObject* child : client->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        const TControl* control = widget ? TControl::FromHandle(widget) : nullptr;
        // Only unaligned controls follow their anchors; aligned ones are placed by Realign.
        if (!control || control->Align() != TAlign::alNone) continue;
        QRect r = widget->geometry();
        const unsigned a = control->Anchors();
        // For example, if the client grows 20 wide, left and right anchors make the control 20
        // wider, while a right anchor alone moves it 20 to the right.
        if (a & akRight) (a & akLeft) ? r.setWidth(r.width() + dw) : r.translate(dw, 0);
        if (a & akBottom) (a & akTop) ? r.setHeight(r.height() + dh) : r.translate(0, dh);
        if (r != widget->geometry()) widget->setGeometry(r);
      }
    }
    detail::Realign(client);
    return false;
  }
};

}  // namespace

void detail::Realign(QWidget* client) {
  if (!client) return;
  // room starts as the contents rectangle and shrinks with each aligned control placed. For
  // example, in a 200x100 client, a top control of height 20 leaves room from y 20, a left control
  // of width 50 then gets x 0 to 49 with height 80, and a client control gets 150x80 at (50, 20).
  QRect room = client->contentsRect();
  std::vector<std::pair<const TControl*, QWidget*>> aligned;
  for (QObject* child : client->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    const TControl* control = widget ? TControl::FromHandle(widget) : nullptr;
    // Hidden controls take no room.
    if (control && control->Align() != TAlign::alNone && !widget->isHidden()) aligned.emplace_back(control, widget);
  }
  // Top and bottom controls go first and take the full width, so left and right controls fit
  // between them.
  for (TAlign pass : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
    for (auto [control, w] : aligned) {
      if (control->Align() != pass) continue;
      switch (pass) {
        case TAlign::alTop:
          w->setGeometry(room.left(), room.top(), room.width(), w->height());
          room.setTop(room.top() + w->height());
          break;
        case TAlign::alBottom:
          // QRect's bottom is inclusive, hence the +1; the same holds for right below.
          w->setGeometry(room.left(), room.bottom() + 1 - w->height(), room.width(), w->height());
          room.setBottom(room.bottom() - w->height());
          break;
        case TAlign::alLeft:
          w->setGeometry(room.left(), room.top(), w->width(), room.height());
          room.setLeft(room.left() + w->width());
          break;
        case TAlign::alRight:
          w->setGeometry(room.right() + 1 - w->width(), room.top(), w->width(), room.height());
          room.setRight(room.right() - w->width());
          break;
        case TAlign::alClient: w->setGeometry(room); break;
        case TAlign::alNone: break;
      }
    }
  }
}

// Turns the widget's focus events into OnEnter and OnExit.
class FocusWatcher : public QObject {
 public:
  // The filter is the widget's child, so it is deleted with the widget.
  explicit FocusWatcher(TWinControl* control) : QObject(control->Handle()), control_(control) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (detail::tearingDown || watched != control_->Handle()) return false;
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      // Focus that only leaves for another window or a popup (a message box, a combo
      // box's list) stays with the control as far as the form is concerned.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
      if (event->type() == QEvent::FocusIn) {
        Guarded([&] { Fire(control_->OnEnter, control_); });
      } else if (event->type() == QEvent::FocusOut) {
        Guarded([&] {
          Fire(control_->OnExit, control_);
          // FocusLeft runs after OnExit, inside the same guard.
          control_->FocusLeft();
        });
      }
    }
    return false;
  }

 private:
  TWinControl* control_;
};

TControl::TControl(TWinControl* parent, std::string name, QWidget* widget)
    : TControl(OwnerFor(parent), parent, std::move(name), widget) {}

TControl::TControl(TComponent* owner, TWinControl* parent, std::string name, QWidget* widget)
    : TComponent(owner, std::move(name)), widget_(widget), parent_(parent) {
  widget->setObjectName(QString::fromStdString(Name()));
  // Holds a raw pointer back to this control; the destructor clears it.
  widget->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(this)));
  if (parent) {
    // A child goes into the parent's Client() area, not straight into its widget.
    widget->setParent(parent->Client());
    // A child added to a parent that is already shown stays hidden until it is shown itself.
    widget->setVisible(true);
  }
}

TControl::~TControl() {
  // While raised, the watchers and handlers ignore events from widgets being deleted.
  ++detail::tearingDown;
  DestroyComponents();  // a form's controls go before the window they sit in
  if (widget_) {
    // Clearing the property makes FromHandle on the dying widget return null. widget_ may already
    // be null if Qt deleted the widget with its parent.
    widget_->setProperty(kControlProperty, QVariant());
    delete widget_.data();
  }
  --detail::tearingDown;
}

TControl* TControl::FromHandle(const QWidget* widget) {
  if (!widget) return nullptr;
  // A widget that no TControl made has no property, so the result is null.
  return static_cast<TControl*>(widget->property(kControlProperty).value<void*>());
}

TForm* TControl::ParentForm() const {
  // The search starts at this control, so a form returns itself.
  for (const TControl* c = this; c; c = c->parent_)
    if (auto* form = dynamic_cast<const TForm*>(c)) return const_cast<TForm*>(form);
  return nullptr;
}

// Reads whether the widget is hidden, not whether it is visible, so a control on a form not yet
// shown still reads true.
bool TControl::Visible() const { return !widget_->isHidden(); }
void TControl::SetVisible(bool visible) {
  widget_->setVisible(visible);
  // An aligned control that comes or goes moves its neighbours, as a resize does.
  if (align_ != TAlign::alNone) detail::Realign(widget_->parentWidget());
}
// WA_ForceDisabled is set only when this widget itself is disabled, so a control inside a disabled
// parent still reads as enabled.
bool TControl::Enabled() const { return !widget_->testAttribute(Qt::WA_ForceDisabled); }
void TControl::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }

void TControl::SetBounds(int left, int top, int width, int height) {
  widget_->setGeometry(left, top, width, height);
  // An aligned control keeps its size along its edge, but Realign resets its position and other
  // dimension. For example, an alLeft control given width 80 stays 80 wide.
  if (align_ != TAlign::alNone) detail::Realign(widget_->parentWidget());
}

void TControl::SetAlign(TAlign align) {
  align_ = align;
  // Without a parent widget, the value is only stored.
  if (!widget_->parentWidget()) return;
  LayoutWatcher::Attach(widget_->parentWidget());
  detail::Realign(widget_->parentWidget());
}

void TControl::SetAnchors(unsigned anchors) {
  anchors_ = anchors;
  LayoutWatcher::Attach(widget_->parentWidget());
}

void TControl::SetHint(const std::string& hint) { widget_->setToolTip(QString::fromStdString(hint)); }

TWinControl::TWinControl(TWinControl* parent, std::string name, QWidget* widget)
    : TWinControl(OwnerFor(parent), parent, std::move(name), widget) {}

TWinControl::TWinControl(TComponent* owner, TWinControl* parent, std::string name, QWidget* widget)
    : TControl(owner, parent, std::move(name), widget) {
  widget->installEventFilter(new FocusWatcher(this));
}

void TWinControl::SetFocus() { Handle()->setFocus(Qt::OtherFocusReason); }

bool TWinControl::Focused() const { return Handle()->hasFocus(); }

void TWinControl::SetTabStop(bool tabStop) {
  // ClickFocus still lets a mouse click focus the control, but Tab skips it.
  Handle()->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

}  // namespace vcl
