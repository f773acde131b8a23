/*
 * Fields implements SettingsForm for TForm1 and holds only a reference to the form, so it must not
 * outlive it. edition(), loaded() and enableSave() forward to the form. Every per-control override
 * first looks the control up through control() and one typed helper.
 */
#pragma once
// The main window's controls behind the interface of the shared field rules.
#include "SetupUnit/SetupUnit.h"

namespace velcor {

class TForm1::Fields : public SettingsForm {
 public:
  explicit Fields(TForm1& form) : form_(form) {}

  const Edition& edition() const override { return form_.edition(); }
  LoadedValues& loaded() override { return form_.Loaded; }
  // This only turns Save on. Turning it off after a load or save is left to the form itself.
  void enableSave() override { form_.SaveBtn->SetEnabled(true); }

  std::string text(Control c) const override;
  void setText(Control c, const std::string& text) override;
  // The selection position exists only for edits; other kinds throw.
  int selStart(Control c) const override { return edit(c)->SelStart(); }
  void setSelStart(Control c, int position) override { edit(c)->SetSelStart(position); }
  bool checked(Control c) const override { return check(c)->Checked(); }
  void setChecked(Control c, bool checked) override { check(c)->SetChecked(checked); }
  int itemIndex(Control c) const override;
  void setItemIndex(Control c, int index) override;
  std::vector<std::string> items(Control c) const override;
  void setItems(Control c, const std::vector<std::string>& items) override;
  int value(Control c) const override;
  void setValue(Control c, int value) override;
  // Enabled is read on the plain TControl with no narrowing, so this works for any kind of
  // control.
  bool enabled(Control c) const override { return control(c)->Enabled(); }
  void setEnabled(Control c, bool enabled) override { control(c)->SetEnabled(enabled); }

 private:
  vcl::TControl* control(Control c) const;
  vcl::TEdit* edit(Control c) const;
  vcl::TCheckBox* check(Control c) const;
  vcl::TComboBox* list(Control c) const;
  vcl::TRadioGroup* radio(Control c) const;

  TForm1& form_;
};

}  // namespace velcor
