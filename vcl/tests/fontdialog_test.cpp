// The font dialog: fixed-pitch families only when asked, OK takes the choice, Cancel
// keeps the font.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <algorithm>

#include "vcl/FontDialog.h"
#include "vcl/testing/Harness.h"

namespace vcl {
namespace {

namespace t = vcl::testing;

// Families() must be non-empty and fixed-pitch only while the flag is set, must grow when the flag
// is cleared, and must match the dialog's FontName list item for item.
TEST(FontDialog, FixedPitchOnlyListsNothingElse) {
  TFontDialog dialog(nullptr);
  dialog.SetFixedPitchOnly(true);
  const std::vector<std::string> fixed = dialog.Families();
  ASSERT_FALSE(fixed.empty());
  for (const std::string& family : fixed) EXPECT_TRUE(QFontDatabase::isFixedPitch(QString::fromStdString(family))) << family;
  dialog.SetFixedPitchOnly(false);
  EXPECT_GT(dialog.Families().size(), fixed.size());  // proportional families are installed too

  dialog.SetFixedPitchOnly(true);
  t::ModalAnswers answers;
  answers.AnswerForm([&](TForm& form) {
    EXPECT_EQ(t::Find<TComboBox>(form, "FontName").Items().ToVector(), fixed);
  });
  // The action only inspects, so AnswerForm's default mrCancel closes the form and Execute returns
  // false.
  EXPECT_FALSE(dialog.Execute());
}

TEST(FontDialog, OkTakesTheChoiceAndCancelKeepsTheFont) {
  TFontDialog dialog(nullptr);
  dialog.SetFixedPitchOnly(true);
  QFont start(QStringLiteral("Courier New"));
  start.setPixelSize(12);
  dialog.SetFont(start);
  {
    t::ModalAnswers answers;
    answers.AnswerForm([](TForm& form) {
      // A family that is not installed shows as the one standing in for it.
      EXPECT_GE(t::Find<TComboBox>(form, "FontName").ItemIndex(), 0);
      EXPECT_EQ(t::Find<TComboBox>(form, "FontSize").Text(), "9");  // 12 pixels at 96 per inch
      t::Find<TCheckBox>(form, "Underline").SetChecked(true);
      t::Choose(t::Find<TComboBox>(form, "FontColor"), 9);  // red
      t::Click(t::Find<TButton>(form, "CancelBtn"));
    });
    EXPECT_FALSE(dialog.Execute());
  }
  // After Cancel, Font and Color are unchanged even though underline and colour were changed in
  // the form.
  EXPECT_EQ(dialog.Font(), start);
  EXPECT_EQ(dialog.Color(), QColor(Qt::black));
  {
    t::ModalAnswers answers;
    answers.AnswerForm([](TForm& form) {
      t::Choose(t::Find<TComboBox>(form, "FontStyle"), 2);  // bold
      TComboBox& size = t::Find<TComboBox>(form, "FontSize");
      // The size is set as text rather than typed.
      size.SetText("14");
      t::Find<TCheckBox>(form, "StrikeOut").SetChecked(true);
      t::Choose(t::Find<TComboBox>(form, "FontColor"), 9);
      t::Click(t::Find<TButton>(form, "OkBtn"));
    });
    EXPECT_TRUE(dialog.Execute());
  }
  EXPECT_TRUE(dialog.Font().bold());
  EXPECT_FALSE(dialog.Font().italic());
  EXPECT_TRUE(dialog.Font().strikeOut());
  // The 14 set as text reads back as a point size of 14.
  EXPECT_EQ(dialog.Font().pointSize(), 14);
  EXPECT_EQ(dialog.Color(), QColor(Qt::red));
  // The font taken still obeys the fixed-pitch restriction.
  EXPECT_TRUE(QFontInfo(dialog.Font()).fixedPitch());
}

}  // namespace
}  // namespace vcl
