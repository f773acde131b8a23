#pragma once
// List boxes whose items carry a check box.
#include <memory>
#include <string>

#include "vcl/Controls.h"

class QListWidget;

namespace vcl {

// New items start unchecked. The user toggles an item's box with the mouse or Space;
// that fires OnClickCheck. Checks set from code fire nothing.
class TCheckListBox : public TWinControl {
 public:
  TCheckListBox(TWinControl* parent, std::string name);
  ~TCheckListBox() override;
  QListWidget* Widget() const;

  TStrings& Items() { return *items_; }
  bool Checked(int index) const;  // false out of range
  void SetChecked(int index, bool checked);  // ignored out of range
  int ItemIndex() const;
  void SetItemIndex(int index);
  void SetItemHeight(int height);

  TNotifyEvent OnClickCheck;

 private:
  std::unique_ptr<TStrings> items_;
  int quiet_ = 0;
};

}  // namespace vcl
