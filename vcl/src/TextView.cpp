/*
 * Shows UTF-8 text in a scroll area, drawn in a monospaced grid of character columns; keys and
 * clicks only move a caret and never change the text. Positions are counted in characters, and
 * each line break (CR, LF or CRLF) counts as one. Index rebuilds the per-line byte and character
 * tables whenever the text changes, and painting, scrolling and caret movement all read those
 * tables. TTextView forwards its properties to the widget and nests BeginUpdate/EndUpdate calls
 * through a counter.
 */
#include "vcl/TextView.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace vcl {

namespace {

// Tab stops fall every 8 columns.
constexpr int kTabWidth = 8;
constexpr int kMargin = 2;  // pixels left of the first column
// U+FFFD is drawn for undecodable bytes and for control characters.
constexpr char32_t kReplacement = 0xFFFD;

// One character of UTF-8 text: a valid sequence, or a single byte that is not one.
struct Decoded {
  char32_t cp;
  std::size_t length;
};

// Decodes the sequence that starts at byte i, which must be inside the string. A bad lead byte, a
// truncated sequence or a missing continuation byte gives U+FFFD with length 1, so the caller
// resumes at the next byte. For example, bytes D0 96 give (0x10 << 6) | 0x16 = 0x416 with length
// 2.
Decoded DecodeAt(const std::string& s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  if (i + length > s.size()) return {kReplacement, 1};
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {kReplacement, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values above U+10FFFF are rejected as well. For example, C0 80
  // decodes to 0, which is below the two-byte minimum of 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kReplacement, 1};
  return {cp, length};
}

// A tab jumps to the next multiple of kTabWidth: at column 3 it takes 5 columns, and at column 8
// it takes a full 8. Every other character takes one column.
int Advance(char32_t cp, int column) { return cp == U'\t' ? kTabWidth - column % kTabWidth : 1; }

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

// The scroll area that holds the text, its line index and the caret, and paints the
// lines in sight.
class TextViewWidget : public QAbstractScrollArea {
 public:
  TextViewWidget() {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    QFont initial = font();
    initial.setStyleHint(QFont::TypeWriter);
    initial.setFixedPitch(true);
    Index();
    SetViewFont(initial);
  }

  // The text is refused past INT_MAX bytes because character counts and positions are ints. The
  // caret, the selection and both scroll positions go back to the start.
  void SetText(std::string text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
      throw std::length_error("Text too long for the view");
    text_ = std::move(text);
    Index();
    caret_ = 0;
    selLength_ = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
  }

  // Lines are joined with LF, so CR and CRLF breaks come back as LF.
  std::string Text() const {
    std::string out;
    out.reserve(text_.size());
    for (int i = 0; i < LineCount(); ++i) {
      if (i) out += '\n';
      out.append(text_, lineStart_[i], lineEnd_[i] - lineStart_[i]);
    }
    return out;
  }

  int LineCount() const { return static_cast<int>(lineStart_.size()); }
  std::string Line(int index) const {
    if (index < 0 || index >= LineCount()) throw std::out_of_range("Line index out of bounds (" + std::to_string(index) + ")");
    return text_.substr(lineStart_[index], lineEnd_[index] - lineStart_[index]);
  }

  // This counts characters, including one per line break, not bytes.
  int Length() const { return totalChars_; }
  int Caret() const { return caret_; }
  int SelLength() const { return selLength_; }

  // The position is clamped (for example, -1 becomes 0), and the selection is always cleared.
  void SetCaret(int position) {
    caret_ = std::clamp(position, 0, totalChars_);
    selLength_ = 0;
    EnsureCaretVisible();
    viewport()->update();
  }
  // The selection runs forward from the caret and is clamped to the characters after it. Because
  // SetCaret clears the selection, set the caret before setting the length.
  void SetSelLength(int length) {
    selLength_ = std::clamp(length, 0, totalChars_ - caret_);
    viewport()->update();
  }

  void SetViewFont(const QFont& f) {
    setFont(f);
    viewport()->setFont(f);
    const QFontMetrics metrics(f);
    // Both values are kept at least 1 because painting, clicks and TopLine arithmetic divide by
    // them.
    charWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    lineHeight_ = std::max(1, metrics.lineSpacing());
    ascent_ = metrics.ascent();
    horizontalScrollBar()->setSingleStep(charWidth_);
    UpdateScrollBars();
    EnsureCaretVisible();
    viewport()->update();
  }

  // The pen colour for the text. updateHolds is the nesting depth of TTextView::BeginUpdate.
  QColor color = Qt::black;
  int updateHolds = 0;

  // The vertical scroll bar counts lines, while the horizontal one counts pixels.
  int TopLine() const { return verticalScrollBar()->value(); }
  // This is at least 1, even when the viewport is shorter than a single line.
  int LinesInView() const { return std::max(1, viewport()->height() / lineHeight_); }
  int CaretLine() const { return LineOf(caret_); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    painter.setFont(font());
    const int xOffset = horizontalScrollBar()->value();
    const int firstColumn = xOffset / charWidth_;
    // The +2 still draws characters that are only partly visible at the right edge. For example,
    // with xOffset 25, charWidth_ 10 and a width of 100, characters starting in columns 2 to 13
    // are drawn.
    const int endColumn = (xOffset + viewport()->width()) / charWidth_ + 2;
    const int selEnd = caret_ + selLength_;
    const QColor highlight = palette().color(QPalette::Highlight);
    for (int row = 0, line = TopLine(); line < LineCount() && row * lineHeight_ < viewport()->height(); ++row, ++line) {
      const int y = row * lineHeight_;
      // Only the columns in sight are decoded and shaped, however long the line.
      QString shown;
      int shownFrom = -1;
      int column = 0;
      // position is the index of the current character in the whole text, so it can be compared
      // with the caret and the selection.
      int position = lineChar_[line];
      for (std::size_t i = lineStart_[line]; i < lineEnd_[line] && column < endColumn; ++position) {
        const Decoded d = DecodeAt(text_, i);
        i += d.length;
        const int width = Advance(d.cp, column);
        // A tab that straddles firstColumn is still drawn, with its left part off screen.
        if (column + width > firstColumn) {
          if (shownFrom < 0) shownFrom = column;
          if (position >= caret_ && position < selEnd)
            painter.fillRect(kMargin + column * charWidth_ - xOffset, y, width * charWidth_, lineHeight_, highlight);
          if (d.cp == U'\t') {
            shown += QString(width, u' ');
          } else if (d.cp < 0x20 || d.cp == 0x7F) {
            shown += QChar(kReplacement);
          } else {
            const char32_t cp = d.cp;
            shown += QString::fromUcs4(&cp, 1);
          }
        }
        column += width;
      }
      // The line's break is the character at lineChar_[line + 1] - 1. When it is selected, it is
      // highlighted as one cell after the last column. The last line has no break.
      if (line + 1 < LineCount() && lineChar_[line + 1] - 1 >= caret_ && lineChar_[line + 1] - 1 < selEnd)
        painter.fillRect(kMargin + column * charWidth_ - xOffset, y, charWidth_, lineHeight_, highlight);
      if (shownFrom >= 0) {
        painter.setPen(color);
        painter.drawText(kMargin + shownFrom * charWidth_ - xOffset, y + ascent_, shown);
      }
    }
    // The caret is a one-pixel bar drawn only while the view has focus. This is why the focus
    // handlers repaint.
    if (hasFocus()) {
      const int line = CaretLine();
      const int row = line - TopLine();
      if (row >= 0 && row * lineHeight_ < viewport()->height()) {
        const int x = kMargin + ColumnOf(line, caret_ - lineChar_[line]) * charWidth_ - xOffset;
        painter.fillRect(x, row * lineHeight_, 1, lineHeight_, palette().color(QPalette::Text));
      }
    }
  }

  void resizeEvent(QResizeEvent* event) override {
    // Visibility is judged with the row count from before the resize, so a caret that was already
    // out of sight is not pulled back into view.
    const bool caretInView = CaretLine() >= TopLine() && CaretLine() < TopLine() + previousLinesInView_;
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    if (caretInView) EnsureCaretVisible();
    previousLinesInView_ = LinesInView();
  }

  // Painting reads the scroll bar values directly, so scrolling needs only a repaint.
  void scrollContentsBy(int, int) override { viewport()->update(); }

  void focusInEvent(QFocusEvent* event) override {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
  }

  // Every move goes through SetCaret, which clears the selection. Up and Down keep the character
  // offset within the line rather than the screen column, clamped to the target line's length.
  void keyPressEvent(QKeyEvent* event) override {
    const int line = CaretLine();
    const int inLine = caret_ - lineChar_[line];
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
      case Qt::Key_Left: SetCaret(caret_ - 1); break;
      case Qt::Key_Right: SetCaret(caret_ + 1); break;
      case Qt::Key_Up: MoveToLine(line - 1, inLine); break;
      case Qt::Key_Down: MoveToLine(line + 1, inLine); break;
      case Qt::Key_PageUp: MoveToLine(line - LinesInView(), inLine); break;
      case Qt::Key_PageDown: MoveToLine(line + LinesInView(), inLine); break;
      case Qt::Key_Home: SetCaret(ctrl ? 0 : lineChar_[line]); break;
      case Qt::Key_End: SetCaret(ctrl ? totalChars_ : lineChar_[line] + CharsIn(line)); break;
      default:
        // Everything else, copy keys included, does nothing here; Tab and Escape go on
        // to the form.
        event->ignore();
        return;
    }
    event->accept();
  }

  void mousePressEvent(QMouseEvent* event) override {
    // The row is clamped to the last line, and x is rounded to the nearest column boundary. With
    // charWidth_ 10, a click 14 px into the text maps to column 1, and a click 16 px in maps to
    // column 2.
    if (event->button() != Qt::LeftButton || LineCount() == 0) return;
    setFocus(Qt::MouseFocusReason);
    const int line = std::min(LineCount() - 1, TopLine() + std::max(0, event->position().toPoint().y()) / lineHeight_);
    const int x = event->position().toPoint().x() + horizontalScrollBar()->value() - kMargin;
    SetCaret(lineChar_[line] + CharAtColumn(line, (x + charWidth_ / 2) / charWidth_));
  }

 private:
  // Scans the text once. For each line it records the first byte, the byte where the break begins
  // and the index of the first character, and it also tracks the widest line in columns. There is
  // always at least one line. For example, "a\r\nb" gives lineStart_ {0,3}, lineEnd_ {1,4},
  // lineChar_ {0,2} and totalChars_ 3.
  void Index() {
    lineStart_.clear();
    lineEnd_.clear();
    lineChar_.clear();
    maxColumns_ = 0;
    int chars = 0;
    int column = 0;
    std::size_t i = 0;
    lineStart_.push_back(0);
    lineChar_.push_back(0);
    const std::size_t n = text_.size();
    while (i < n) {
      const char c = text_[i];
      if (IsBreak(c)) {
        lineEnd_.push_back(static_cast<std::uint32_t>(i));
        // CRLF is skipped as a single break.
        i += (c == '\r' && i + 1 < n && text_[i + 1] == '\n') ? 2 : 1;
        ++chars;  // a break is one character
        maxColumns_ = std::max(maxColumns_, column);
        column = 0;
        lineStart_.push_back(static_cast<std::uint32_t>(i));
        lineChar_.push_back(chars);
        continue;
      }
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x80) {
        ++i;
        column += b == '\t' ? kTabWidth - column % kTabWidth : 1;
      } else {
        // Two-byte sequences (Cyrillic) are most of the rest.
        const bool pair = b >= 0xC2 && b < 0xE0 && i + 1 < n && (static_cast<unsigned char>(text_[i + 1]) & 0xC0) == 0x80;
        i += pair ? 2 : DecodeAt(text_, i).length;
        ++column;
      }
      ++chars;
    }
    lineEnd_.push_back(static_cast<std::uint32_t>(n));
    maxColumns_ = std::max(maxColumns_, column);
    totalChars_ = chars;
    UpdateScrollBars();
  }

  int CharsIn(int line) const {
    return (line + 1 < LineCount() ? lineChar_[line + 1] - 1 : totalChars_) - lineChar_[line];
  }

  int LineOf(int position) const {
    const auto it = std::upper_bound(lineChar_.begin(), lineChar_.end(), position);
    return static_cast<int>(it - lineChar_.begin()) - 1;
  }

  // The screen column of the character `inLine` characters into the line.
  int ColumnOf(int line, int inLine) const {
    int column = 0;
    std::size_t i = lineStart_[line];
    // The walk starts at the line start because a tab's width depends on what comes before it.
    for (int k = 0; k < inLine && i < lineEnd_[line]; ++k) {
      const Decoded d = DecodeAt(text_, i);
      i += d.length;
      column += Advance(d.cp, column);
    }
    return column;
  }

  // The first character of the line that starts at or after a screen column.
  int CharAtColumn(int line, int wanted) const {
    int column = 0;
    int k = 0;
    // The walk stops at the first character that starts at or beyond the wanted column. So with a
    // tab at column 0, wanted column 3 gives 1, which places the caret after the tab.
    for (std::size_t i = lineStart_[line]; i < lineEnd_[line] && column < wanted; ++k) {
      const Decoded d = DecodeAt(text_, i);
      column += Advance(d.cp, column);
      i += d.length;
    }
    return k;
  }

  void MoveToLine(int line, int inLine) {
    // Up at the first line or Down at the last line stays on that line.
    line = std::clamp(line, 0, LineCount() - 1);
    SetCaret(lineChar_[line] + std::min(inLine, CharsIn(line)));
  }

  void UpdateScrollBars() {
    QScrollBar* v = verticalScrollBar();
    v->setPageStep(LinesInView());
    // The range is counted in top lines: with 100 lines and 20 in view, the top line runs from 0
    // to 80.
    v->setRange(0, std::max(0, LineCount() - LinesInView()));
    QScrollBar* h = horizontalScrollBar();
    const int width = 2 * kMargin + (maxColumns_ + 1) * charWidth_;  // room for the caret after the longest line
    h->setPageStep(std::max(1, viewport()->width()));
    h->setRange(0, std::max(0, width - viewport()->width()));
  }

  // Scrolls the least amount needed. The caret line becomes the first or last row in view, and its
  // x is kept between the left edge and room pixels to its right.
  void EnsureCaretVisible() {
    const int line = CaretLine();
    QScrollBar* v = verticalScrollBar();
    if (line < v->value()) v->setValue(line);
    if (line >= v->value() + LinesInView()) v->setValue(line - LinesInView() + 1);
    QScrollBar* h = horizontalScrollBar();
    const int x = ColumnOf(line, caret_ - lineChar_[line]) * charWidth_;
    const int room = std::max(charWidth_, viewport()->width() - 2 * kMargin - charWidth_);
    if (x < h->value()) h->setValue(x);
    if (x > h->value() + room) h->setValue(x - room);
  }

  std::string text_;
  // Per line: first byte, end byte (before its break), first character.
  std::vector<std::uint32_t> lineStart_, lineEnd_;
  // This is ascending and starts with 0, which LineOf's binary search depends on.
  std::vector<int> lineChar_;
  int totalChars_ = 0;
  int maxColumns_ = 0;
  int caret_ = 0;
  int selLength_ = 0;
  int charWidth_ = 1;
  int lineHeight_ = 1;
  int ascent_ = 0;
  // The row count at the last resize, which resizeEvent uses to judge caret visibility.
  int previousLinesInView_ = 1;
};

TTextView::TTextView(TWinControl* parent, std::string name)
    : TWinControl(parent, std::move(name), new TextViewWidget), view_(static_cast<TextViewWidget*>(Handle())) {
  // Scroll bars start hidden in both directions.
  SetScrollBars(TScrollStyle::ssNone);
}

TTextView::~TTextView() = default;

QAbstractScrollArea* TTextView::Widget() const { return view_; }
void TTextView::SetText(std::string text) { view_->SetText(std::move(text)); }
std::string TTextView::Text() const { return view_->Text(); }
int TTextView::LineCount() const { return view_->LineCount(); }
std::string TTextView::Line(int index) const { return view_->Line(index); }
int TTextView::SelStart() const { return view_->Caret(); }
void TTextView::SetSelStart(int position) { view_->SetCaret(position); }
int TTextView::SelLength() const { return view_->SelLength(); }
void TTextView::SetSelLength(int length) { view_->SetSelLength(length); }
QFont TTextView::Font() const { return view_->font(); }
void TTextView::SetFont(const QFont& font) { view_->SetViewFont(font); }
QColor TTextView::FontColor() const { return view_->color; }

void TTextView::SetFontColor(const QColor& color) {
  view_->color = color;
  view_->viewport()->update();
}

// ssNone turns both scroll bars off, and ssBoth turns both on.
void TTextView::SetScrollBars(TScrollStyle scrollBars) {
  scrollBars_ = scrollBars;
  const bool horizontal = scrollBars == TScrollStyle::ssHorizontal || scrollBars == TScrollStyle::ssBoth;
  const bool vertical = scrollBars == TScrollStyle::ssVertical || scrollBars == TScrollStyle::ssBoth;
  view_->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  view_->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TTextView::BeginUpdate() {
  // Only the outermost pair turns painting off and back on. For example, Begin, Begin, End leaves
  // painting off until the second End, which then repaints.
  if (view_->updateHolds++ == 0) view_->viewport()->setUpdatesEnabled(false);
}

void TTextView::EndUpdate() {
  // Unmatched EndUpdate calls are ignored.
  if (view_->updateHolds == 0) return;
  if (--view_->updateHolds == 0) {
    view_->viewport()->setUpdatesEnabled(true);
    view_->viewport()->update();
  }
}

int TTextView::TopLine() const { return view_->TopLine(); }
int TTextView::LinesInView() const { return view_->LinesInView(); }
int TTextView::CaretLine() const { return view_->CaretLine(); }

}  // namespace vcl
