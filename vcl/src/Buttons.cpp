/*
 * Gives TBitBtn a set of stock kinds. Each kind sets the caption, a standard style icon and a
 * modal result, and OK and Cancel also become the default and cancel buttons. A Close button
 * closes the form it sits on instead of taking the plain button path. Setting a glyph turns the
 * button into bkCustom.
 */
#include "vcl/Buttons.h"

#include <QApplication>
#include <QIcon>
#include <QPushButton>
#include <QStyle>

#include "Internal.h"
#include "vcl/Forms.h"

namespace vcl {

TBitBtn::TBitBtn(TWinControl* parent, std::string name) : TButton(parent, std::move(name)) {}

// A kind with no row in kLooks, such as bkCustom, only updates kind_ and leaves the caption, icon
// and result as they were.
void TBitBtn::SetKind(TBitBtnKind kind) {
  struct Look {
    TBitBtnKind kind;
    const char* caption;
    QStyle::StandardPixmap icon;
    TModalResult result;
  };
  // "&" marks the mnemonic letter in a Qt caption. Close and Help carry mrNone.
  static constexpr Look kLooks[] = {
      {TBitBtnKind::bkOK, "OK", QStyle::SP_DialogOkButton, mrOk},
      {TBitBtnKind::bkCancel, "Cancel", QStyle::SP_DialogCancelButton, mrCancel},
      {TBitBtnKind::bkYes, "&Yes", QStyle::SP_DialogYesButton, mrYes},
      {TBitBtnKind::bkNo, "&No", QStyle::SP_DialogNoButton, mrNo},
      {TBitBtnKind::bkClose, "&Close", QStyle::SP_DialogCloseButton, mrNone},
      {TBitBtnKind::bkHelp, "&Help", QStyle::SP_DialogHelpButton, mrNone},
      {TBitBtnKind::bkAbort, "Abort", QStyle::SP_DialogAbortButton, mrAbort},
      {TBitBtnKind::bkRetry, "&Retry", QStyle::SP_DialogRetryButton, mrRetry},
      {TBitBtnKind::bkIgnore, "&Ignore", QStyle::SP_DialogIgnoreButton, mrIgnore},
  };
  kind_ = kind;
  for (const Look& look : kLooks) {
    if (look.kind != kind) continue;
    SetCaption(look.caption);
    Widget()->setIcon(Widget()->style()->standardIcon(look.icon));
    SetModalResult(look.result);
    if (kind == TBitBtnKind::bkOK) SetDefault(true);
    if (kind == TBitBtnKind::bkCancel) SetCancel(true);
  }
}

void TBitBtn::Click() {
  TForm* form = ParentForm();
  // Without a parent form, a Close button falls back to the ordinary click.
  if (kind_ == TBitBtnKind::bkClose && form) {
    form->Close();
  } else {
    TButton::Click();
  }
}

void TBitBtn::SetGlyph(const std::string& imageFile) {
  // Switching to bkCustom means a later Click goes through TButton::Click, even for a former Close
  // button; the caption and modal result stay.
  kind_ = TBitBtnKind::bkCustom;
  Widget()->setIcon(QIcon(detail::Q(imageFile)));
}

void TBitBtn::SetGlyph(const QPixmap& glyph) {
  kind_ = TBitBtnKind::bkCustom;
  Widget()->setIcon(QIcon(glyph));
}

}  // namespace vcl
