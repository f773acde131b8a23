#pragma once
// A read-only view of a large plain text. The text is indexed by lines once, and only
// the lines in sight are laid out and painted, so megabytes of text show at once. The
// view offers no copy command. Lines are laid out in the columns of a fixed-pitch font
// (a tab advances to the next multiple of 8 columns; other control characters show as
// U+FFFD).
#include <QColor>
#include <QFont>
#include <memory>
#include <string>

#include "vcl/Controls.h"
#include "vcl/Memo.h"

class QAbstractScrollArea;

namespace vcl {

class TextViewWidget;

class TTextView : public TWinControl {
 public:
  TTextView(TWinControl* parent, std::string name);
  ~TTextView() override;
  QAbstractScrollArea* Widget() const;

  // Replaces the whole text in one step. Lines end at CR, LF or CR LF; after a final
  // break the caret can stand on an empty last line. Bytes that are not UTF-8 show as
  // U+FFFD, one character each. The caret goes to the start.
  void SetText(std::string text);
  std::string Text() const;  // the lines with "\n" between them
  void Clear() { SetText({}); }
  int LineCount() const;
  std::string Line(int index) const;  // throws std::out_of_range

  // Positions count characters; a line break is one. Setting the caret clamps it to
  // 0..length, drops the selection and scrolls the caret into view.
  int SelStart() const;
  void SetSelStart(int position);
  int SelLength() const;
  void SetSelLength(int length);  // from SelStart, clamped to the text

  QFont Font() const;
  void SetFont(const QFont& font);  // keeps the caret in view
  QColor FontColor() const;
  void SetFontColor(const QColor& color);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle scrollBars);  // shown always, as on the classic control

  // Holds repainting until the matching EndUpdate; the screen keeps what it showed.
  void BeginUpdate();
  void EndUpdate();

  // What is in sight: the first line shown and how many whole lines fit.
  int TopLine() const;
  int LinesInView() const;
  int CaretLine() const;

 private:
  TextViewWidget* view_;
  TScrollStyle scrollBars_ = TScrollStyle::ssNone;
};

}  // namespace vcl
