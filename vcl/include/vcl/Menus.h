#pragma once
// Pop-up menus and their items.
#include <string>

#include "vcl/Classes.h"

class QAction;
class QMenu;

namespace vcl {

class TPopupMenu;

class TMenuItem : public TComponent {
 public:
  // Appends the item to the menu, which owns it.
  TMenuItem(TPopupMenu* menu, std::string name);
  ~TMenuItem() override;
  QAction* Action() const { return action_; }

  std::string Caption() const;
  void SetCaption(const std::string& caption);

  TNotifyEvent OnClick;

 private:
  QAction* action_;
};

// Popup opens the menu at a screen position and returns at once; a chosen item's
// OnClick runs from the event loop. AutoPopup is whether a right click on a control
// that uses the menu opens it by itself; programs that open it from their own handler
// clear it.
class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* owner, std::string name = {});
  ~TPopupMenu() override;
  QMenu* Menu() const { return menu_; }

  bool AutoPopup() const { return autoPopup_; }
  void SetAutoPopup(bool autoPopup) { autoPopup_ = autoPopup; }
  void Popup(int X, int Y);

 private:
  QMenu* menu_;
  bool autoPopup_ = true;
};

}  // namespace vcl
