#pragma once
// Page controls with their tab sheets, track bars, tree views and progress bars.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Controls.h"

class QProgressBar;
class QSlider;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace vcl {

class TTabSheet;

class TPageControl : public TWinControl {
 public:
  TPageControl(TWinControl* parent, std::string name);
  QTabWidget* Widget() const;

  int PageCount() const;
  TTabSheet* Pages(int index) const;
  TTabSheet* ActivePage() const;
  void SetActivePage(TTabSheet* page);  // from code: OnChange does not fire
  int ActivePageIndex() const;
  void SetActivePageIndex(int index);

  // The user switched pages.
  TNotifyEvent OnChange;

 private:
  friend class TTabSheet;
  int quiet_ = 0;
};

// A page of a page control; pages keep the order in which they were made.
class TTabSheet : public TWinControl {
 public:
  TTabSheet(TPageControl* pageControl, std::string name);
  QWidget* Widget() const { return Handle(); }

  TPageControl* PageControl() const { return pageControl_; }
  int PageIndex() const;
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // A hidden tab keeps its page and controls; only its tab goes.
  bool TabVisible() const;
  void SetTabVisible(bool visible);

 private:
  TPageControl* pageControl_;
};

// A changed Position fires OnChange, from code as from the user.
class TTrackBar : public TWinControl {
 public:
  TTrackBar(TWinControl* parent, std::string name);
  QSlider* Widget() const;

  int Min() const;
  int Max() const;
  void SetRange(int min, int max);  // a Position outside is pulled in (and fires)
  int Position() const;
  void SetPosition(int position);  // clamped to the range
  void SetPageSize(int pageSize);
  void SetFrequency(int frequency);  // tick spacing

  TNotifyEvent OnChange;

 private:
  template <class F>
  void FromCode(F&& change);
  int quiet_ = 0;
};

class TImageList;
class TTreeView;

// A node of a tree view; the view owns it.
class TTreeNode {
 public:
  std::string Text() const;
  void SetText(const std::string& text);
  // Index of the state picture in the view's StateImages; -1 shows none.
  int StateIndex() const { return stateIndex_; }
  void SetStateIndex(int index);
  bool Expanded() const;
  void SetExpanded(bool expanded);
  int Level() const;
  TTreeNode* Parent() const;
  int Count() const;  // children
  TTreeNode* Item(int index) const;  // a child; null out of range
  QTreeWidgetItem* Handle() const { return item_; }

 private:
  friend class TTreeNodes;
  TTreeNode(TTreeView* view, QTreeWidgetItem* item) : view_(view), item_(item) {}
  TTreeView* view_;
  QTreeWidgetItem* item_;
  int stateIndex_ = -1;
};

// All nodes of a tree view, Item(i) counting in display order through every level.
class TTreeNodes {
 public:
  explicit TTreeNodes(TTreeView* view) : view_(view) {}
  ~TTreeNodes();
  int Count() const;
  TTreeNode* Item(int index) const;
  // Adds a top-level node when `parent` is null.
  TTreeNode* AddChild(TTreeNode* parent, const std::string& text);
  void Clear();
  // The node that wraps a Qt item of this view, or null.
  TTreeNode* FromHandle(const QTreeWidgetItem* item) const;

 private:
  TTreeView* view_;
  std::vector<std::unique_ptr<TTreeNode>> nodes_;
};

using TKeyEvent = std::function<void(TObject* Sender, int& Key, Qt::KeyboardModifiers Shift)>;

// Nodes are read-only unless ReadOnly is switched off. A state picture is shown in
// front of a node's text.
class TTreeView : public TWinControl {
 public:
  TTreeView(TWinControl* parent, std::string name);
  ~TTreeView() override;
  QTreeWidget* Widget() const;

  TTreeNodes& Items() { return nodes_; }
  TTreeNode* Selected() const;
  void FullExpand();
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  int Indent() const;
  void SetIndent(int indent);
  TImageList* StateImages() const { return stateImages_; }
  void SetStateImages(TImageList* images);

  TNotifyEvent OnClick;
  // Setting Key to 0 keeps the key from the view.
  TKeyEvent OnKeyDown;

 private:
  friend class TTreeNode;
  friend class TreeWidget;
  void ShowStateImage(TTreeNode& node);
  TTreeNodes nodes_;
  TImageList* stateImages_ = nullptr;
  bool readOnly_ = true;
};

// A bar that fills from Min to Max; Position is clamped to the range.
class TProgressBar : public TWinControl {
 public:
  TProgressBar(TWinControl* parent, std::string name);
  QProgressBar* Widget() const;

  int Min() const;
  int Max() const;
  void SetRange(int min, int max);
  int Position() const;
  void SetPosition(int position);
};

}  // namespace vcl
