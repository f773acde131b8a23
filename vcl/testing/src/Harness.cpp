/*
 * Drives the widget layer's controls with real Qt input for tests. Each helper finds the Qt widget
 * behind a control, such as a list or tree item rectangle, a tab rectangle, a cell editor or the
 * file dialog's name field. It then activates that widget's window so focus events really fire,
 * and sends QTest key or mouse events at a computed point. ModalAnswers becomes the layer's modal
 * observer and is called for each message box or modal form. It records a ModalRecord, takes the
 * next queued answer and presses a button or runs the queued action, or dismisses the window with
 * a nonfatal gtest failure when no answer fits. Message boxes and forms share one
 * first-in-first-out queue, so answers must be queued in the order the windows will open.
 */
#include "vcl/testing/Harness.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QToolButton>
#include <QPushButton>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

namespace vcl::testing {
namespace {

// The size is passed explicitly because a string_view need not end in a null character.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

void Activate(QWidget* window) {
  // An already active window is left alone, so focus events are not sent a second time.
  if (QApplication::activeWindow() == window) return;
  // Offscreen activation is asynchronous; setting it directly sends the focus events now.
  QT_WARNING_PUSH
  QT_WARNING_DISABLE_DEPRECATED
  QApplication::setActiveWindow(window);
  QT_WARNING_POP
}

// Where a click presses a button: the box of a check box or radio button, the middle
// of anything else.
QPoint ClickPoint(const QWidget* widget) {
  // A check box or radio button is clicked 8 pixels from its left edge, or at half its width when
  // it is narrower than 16. For example, a 100x20 check box is clicked at (8, 10), and a push
  // button at its centre.
  if (qobject_cast<const QAbstractButton*>(widget) && !widget->inherits("QPushButton"))
    return {std::min(8, widget->width() / 2), widget->height() / 2};
  return widget->rect().center();
}

// One key click per character, any script; "\n" presses Return.
void TypeInto(QWidget* widget, std::string_view text) {
  const QString q = Q(text);
  for (int i = 0; i < q.size(); ++i) {
    // Return is sent as a key with no text, so line edits and default buttons treat it as a real
    // Enter.
    if (q[i] == u'\n') {
      QTest::keyClick(widget, Qt::Key_Return);
      continue;
    }
    QString ch(q[i]);
    // A character outside the Basic Multilingual Plane is two UTF-16 units, so a high surrogate
    // takes the next unit into the same event. A lone high surrogate at the end goes out by
    // itself.
    if (q[i].isHighSurrogate() && i + 1 < q.size()) ch += q[++i];
    const char latin = ch.size() == 1 ? q[i].toLatin1() : 0;
    // Only characters that toLatin1 maps above zero get a key code. Others, such as Cyrillic
    // letters or surrogate pairs, go out as Key_unknown carrying just the text, which text widgets
    // still insert.
    const Qt::Key key = latin > 0 ? QTest::asciiToKey(latin) : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, widget, key, ch, Qt::NoModifier);
  }
}

}  // namespace

TControl* FindControl(const TControl& root, std::string_view name) {
  const QString qname = Q(name);
  // The root itself is checked first. const_cast is needed because the result is a mutable pointer
  // while root is const.
  if (root.Handle()->objectName() == qname) return const_cast<TControl*>(&root);
  // findChildren searches all descendants by object name. The first widget that FromHandle maps to
  // a control wins, so Qt widgets of the same name with no control behind them are skipped.
  for (QWidget* w : root.Handle()->findChildren<QWidget*>(qname))
    if (TControl* control = TControl::FromHandle(w)) return control;
  return nullptr;
}

void ShowForm(TForm& form) {
  form.Show();
  Activate(form.Handle()->window());
  // Pending show and layout events are processed before the test goes on to click or type.
  ProcessMessages();
}

void Focus(TWinControl& control) {
  // Activation comes first, so that setFocus sends FocusOut and FocusIn now, not when the window
  // is activated later.
  Activate(control.Handle()->window());
  control.Handle()->setFocus(Qt::OtherFocusReason);
}

void Tab(bool backwards) {
  QWidget* focus = QApplication::focusWidget();
  // Tab needs a focused widget, which comes from an earlier ShowForm, Focus or key helper.
  if (!focus) throw std::runtime_error("Tab: no widget has the focus");
  QTest::keyClick(focus, backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
}

void Type(TWinControl& control, std::string_view text) {
  // Every key helper focuses the control first, so OnExit and OnEnter fire before any key arrives.
  Focus(control);
  TypeInto(control.Handle(), text);
}

void Key(TWinControl& control, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  Focus(control);
  QTest::keyClick(control.Handle(), key, modifiers);
}

void SelectAll(TWinControl& control) {
  Focus(control);
  QTest::keySequence(control.Handle(), QKeySequence::SelectAll);
}

void Paste(TWinControl& control, std::string_view text) {
  // The clipboard is filled before focusing, so the paste key sequence finds the text already
  // there.
  QGuiApplication::clipboard()->setText(Q(text));
  Focus(control);
  QTest::keySequence(control.Handle(), QKeySequence::Paste);
}

void Click(TControl& control) {
  Activate(control.Handle()->window());
  // The window is only activated here; any focus change comes from the widget's own reaction to
  // the press.
  QTest::mouseClick(control.Handle(), Qt::LeftButton, Qt::NoModifier, ClickPoint(control.Handle()));
}

void ClickItem(TRadioGroup& group, int index) {
  QAbstractButton* button = group.ItemButton(index);
  // An index with no button throws before any event is sent.
  if (!button) throw std::runtime_error(group.Name() + " has no item " + std::to_string(index));
  Activate(button->window());
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, ClickPoint(button));
}

void ToggleCheck(TCheckListBox& list, int index) {
  QListWidgetItem* item = list.Widget()->item(index);
  if (!item) throw std::runtime_error(list.Name() + " has no item " + std::to_string(index));
  QWidget* viewport = list.Widget()->viewport();
  Activate(viewport->window());
  const QRect rect = list.Widget()->visualItemRect(item);
  // The click lands 4 pixels inside the item's right edge, in viewport coordinates, and selects
  // the row. The Space key then toggles the current item's check state.
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(rect.right() - 4, rect.center().y()));
  QTest::keyClick(list.Widget(), Qt::Key_Space);
}

void ClickNode(TTreeView& tree, TTreeNode& node) {
  QWidget* viewport = tree.Widget()->viewport();
  Activate(viewport->window());
  const QRect rect = tree.Widget()->visualItemRect(node.Handle());
  // visualItemRect is in viewport coordinates, so the click goes to the viewport at the middle of
  // the node's rectangle.
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(rect.left() + rect.width() / 2, rect.center().y()));
}

void ClickTab(TPageControl& pages, int index) {
  QTabBar* bar = pages.Widget()->tabBar();
  Activate(bar->window());
  // tabRect is in tab bar coordinates, so the click goes to the bar rather than to the page
  // control.
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
}

void ClickSpin(TSpinEdit& spin, bool up) {
  QWidget* box = spin.SpinWidget();
  Activate(box->window());
  // The arrows sit on the right edge, up above down.
  const QPoint point(box->width() - 6, up ? box->height() / 4 : box->height() * 3 / 4);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, point);
}

void Choose(TComboBox& box, int index) {
  // The index is checked against the items before any key is sent.
  if (index < 0 || index >= box.Items().Count())
    throw std::runtime_error(box.Name() + " has no item " + std::to_string(index));
  Key(box, Qt::Key_F4);
  QAbstractItemView* list = box.Widget()->view();
  // If the popup did not open after F4, the helper throws instead of sending navigation keys to a
  // closed box.
  if (!list->isVisible()) throw std::runtime_error(box.Name() + ": the list did not open");
  // Home goes to the first item, so the Down presses count from zero whatever item is current.
  // Index 2 sends Home, Down, Down, Return.
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
}

// ---- Grids and menus

void ClickCell(TStringGrid& grid, int col, int row, Qt::MouseButton button) {
  QTableWidget* table = grid.Widget();
  // Grid coordinates include fixed rows and columns, but the table holds only the others. With one
  // fixed column and one fixed row, cell (3, 2) is table item row 1, column 2. Fixed cells are not
  // scrolled to.
  if (col >= grid.FixedCols() && row >= grid.FixedRows())
    table->scrollToItem(table->item(row - grid.FixedRows(), col - grid.FixedCols()));
  const QRect rect = grid.CellRect(col, row);
  if (rect.isEmpty()) throw std::runtime_error(grid.Name() + ": no cell " + std::to_string(col) + "," + std::to_string(row));
  Activate(table->window());
  const QPoint point = rect.center();
  // childAt returns the deepest child under the point, such as an open cell editor or the
  // viewport. The click goes there, in that child's own coordinates.
  QWidget* target = table->childAt(point);
  if (!target) target = table;
  QTest::mouseClick(target, button, Qt::NoModifier, target->mapFrom(table, point));
}

namespace {
QLineEdit* OpenCellEdit(const TStringGrid& grid) {
  // Hidden editors named "CellEdit" may remain under the table, so only a visible one counts as
  // open.
  for (QLineEdit* edit : grid.Widget()->findChildren<QLineEdit*>(QStringLiteral("CellEdit")))
    if (edit->isVisible()) return edit;
  return nullptr;
}
}  // namespace

bool CellEditorOpen(const TStringGrid& grid) { return OpenCellEdit(grid) != nullptr; }

void TypeInCell(TStringGrid& grid, std::string_view text) {
  QLineEdit* edit = OpenCellEdit(grid);
  if (!edit) throw std::runtime_error(grid.Name() + ": no cell editor is open");
  Activate(edit->window());
  // The editor is not a control, so it is focused directly and not through Focus.
  edit->setFocus(Qt::OtherFocusReason);
  TypeInto(edit, text);
}

void ClickEllipsis(TStringGrid& grid) {
  QLineEdit* edit = OpenCellEdit(grid);
  // The button is a child named "Ellipsis" under the editor's parent. Both "no editor" and "editor
  // without a button" throw the same error.
  auto* button = edit ? edit->parentWidget()->findChild<QToolButton*>(QStringLiteral("Ellipsis")) : nullptr;
  if (!button) throw std::runtime_error(grid.Name() + ": no cell editor with a button is open");
  Activate(button->window());
  QTest::mouseClick(button, Qt::LeftButton);
}

bool MenuShown(const TPopupMenu& menu) { return menu.Menu()->isVisible(); }

void ClickMenuItem(TMenuItem& item) {
  // The item's action must belong to a QMenu that is visible, so an item of a submenu can be
  // clicked only while that submenu is open.
  auto* menu = qobject_cast<QMenu*>(item.Action()->parent());
  if (!menu || !menu->isVisible()) throw std::runtime_error(item.Name() + ": its menu is not open");
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item.Action()).center());
}

namespace {
QFileDialog& FolderView(const TForm& browserForm) {
  // Both callers rely on this throw when the form has no embedded QFileDialog named "FolderView".
  auto* view = browserForm.Handle()->findChild<QFileDialog*>(QStringLiteral("FolderView"));
  if (!view) throw std::runtime_error(browserForm.Name() + " is not a folder browser");
  return *view;
}
}  // namespace

std::string BrowserFolder(const TForm& browserForm) {
  return FolderView(browserForm).directory().absolutePath().toStdString();
}

void ChooseFolder(TForm& browserForm, const std::string& folder) {
  QFileDialog& view = FolderView(browserForm);
  auto* name = view.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  auto* buttons = view.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  // These are the object names of the name field and button box inside the file dialog.
  if (!name || !buttons) throw std::runtime_error("the folder view has no name field or buttons");
  Activate(view.window());
  name->setFocus(Qt::OtherFocusReason);
  // The old text is cleared so the typed path replaces it.
  name->clear();
  TypeInto(name, folder);
  QAbstractButton* accept = buttons->button(QDialogButtonBox::Open);
  if (!accept) throw std::runtime_error("the folder view has no accept button");
  // Pressing accept does not by itself close the browser; the view may refuse a path and stay
  // open.
  QTest::mouseClick(accept, Qt::LeftButton);
}

// ---- ModalAnswers

ModalAnswers::ModalAnswers() : previous_(SetModalObserver(this)) {}

ModalAnswers::~ModalAnswers() {
  // The previous observer is restored before the check, so nested ModalAnswers, such as the test's
  // own inside the strict one from main, must end in reverse order. ADD_FAILURE is nonfatal, so
  // destruction completes.
  SetModalObserver(previous_);
  if (!queue_.empty()) ADD_FAILURE() << queue_.size() << " modal answer(s) never used";
}

// Withdraw drops the unused answers without a failure and returns how many there were.
std::size_t ModalAnswers::Withdraw() {
  const std::size_t pending = queue_.size();
  queue_.clear();
  return pending;
}

// Message box answers carry no action, and their result field is not used.
void ModalAnswers::PressButton(int id) { queue_.push_back({true, id, {}, mrNone}); }

void ModalAnswers::AnswerForm(std::function<void(TForm&)> act, TModalResult result) {
  queue_.push_back({false, 0, std::move(act), result});
}

void ModalAnswers::AnswerInput(const std::string& value) {
  // value is captured by copy because the action runs later, when the input form opens.
  AnswerForm([value](TForm& form) {
    TEdit& edit = Find<TEdit>(form, "Value");
    // The old text is selected and deleted so only the new value remains.
    SelectAll(edit);
    Key(edit, Qt::Key_Delete);
    Type(edit, value);
    Click(Find<TButton>(form, "OK"));
  });
}

void ModalAnswers::ChooseFolder(const std::string& folder) {
  // The qualification is needed because this member hides the free ChooseFolder.
  AnswerForm([folder](TForm& form) { testing::ChooseFolder(form, folder); });
}

void ModalAnswers::MessageBoxOpened(QMessageBox& box) {
  const MessageBoxInfo info = Describe(box);
  ModalRecord record{true, {}, info.caption, info.text, info.icon, info.buttons, info.defaultButton, info.topmost, 0};
  QAbstractButton* button = nullptr;
  // On a mismatch, a queued form answer is not consumed and stays at the front.
  if (queue_.empty() || !queue_.front().messageBox) {
    ADD_FAILURE() << "unexpected message box \"" << info.caption << "\": " << info.text;
    // The fallback is the escape button, or else the first button. value(0) gives null when the
    // box has no buttons.
    button = box.escapeButton() ? box.escapeButton() : box.buttons().value(0);
  } else {
    const int id = queue_.front().button;
    queue_.pop_front();
    button = ButtonOf(box, id);
    if (!button) {
      ADD_FAILURE() << "message box \"" << info.caption << "\" has no button " << id;
      button = box.escapeButton() ? box.escapeButton() : box.buttons().value(0);
    }
  }
  // The answer is found by mapping each listed id back to its button, so a fallback press is
  // recorded with its id too.
  for (int id : info.buttons)
    if (ButtonOf(box, id) == button) record.answer = id;
  // The record is stored before the click, so Seen is complete even if the click leads to further
  // windows.
  seen_.push_back(record);
  QTest::mouseClick(button, Qt::LeftButton);
}

void ModalAnswers::FormOpened(TForm& form) {
  ModalRecord record;
  record.messageBox = false;
  record.name = form.Name();
  record.caption = form.Caption();
  record.topmost = form.StayOnTop();
  // The record is kept by index, not by reference, because the action may open nested windows that
  // push more records and reallocate seen_.
  const std::size_t index = seen_.size();
  seen_.push_back(record);
  if (queue_.empty() || queue_.front().messageBox) {
    ADD_FAILURE() << "unexpected modal form " << form.Name() << " \"" << form.Caption() << "\"";
    form.SetModalResult(mrCancel);
  } else {
    Answer answer = std::move(queue_.front());
    queue_.pop_front();
    // Activation comes first, so that input from the action reaches this form.
    Activate(form.Handle());
    if (answer.act) answer.act(form);
    // The queued result is applied only while the form is still modal and no button has set a
    // result. For example, an action that clicked OK keeps mrOk.
    if (form.Modal() && form.ModalResult() == mrNone) form.SetModalResult(answer.result);
  }
  seen_[index].answer = form.ModalResult();
}

}  // namespace vcl::testing
