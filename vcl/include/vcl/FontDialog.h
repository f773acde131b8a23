#pragma once
// The font dialog: family, style, size, effects (strike-out, underline, colour) and a
// sample. Execute shows it as the modal form "FontDialogForm", so tests answer it like
// any modal form; its controls are "FontName", "FontStyle", "FontSize", "StrikeOut",
// "Underline", "FontColor", "Sample", "OkBtn" and "CancelBtn".
#include <QColor>
#include <QFont>
#include <string>
#include <vector>

#include "vcl/Classes.h"

namespace vcl {

class TFontDialog : public TComponent {
 public:
  explicit TFontDialog(TComponent* owner, std::string name = {});

  QFont Font() const { return font_; }
  void SetFont(const QFont& font) { font_ = font; }
  QColor Color() const { return color_; }
  void SetColor(const QColor& color) { color_ = color; }
  // Lists only families whose every character has the same width.
  bool FixedPitchOnly() const { return fixedPitchOnly_; }
  void SetFixedPitchOnly(bool fixedPitchOnly) { fixedPitchOnly_ = fixedPitchOnly; }

  // The families the dialog offers, sorted.
  std::vector<std::string> Families() const;

  // Shows the dialog with Font and Color; true, with both taken from the dialog, when
  // it is closed with OK. Cancel leaves them as they were.
  bool Execute();

 private:
  QFont font_;
  QColor color_ = Qt::black;
  bool fixedPitchOnly_ = false;
};

}  // namespace vcl
