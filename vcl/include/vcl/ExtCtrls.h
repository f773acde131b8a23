#pragma once
// Panels, radio groups and timers.
#include <memory>
#include <string>
#include <vector>

#include "vcl/StdCtrls.h"

class QAbstractButton;
class QButtonGroup;
class QFrame;
class QGridLayout;
class QLabel;
class QTimer;

namespace vcl {

enum class TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TWinControl {
 public:
  TPanel(TWinControl* parent, std::string name);
  QFrame* Widget() const;

  std::string Caption() const;
  void SetCaption(const std::string& caption);  // centred, under the children
  void SetBevelOuter(TBevelCut bevel);

 private:
  QLabel* caption_;
};

// A group box of radio buttons, laid out in Columns filled top to bottom. ItemIndex -1
// selects nothing. A changed ItemIndex fires OnClick, from code as from the user; a
// click on the selected item fires nothing.
class TRadioGroup : public TGroupBox {
 public:
  TRadioGroup(TWinControl* parent, std::string name);
  ~TRadioGroup() override;

  TStrings& Items() { return *items_; }
  int ItemIndex() const { return index_; }
  void SetItemIndex(int index);
  int Columns() const { return columns_; }
  void SetColumns(int columns);
  // The radio button of an item, for tests and tools.
  QAbstractButton* ItemButton(int index) const;

  TNotifyEvent OnClick;

 private:
  class ItemList;
  void Rebuild();
  void Check(int index);
  void ButtonClicked(int index);

  std::unique_ptr<TStrings> items_;
  std::vector<std::string> texts_;
  QButtonGroup* group_;
  QGridLayout* layout_;
  int index_ = -1;
  int columns_ = 1;
};

// A bar between two aligned controls; dragging it resizes the control aligned on the
// same edge just before it (left of an alLeft splitter, above an alTop one), never
// below MinSize. It is aligned alLeft unless told otherwise.
class TSplitter : public TControl {
 public:
  TSplitter(TWinControl* parent, std::string name);
  QFrame* Widget() const;

  int MinSize() const { return minSize_; }
  void SetMinSize(int minSize) { minSize_ = minSize; }
  // The control the splitter resizes, or null.
  TControl* Target() const;

 private:
  class Handle_;
  void Drag(int delta);
  int minSize_ = 30;
};

// Fires OnTimer every Interval milliseconds while Enabled (the default) and a handler
// is set. Switching it off and on again starts a new interval.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner, std::string name = {});
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  int Interval() const { return interval_; }
  void SetInterval(int milliseconds);

  TNotifyEvent OnTimer;

 private:
  void Update();
  std::unique_ptr<QTimer> timer_;
  bool enabled_ = true;
  int interval_ = 1000;
};

}  // namespace vcl
