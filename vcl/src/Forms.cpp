/*
 * Implements forms, the application object and cross-thread helpers on top of Qt widgets. Each
 * TForm wraps a FormWidget that routes the close box and the Enter and Escape keys back to the
 * form, so Close, CloseQuery and OnClose decide what happens instead of Qt. ShowModal runs a
 * nested QEventLoop that SetModalResult quits, then checks CloseQuery and OnClose, and keeps
 * waiting until closing is allowed. TApplication registers itself in the global Application, runs
 * the main Qt loop, and quits it when the main form closes. Synchronize and Queue carry work from
 * other threads to the GUI thread.
 */
#include "vcl/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <mutex>
#include <stdexcept>

#include "Internal.h"
#include "vcl/Dialogs.h"
#include "vcl/StdCtrls.h"

namespace vcl {

using detail::Q;
using detail::S;

// Set by the TApplication constructor and cleared by its destructor; null while no application
// exists.
TApplication* Application = nullptr;

// The window of a form: routes the close box and the dialog keys to the form.
class FormWidget : public QWidget {
 public:
  explicit FormWidget(TForm* form) : form_(form) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();  // the form decides, and hides itself when it closes
    // While detail::tearingDown is set, the close box does nothing.
    if (!detail::tearingDown) Guarded([&] { form_->CloseBoxPressed(); });
  }

  void keyPressEvent(QKeyEvent* event) override {
    bool handled = false;
    if (!detail::tearingDown) Guarded([&] { form_->KeyPressed(event->key(), handled); });
    // Keys the form did not use go on to QWidget's default handling.
    if (handled) {
      event->accept();
    } else {
      QWidget::keyPressEvent(event);
    }
  }

 private:
  TForm* form_;
};

namespace {

// CustomizeWindowHint makes Qt use only the listed hints: a title, a system menu and a close
// button, with no minimize or maximize buttons.
constexpr Qt::WindowFlags kFormFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// The Default (Enter) or Cancel (Escape) button of a form that can be pressed now.
TButton* DialogButton(const TForm& form, bool wantDefault) {
  // Only push buttons that map back to a TButton and are visible and enabled count; the first
  // whose Default flag (Enter) or Cancel flag (Escape) is set wins.
  for (QPushButton* b : form.Handle()->findChildren<QPushButton*>()) {
    auto* button = dynamic_cast<TButton*>(TControl::FromHandle(b));
    if (!button || !b->isVisible() || !b->isEnabled()) continue;
    if (wantDefault ? button->Default() : button->Cancel()) return button;
  }
  return nullptr;
}

}  // namespace

// ---- TForm

TForm::TForm(TComponent* owner, std::string name)
    : TWinControl(owner, nullptr, std::move(name), new FormWidget(this)) {
  Handle()->setWindowFlags(kFormFlags);
  SetClientSize(320, 240);
}

TForm::~TForm() {
  if (Application && Application->mainForm_ == this) Application->mainForm_ = nullptr;
}

std::string TForm::Caption() const { return S(Handle()->windowTitle()); }
void TForm::SetCaption(const std::string& caption) { Handle()->setWindowTitle(Q(caption)); }
// A form that is not bsSizeable gets a fixed size, so the user cannot resize it.
void TForm::SetClientSize(int width, int height) {
  if (borderStyle_ == TFormBorderStyle::bsSizeable) {
    Handle()->resize(width, height);
  } else {
    Handle()->setFixedSize(width, height);
  }
}

// Reapplies the current size under the new style; switching to bsSizeable first lifts the limits
// left by setFixedSize and sets a 160×120 minimum.
void TForm::SetBorderStyle(TFormBorderStyle style) {
  borderStyle_ = style;
  const QSize size = Handle()->size();
  if (style == TFormBorderStyle::bsSizeable) {
    Handle()->setMinimumSize(160, 120);
    Handle()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  SetClientSize(size.width(), size.height());
}

// Changing window flags hides a shown window, so it is shown again.
void TForm::SetSystemMenu(bool systemMenu) {
  const bool shown = Handle()->isVisible();
  Handle()->setWindowFlag(Qt::WindowSystemMenuHint, systemMenu);
  Handle()->setWindowFlag(Qt::WindowCloseButtonHint, systemMenu);
  if (shown) Handle()->show();
}

void TForm::SetStayOnTop(bool stayOnTop) {
  stayOnTop_ = stayOnTop;
  const bool shown = Handle()->isVisible();
  Handle()->setWindowFlag(Qt::WindowStaysOnTopHint, stayOnTop);
  if (shown) Handle()->show();  // changing window flags hides a window
}

// For poMainFormCenter, centres the frame over a visible main form other than this one, e.g. a
// main centre at (500,400) puts a 200×100 frame's top-left at (400,350). Otherwise it centres on
// the screen's available area. poDesigned keeps the position.
void TForm::Place() {
  if (position_ == TPosition::poDesigned) return;
  QRect frame = Handle()->frameGeometry();
  const TForm* main = Application ? Application->MainForm() : nullptr;
  if (position_ == TPosition::poMainFormCenter && main && main != this && main->Handle()->isVisible()) {
    frame.moveCenter(main->Handle()->frameGeometry().center());
    Handle()->move(frame.topLeft());
    return;
  }
  // Falls back to the primary screen for a widget not yet on a screen; with no screen at all
  // nothing moves.
  QScreen* screen = Handle()->screen() ? Handle()->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  frame.moveCenter(screen->availableGeometry().center());
  Handle()->move(frame.topLeft());
}

void TForm::Show() {
  // OnShow and placement happen only on the hidden-to-shown change, so calling Show on a visible
  // form only raises it and gives it the focus.
  if (!Handle()->isVisible()) {
    Fire(OnShow, this);
    Place();
  }
  Handle()->show();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) Handle()->raise();
  Handle()->activateWindow();
  // Each Show returns the focus to the form's active control.
  if (activeControl_) activeControl_->SetFocus();
}

void TForm::Hide() {
  // OnHide fires only when the form was actually visible.
  if (!Handle()->isVisible()) return;
  Handle()->hide();
  Fire(OnHide, this);
}

bool TForm::CloseQuery() {
  bool canClose = true;
  // An OnCloseQuery handler may clear canClose to veto closing; with no handler, closing is
  // allowed.
  Fire(OnCloseQuery, this, canClose);
  return canClose;
}

TCloseAction TForm::DoClose() {
  TCloseAction action = TCloseAction::caHide;
  Fire(OnClose, this, action);
  return action;
}

// A modal form does not close here: mrCancel ends its loop, and ShowModal then runs CloseQuery and
// OnClose itself.
void TForm::Close() {
  if (Modal()) {
    SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
  const TCloseAction action = DoClose();
  if (action == TCloseAction::caNone) return;
  // Closing the main form ends the application with any action other than caNone, caFree and
  // caMinimize included.
  if (Application && Application->MainForm() == this) {
    Hide();
    Application->Terminate();
  } else if (action == TCloseAction::caMinimize) {
    Handle()->showMinimized();
  } else {
    Hide();
    if (action == TCloseAction::caFree) {
      // Freed once the handler that closed it has returned.
      QTimer::singleShot(0, Handle(), [this] { delete this; });
    }
  }
}

void TForm::CloseBoxPressed() { Close(); }

// Enter clicks the Default button and Escape the Cancel button; other keys, or no matching button,
// leave handled false.
void TForm::KeyPressed(int key, bool& handled) {
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (!enter && key != Qt::Key_Escape) return;
  if (TButton* button = DialogButton(*this, enter)) {
    handled = true;
    button->Click();
  }
}

void TForm::SetModalResult(TModalResult result) {
  modalResult_ = result;
  // A result other than mrNone ends a running modal loop; outside ShowModal the result is only
  // stored.
  if (loop_ && result != mrNone) loop_->quit();
}

TModalResult TForm::ShowModal() {
  // Throws std::logic_error when the form is already modal or visible.
  if (Modal() || Handle()->isVisible()) throw std::logic_error("Cannot make a visible window modal");
  QEventLoop loop;
  // Reset's destructor runs on every exit, exceptions included, clearing loop_, hiding the form
  // and dropping its modality.
  struct Reset {
    TForm* form;
    ~Reset() {
      form->loop_ = nullptr;
      form->Hide();
      form->Handle()->setWindowModality(Qt::NonModal);
    }
  } reset{this};
  loop_ = &loop;
  modalResult_ = mrNone;
  Handle()->setWindowModality(Qt::ApplicationModal);
  Show();
  // A zero-delay timer tells the observer once the loop is running, and only if the form is still
  // modal by then.
  if (ModalObserver* observer = CurrentModalObserver()) {
    QTimer::singleShot(0, Handle(), [this, observer] {
      if (loop_) Guarded([&] { observer->FormOpened(*this); });
    });
  }
  for (;;) {
    // A quit sent before exec starts has no effect, so a result already set, e.g. during Show,
    // skips the wait instead of being lost.
    if (modalResult_ == mrNone) loop.exec();
    if (modalResult_ == mrNone) {  // the application is quitting
      modalResult_ = mrCancel;
      break;
    }
    // If CloseQuery vetoes or OnClose sets caNone, the result is cleared and the loop waits again;
    // e.g. pressing OK while OnCloseQuery refuses keeps the form open.
    TCloseAction action = TCloseAction::caNone;
    if (CloseQuery()) {
      action = TCloseAction::caHide;
      Fire(OnClose, this, action);
    }
    if (action != TCloseAction::caNone) break;
    modalResult_ = mrNone;
  }
  return modalResult_;
}

void TForm::DoCreate() {
  Guarded([&] { Fire(OnCreate, this); });
}

// ---- TApplication

TApplication::TApplication() : TComponent(nullptr, "Application") {
  // A QApplication must exist before the TApplication.
  if (!qApp) throw std::logic_error("TApplication needs a QApplication");
  // The program ends when its main form closes, not when its last window does.
  QApplication::setQuitOnLastWindowClosed(false);
  Application = this;
}

TApplication::~TApplication() {
  DestroyComponents();
  if (Application == this) Application = nullptr;
}

std::string TApplication::Title() const {
  // Falls back to the Qt application name when no title is set.
  return title_.empty() ? S(QCoreApplication::applicationName()) : title_;
}

int TApplication::Run() {
  // Shows the main form, then blocks in QApplication::exec until Terminate quits it; running_
  // tells Terminate whether there is a loop to quit.
  terminated_ = false;
  if (mainForm_) mainForm_->Show();
  running_ = true;
  const int rc = QApplication::exec();
  running_ = false;
  return rc;
}

void TApplication::Terminate() {
  terminated_ = true;
  // Outside Run there is no loop to end; quitting then would make every later
  // nested loop return at once.
  if (running_) QCoreApplication::quit();
}

void TApplication::ProcessMessages() { vcl::ProcessMessages(); }

void ShowExceptionBox(const std::string& message) {
  const std::string caption = Application ? Application->Title() : S(QCoreApplication::applicationName());
  MessageBox(message, caption, MB_OK | MB_ICONERROR);
}

void ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool SaveScreenshot(const TControl& control, const std::filesystem::path& pngFile) {
  // Renders the control's widget to a pixmap and writes it as PNG; returns false when the save
  // fails.
  return control.Handle()->grab().save(QString::fromStdString(pngFile.string()), "PNG");
}

bool SaveScreenshotAndReport(const TControl& control, const std::filesystem::path& pngFile,
                             std::string_view program) {
  if (!SaveScreenshot(control, pngFile)) {
    std::fprintf(stderr, "%.*s: cannot write %s\n", static_cast<int>(program.size()), program.data(),
                 pngFile.c_str());
    return false;
  }
  // On success the path goes to stdout; on failure the message names the program on stderr.
  std::printf("%s\n", pngFile.c_str());
  return true;
}

void Synchronize(const std::function<void()>& f) {
  // On the GUI thread f runs at once, since a blocking queued call to one's own thread would wait
  // forever. From another thread the caller blocks while f runs on the GUI thread, and any
  // exception f throws is rethrown in the caller.
  if (QThread::currentThread() == qApp->thread()) {
    f();
    return;
  }
  std::exception_ptr error;
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        try {
          f();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
}

namespace {
// Work waiting for the GUI thread in submission order; queuedMutex guards every access.
std::mutex queuedMutex;
std::deque<std::function<void()>> queued;
}  // namespace

void Queue(std::function<void()> f) {
  {
    std::lock_guard lock(queuedMutex);
    queued.push_back(std::move(f));
  }
  // Qt's event queue carries only the wake-up, one per piece of work: its locks are
  // futexes inside Qt that the thread sanitizer cannot see, so the work itself passes
  // through a lock that it can.
  QMetaObject::invokeMethod(
      qApp,
      [] {
        // Queue posts one wake-up for each push, so each wake-up takes exactly one item from the
        // front, and the deque is not empty here.
        std::function<void()> next;
        {
          std::lock_guard lock(queuedMutex);
          next = std::move(queued.front());
          queued.pop_front();
        }
        // Work reached after teardown began is dropped unrun.
        if (!detail::tearingDown) Guarded(next);
      },
      Qt::QueuedConnection);
}

}  // namespace vcl
