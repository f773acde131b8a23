/*
 * Wraps a Qt menu as a popup-menu component. Each item is an action added to that menu, and
 * triggering the action fires the item's OnClick. The menu is created without a parent, and the
 * menu component deletes it itself.
 */
#include "vcl/Menus.h"

#include <QAction>
#include <QMenu>

#include "Internal.h"

namespace vcl {

using detail::Q;
using detail::S;

TMenuItem::TMenuItem(TPopupMenu* menu, std::string name)
    : TComponent(menu, std::move(name)), action_(new QAction(menu->Menu())) {
  action_->setObjectName(Q(Name()));
  menu->Menu()->addAction(action_);
  detail::OnSignal(action_, &QAction::triggered, [this](bool) { Fire(OnClick, this); });
}

TMenuItem::~TMenuItem() { delete action_; }

std::string TMenuItem::Caption() const { return S(action_->text()); }
void TMenuItem::SetCaption(const std::string& caption) { action_->setText(Q(caption)); }

TPopupMenu::TPopupMenu(TComponent* owner, std::string name) : TComponent(owner, std::move(name)), menu_(new QMenu) {
  menu_->setObjectName(Q(Name()));
}

TPopupMenu::~TPopupMenu() {
  // Owned items are destroyed before the QMenu is deleted, so each item deletes its own action
  // while the menu still exists. The tearingDown counter stays raised for that whole teardown.
  ++detail::tearingDown;
  DestroyComponents();
  delete menu_;
  --detail::tearingDown;
}

void TPopupMenu::Popup(int X, int Y) { menu_->popup(QPoint(X, Y)); }

}  // namespace vcl
