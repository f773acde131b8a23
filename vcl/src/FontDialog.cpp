/*
 * Presents a font picker form with family, style, point size, strike-out, underline and one of
 * sixteen named colours, plus a live sample. TFontDialog::Execute lists the installed families,
 * only fixed-pitch ones when fixedPitchOnly_ is set. It builds a FontForm seeded from font_ and
 * color_, and on OK copies the form's Chosen font and ChosenColor back. FontForm keeps the
 * incoming font as base_, so attributes the form has no control for carry through. Every control's
 * change handler rebuilds the sample from the same Chosen call that produces the result.
 */
#include "vcl/FontDialog.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <array>
#include <cmath>
#include <memory>

#include "Internal.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace vcl {

using detail::Q;
using detail::S;

namespace {

// Pairs a display name with its RGB value; a colour's position in kColors is also its item index
// in the FontColor combo.
struct NamedColor {
  const char* name;
  QRgb rgb;
};

// The sixteen colours of the classic dialog.
constexpr std::array<NamedColor, 16> kColors = {{
    {"Чёрный", 0x000000}, {"Бордовый", 0x800000}, {"Зелёный", 0x008000}, {"Оливковый", 0x808000},
    {"Тёмно-синий", 0x000080}, {"Фиолетовый", 0x800080}, {"Морской волны", 0x008080}, {"Серый", 0x808080},
    {"Серебристый", 0xC0C0C0}, {"Красный", 0xFF0000}, {"Лайм", 0x00FF00}, {"Жёлтый", 0xFFFF00},
    {"Синий", 0x0000FF}, {"Фуксия", 0xFF00FF}, {"Голубой", 0x00FFFF}, {"Белый", 0xFFFFFF},
}};

// The order encodes the style: Chosen reads an index of 2 or more as bold and an odd index as
// italic, so 0 is regular, 1 italic, 2 bold and 3 bold italic.
const std::array<const char*, 4> kStyles = {"Обычный", "Курсив", "Полужирный", "Полужирный курсив"};
const std::array<int, 16> kSizes = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// Sizes are points at the 96 pixels per inch the windows are designed for.
int PointSize(const QFont& font) {
  // A font sized in pixels reports a point size of -1, so it is converted, e.g. 16 px × 72 / 96 =
  // 12 pt; the result is never below 1.
  if (font.pointSize() > 0) return font.pointSize();
  return std::max(1, static_cast<int>(std::lround(font.pixelSize() * 72.0 / 96.0)));
}

// The modal form behind TFontDialog; its controls are public fields that Chosen and ChosenColor
// read when the form closes.
class FontForm : public TForm {
 public:
  FontForm(const std::vector<std::string>& families, const QFont& font, const QColor& color)
      : TForm(nullptr, "FontDialogForm") {
    SetCaption("Шрифт");
    SetClientSize(430, 250);
    SetPosition(TPosition::poMainFormCenter);
    SetStayOnTop(true);  // over the windows that stay on top and open it

    // Places a caption label of fixed 150×18 size at the given position.
    auto label = [this](const char* name, const char* caption, int left, int top) {
      auto* l = new TLabel(this, name);
      l->SetCaption(caption);
      l->SetBounds(left, top, 150, 18);
    };
    label("FontNameLabel", "Шрифт:", 10, 10);
    FontName = new TComboBox(this, "FontName");
    FontName->SetBounds(10, 30, 200, 24);
    for (const std::string& family : families) FontName->Items().Add(family);
    FontName->SetDropDownCount(12);

    label("FontStyleLabel", "Начертание:", 220, 10);
    FontStyle = new TComboBox(this, "FontStyle");
    FontStyle->SetBounds(220, 30, 130, 24);
    for (const char* style : kStyles) FontStyle->Items().Add(style);

    label("FontSizeLabel", "Размер:", 360, 10);
    // csDropDown lets the user type a size not in kSizes; Chosen checks the typed text.
    FontSize = new TComboBox(this, "FontSize", TComboBoxStyle::csDropDown);
    FontSize->SetBounds(360, 30, 60, 24);
    for (int size : kSizes) FontSize->Items().Add(std::to_string(size));

    auto* effects = new TGroupBox(this, "Effects");
    effects->SetCaption("Видоизменение");
    effects->SetBounds(10, 66, 200, 130);
    StrikeOut = new TCheckBox(effects, "StrikeOut");
    StrikeOut->SetCaption("Зачёркнутый");
    StrikeOut->SetBounds(10, 24, 180, 22);
    Underline = new TCheckBox(effects, "Underline");
    Underline->SetCaption("Подчёркнутый");
    Underline->SetBounds(10, 50, 180, 22);
    auto* colorLabel = new TLabel(effects, "FontColorLabel");
    colorLabel->SetCaption("Цвет:");
    colorLabel->SetBounds(10, 78, 180, 18);
    FontColor = new TComboBox(effects, "FontColor");
    FontColor->SetBounds(10, 98, 180, 24);
    // Added in kColors order so item i maps back to kColors[i].
    for (const NamedColor& c : kColors) FontColor->Items().Add(c.name);

    auto* sampleBox = new TGroupBox(this, "SampleBox");
    sampleBox->SetCaption("Образец");
    sampleBox->SetBounds(220, 66, 200, 130);
    Sample = new TLabel(sampleBox, "Sample");
    Sample->SetAutoSize(false);
    Sample->SetAlignment(Qt::AlignCenter);
    Sample->SetCaption("AaBbЯя");
    Sample->SetBounds(8, 20, 184, 102);

    auto* ok = new TButton(this, "OkBtn");
    ok->SetCaption("OK");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    ok->SetBounds(240, 210, 85, 28);
    auto* cancel = new TButton(this, "CancelBtn");
    cancel->SetCaption("Отмена");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    cancel->SetBounds(335, 210, 85, 28);

    // The family as the font resolves it, so a requested family that is not installed
    // shows as the one that stands in for it.
    FontName->SetItemIndex(FontName->Items().IndexOf(S(QFontInfo(font).family())));
    // Failing the resolved family, the requested name is tried, then the first listed family; with
    // an empty list no item is selected.
    if (FontName->ItemIndex() < 0) FontName->SetItemIndex(FontName->Items().IndexOf(S(font.family())));
    if (FontName->ItemIndex() < 0 && !families.empty()) FontName->SetItemIndex(0);
    // Maps bold and italic onto the kStyles index, e.g. bold and not italic gives 2 + 0 = 2.
    FontStyle->SetItemIndex((font.bold() ? 2 : 0) + (font.italic() ? 1 : 0));
    FontSize->SetText(std::to_string(PointSize(font)));
    StrikeOut->SetChecked(font.strikeOut());
    Underline->SetChecked(font.underline());
    // A colour not among the sixteen falls back to index 0, the first entry.
    int colorIndex = 0;
    for (std::size_t i = 0; i < kColors.size(); ++i)
      if (QColor(kColors[i].rgb) == color) colorIndex = static_cast<int>(i);
    FontColor->SetItemIndex(colorIndex);
    // base_ must be set before UpdateSample, because Chosen builds from it.
    base_ = font;
    UpdateSample();

    // Handlers are attached only after the controls are seeded, so change events raised by the
    // seeding above run no handler.
    const TNotifyEvent changed = [this](TObject*) { UpdateSample(); };
    FontName->OnChange = changed;
    FontStyle->OnChange = changed;
    FontSize->OnChange = changed;
    StrikeOut->OnClick = changed;
    Underline->OnClick = changed;
    FontColor->OnChange = changed;
    SetActiveControl(FontName);
  }

  // Starts from base_ and applies each control; with no family selected, the base family stays.
  QFont Chosen() const {
    QFont font = base_;
    if (FontName->ItemIndex() >= 0) font.setFamily(Q(FontName->Text()));
    font.setBold(FontStyle->ItemIndex() >= 2);
    font.setItalic(FontStyle->ItemIndex() % 2 == 1);
    bool ok = false;
    // Example: " 14 " trims to 14 and is used; "abc", "0" or "600" fail the check.
    const int size = Q(FontSize->Text()).trimmed().toInt(&ok);
    font.setPointSize(ok && size > 0 && size <= 500 ? size : PointSize(base_));  // a typed size that is no size keeps the old one
    font.setStrikeOut(StrikeOut->Checked());
    font.setUnderline(Underline->Checked());
    return font;
  }
  // An unselected colour combo (index -1) is clamped to 0, giving the first colour.
  QColor ChosenColor() const { return QColor(kColors[std::max(0, FontColor->ItemIndex())].rgb); }

  TComboBox* FontName;
  TComboBox* FontStyle;
  TComboBox* FontSize;
  TCheckBox* StrikeOut;
  TCheckBox* Underline;
  TComboBox* FontColor;
  TLabel* Sample;

 private:
  // Shows the current choice by giving the sample label the Chosen font and the ChosenColor as its
  // WindowText palette colour.
  void UpdateSample() {
    Sample->Widget()->setFont(Chosen());
    QPalette palette = Sample->Widget()->palette();
    palette.setColor(QPalette::WindowText, ChosenColor());
    Sample->Widget()->setPalette(palette);
  }

  // The font passed in, kept so attributes without a control in the form carry into Chosen.
  QFont base_;
};

}  // namespace

TFontDialog::TFontDialog(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {}

std::vector<std::string> TFontDialog::Families() const {
  std::vector<std::string> out;
  // Every family from the Qt font database, filtered to fixed-pitch families when fixedPitchOnly_
  // is set.
  for (const QString& family : QFontDatabase::families())
    if (!fixedPitchOnly_ || QFontDatabase::isFixedPitch(family)) out.push_back(S(family));
  return out;
}

// The form is destroyed on both return paths by the unique_ptr; font_ and color_ change only on
// OK.
bool TFontDialog::Execute() {
  auto form = std::make_unique<FontForm>(Families(), font_, color_);
  if (form->ShowModal() != mrOk) return false;
  font_ = form->Chosen();
  color_ = form->ChosenColor();
  return true;
}

}  // namespace vcl
