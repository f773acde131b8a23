/*
 * A check list box built on a QListWidget. Its Items are a TStrings view over the widget's rows,
 * and each added row is a user-checkable item that starts unchecked. OnClickCheck fires when the
 * widget reports an item change. Every change made through these methods raises the shared quiet_
 * counter with Quiet, so those changes do not fire the event.
 */
#include "vcl/CheckLst.h"

#include <QListWidget>

#include "Internal.h"

namespace vcl {

using detail::OnSignal;
using detail::Q;
using detail::Quiet;
using detail::S;

namespace {

class CheckListItems : public TStrings {
 public:
  CheckListItems(QListWidget* list, int& quiet) : list_(list), quiet_(quiet) {}
  int Count() const override { return list_->count(); }
  std::string Get(int index) const override {
    const QListWidgetItem* item = list_->item(index);
    // An index without an item, such as -1 or Count(), throws std::out_of_range.
    if (!item) throw std::out_of_range("list index " + std::to_string(index) + " out of bounds");
    return S(item->text());
  }
  void Insert(int index, const std::string& s) override {
    // Any itemChanged raised while the row is added is muted, so adding items never fires
    // OnClickCheck.
    Quiet quiet(quiet_);
    auto* item = new QListWidgetItem(Q(s));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    list_->insertItem(index, item);
  }
  void Delete(int index) override {
    Quiet quiet(quiet_);
    // takeItem hands the item over, no longer owned by the list, so it is deleted here. An
    // out-of-range index yields null, and deleting null does nothing.
    delete list_->takeItem(index);
  }
  void Clear() override {
    Quiet quiet(quiet_);
    list_->clear();
  }

 private:
  QListWidget* list_;
  int& quiet_;
};

}  // namespace

TCheckListBox::TCheckListBox(TWinControl* parent, std::string name)
    : TWinControl(parent, std::move(name), new QListWidget) {
  // The item list holds quiet_ by reference, so it shares the box's counter.
  items_ = std::make_unique<CheckListItems>(Widget(), quiet_);
  Widget()->setUniformItemSizes(true);
  // itemChanged comes for any change of an item, including the user toggling a check. A nonzero
  // quiet_ means the change came from code.
  OnSignal(Widget(), &QListWidget::itemChanged, [this](QListWidgetItem*) {
    if (!quiet_) Fire(OnClickCheck, this);
  });
}

TCheckListBox::~TCheckListBox() = default;

QListWidget* TCheckListBox::Widget() const { return static_cast<QListWidget*>(Handle()); }

bool TCheckListBox::Checked(int index) const {
  const QListWidgetItem* item = Widget()->item(index);
  // An index without an item reads as unchecked.
  return item && item->checkState() == Qt::Checked;
}

void TCheckListBox::SetChecked(int index, bool checked) {
  // An out-of-range index is ignored. A check set from code does not fire OnClickCheck.
  if (QListWidgetItem* item = Widget()->item(index)) {
    Quiet quiet(quiet_);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }
}

int TCheckListBox::ItemIndex() const { return Widget()->currentRow(); }
void TCheckListBox::SetItemIndex(int index) { Widget()->setCurrentRow(index); }

void TCheckListBox::SetItemHeight(int height) {
  // Replaces the widget's whole style sheet. For example, 20 gives "QListWidget::item { height:
  // 20px; }".
  Widget()->setStyleSheet(QStringLiteral("QListWidget::item { height: %1px; }").arg(height));
}

}  // namespace vcl
