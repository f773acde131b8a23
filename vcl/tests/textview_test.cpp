// The large-text view: line index, caret clamping and keys, scrolling that keeps the
// caret in sight, font changes, and no way to copy.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <string>
#include <vector>

#include "vcl/TextView.h"
#include "vcl/testing/Harness.h"

namespace vcl {
namespace {

namespace t = vcl::testing;

std::string numberedLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

class TextViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form.SetClientSize(400, 300);
    view = new TTextView(&form, "View");
    view->SetBounds(0, 0, 400, 300);
    view->SetScrollBars(TScrollStyle::ssBoth);
    t::ShowForm(form);
  }

  // The visible lines run from TopLine to TopLine + LinesInView - 1.
  bool caretInView() const {
    return view->CaretLine() >= view->TopLine() && view->CaretLine() < view->TopLine() + view->LinesInView();
  }

  TForm form{nullptr, "ViewForm"};
  TTextView* view = nullptr;
};

// "\r\n", "\r" and "\n" each end a line and count as one character. "a\r\nb\rc\nd" is 4 letters
// plus 3 breaks, 7 in all. "\r\r\n\n" is 3 breaks, which leave 4 empty lines.
TEST_F(TextViewTest, LinesEndAtCrLfOrCrLfAndCountAsOneCharacter) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
    int length;  // characters, a break being one
  };
  const Case cases[] = {
      {"", {""}, 0},
      {"a", {"a"}, 1},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}, 7},
      {"a\n", {"a", ""}, 2},  // the caret can stand after the last break
      {"\r\r\n\n", {"", "", "", ""}, 3},
      {"Ёж\tя", {"Ёж\tя"}, 4},
      {"x\xff\xc3y", {"x\xff\xc3y"}, 4},  // stray bytes are one character each
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    view->SetText(c.text);
    std::vector<std::string> lines;
    for (int i = 0; i < view->LineCount(); ++i) lines.push_back(view->Line(i));
    EXPECT_EQ(lines, c.lines);
    // A huge start is clamped to the text's length in characters, which is how each case's length
    // is read.
    view->SetSelStart(2000000000);
    EXPECT_EQ(view->SelStart(), c.length);
  }
  // The last case has a single line, so index 1 is out of range.
  EXPECT_THROW(view->Line(1), std::out_of_range);
  view->SetText("a\r\nb\rc");
  // Text() gives every kind of break back as "\n".
  EXPECT_EQ(view->Text(), "a\nb\nc");
}

TEST_F(TextViewTest, CaretAtTheEndBringsTheLastLineIntoView) {
  view->SetText(numberedLines(24000));
  EXPECT_EQ(view->TopLine(), 0);
  view->SetSelStart(2000000000);
  view->SetSelLength(1);  // nothing left to select after the end
  EXPECT_EQ(view->SelLength(), 0);
  EXPECT_EQ(view->CaretLine(), 24000);  // the empty line after the last break
  EXPECT_TRUE(caretInView());
  // The view scrolled to the end on its own, with no scrolling call.
  EXPECT_GT(view->TopLine(), 23900);
  EXPECT_LE(view->TopLine(), 24000 - 1);  // the last text line shows too
  EXPECT_EQ(view->Widget()->verticalScrollBar()->value(), view->Widget()->verticalScrollBar()->maximum());

  // A negative start is clamped to 0 and scrolls back to the top.
  view->SetSelStart(-5);
  EXPECT_EQ(view->SelStart(), 0);
  EXPECT_EQ(view->TopLine(), 0);
}

TEST_F(TextViewTest, KeysMoveTheCaretAndScroll) {
  view->SetText(numberedLines(1000));
  t::Focus(*view);
  t::Key(*view, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view->CaretLine(), 1000);
  EXPECT_TRUE(caretInView());
  t::Key(*view, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(view->SelStart(), 0);
  EXPECT_EQ(view->TopLine(), 0);
  t::Key(*view, Qt::Key_PageDown);
  t::Key(*view, Qt::Key_PageDown);
  EXPECT_EQ(view->CaretLine(), 2 * view->LinesInView());
  EXPECT_TRUE(caretInView());
  const int line = view->CaretLine();
  t::Key(*view, Qt::Key_End);
  t::Key(*view, Qt::Key_Right);  // from the end of a line over its break
  EXPECT_EQ(view->CaretLine(), line + 1);
  t::Key(*view, Qt::Key_Up);
  EXPECT_EQ(view->CaretLine(), line);
  // The scroll bar scrolls the view without moving the caret.
  view->Widget()->verticalScrollBar()->setValue(500);
  // The scroll bar's value is the top line.
  EXPECT_EQ(view->TopLine(), 500);
  EXPECT_EQ(view->CaretLine(), line);
}

TEST_F(TextViewTest, FontChangeKeepsTheCaretInView) {
  view->SetText(numberedLines(5000));
  view->SetSelStart(2000000000);
  const int linesBefore = view->LinesInView();
  QFont big = view->Font();
  big.setPixelSize(30);
  view->SetFont(big);
  EXPECT_LT(view->LinesInView(), linesBefore);
  EXPECT_TRUE(caretInView());
  // 5001 lines minus those that fit gives the top line that shows the last line. For example, if
  // 20 lines fit, the maximum is 4981.
  EXPECT_EQ(view->Widget()->verticalScrollBar()->maximum(), 5001 - view->LinesInView());
}

TEST_F(TextViewTest, LongLinesScrollSidewaysToTheCaret) {
  // The second line is 5000 characters, so the caret at the end lies far to the right.
  const std::string line(5000, 'x');
  view->SetText("short\n" + line);
  view->SetSelStart(2000000000);
  QScrollBar* h = view->Widget()->horizontalScrollBar();
  EXPECT_GT(h->maximum(), 0);
  EXPECT_EQ(h->value(), h->maximum());
  view->SetSelStart(0);
  EXPECT_EQ(h->value(), 0);
}

TEST_F(TextViewTest, OffersNoCopy) {
  view->SetText("secret line");
  QApplication::clipboard()->setText("before");
  t::Focus(*view);
  // Ctrl+A, then Ctrl+C and Ctrl+Insert, both copy shortcuts, must leave the clipboard as it was.
  t::Key(*view, Qt::Key_A, Qt::ControlModifier);
  t::Key(*view, Qt::Key_C, Qt::ControlModifier);
  t::Key(*view, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before");
}

TEST_F(TextViewTest, HeldRepaintingStillTakesTheText) {
  view->BeginUpdate();
  view->SetText(numberedLines(10));
  // Updates nest, so repainting stays off until the outer EndUpdate.
  view->BeginUpdate();
  view->EndUpdate();
  EXPECT_FALSE(view->Widget()->viewport()->updatesEnabled());
  view->EndUpdate();
  EXPECT_TRUE(view->Widget()->viewport()->updatesEnabled());
  // Ten lines with a break after each give 11 lines, so the text set while updates were held was
  // taken in.
  EXPECT_EQ(view->LineCount(), 11);
  const auto png = std::filesystem::path(::testing::TempDir()) / "textview.png";
  EXPECT_TRUE(SaveScreenshot(form, png));
}

}  // namespace
}  // namespace vcl
