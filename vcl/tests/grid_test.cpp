// Grids, the cell editor with its ellipsis button, pop-up menus, the clipboard,
// aligned controls and the splitter.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTableWidget>
#include <QTest>
#include <string>
#include <vector>

#include "vcl/testing/Harness.h"

namespace vcl {
namespace {

namespace t = vcl::testing;

// A 520 by 300 form filled by a 4 by 4 string grid. Only column 2 gets a cell editor, so the tests
// can compare an editable column with one that has none.
class GridForm : public TForm {
 public:
  explicit GridForm(TComponent* owner) : TForm(owner, "GridForm") {
    SetClientSize(520, 300);
    Grid = new TXStringGrid(this, "Grid");
    Grid->SetBounds(0, 0, 520, 300);
    Grid->SetColCount(4);
    Grid->SetRowCount(4);
    Grid->SetOptions(goGridLines | goEditing | goAlwaysShowEditor);
    Editor = new TEditCellEditor(this, "Editor");
    Grid->SetCellEditor(2, Editor);
  }
  TXStringGrid* Grid;
  TEditCellEditor* Editor;
};

// Rows(2).Add puts each text in the first empty cell of the row and returns that column. After
// Clear, "10" lands in column 0 and the second text in column 1, and column 3's "old" stays
// cleared.
TEST(StringGrid, RowsClearAndAddFillTheFirstEmptyCellAndTextsStayAsGiven) {
  GridForm form(nullptr);
  TXStringGrid& grid = *form.Grid;
  grid.SetCells(3, 2, "old");
  auto row = grid.Rows(2);
  row.Clear();
  EXPECT_EQ(row.Add("10"), 0);
  EXPECT_EQ(row.Add("Номер карты"), 1);
  EXPECT_EQ(grid.Cells(3, 2), "");
  // The "~\r\n" sequences must come back byte for byte, with no conversion of the line breaks.
  grid.SetCells(3, 1, "a~\r\nb~\r\n");
  EXPECT_EQ(grid.Cells(3, 1), "a~\r\nb~\r\n");
  EXPECT_EQ(grid.Cells(9, 9), "");  // outside: empty, no throw
  // Shrinking to 2 rows and growing back keeps row 1, which stayed in range, but drops row 2.
  // Column 1 of row 2, filled by the second Add above, therefore comes back empty.
  grid.SetRowCount(2);
  grid.SetRowCount(4);
  EXPECT_EQ(grid.Cells(3, 1), "a~\r\nb~\r\n");
  EXPECT_EQ(grid.Cells(1, 2), "");
}

TEST(StringGrid, ClicksAskBeforeMovingAndEveryPressIsReportedWithItsCell) {
  GridForm form(nullptr);
  TXStringGrid& grid = *form.Grid;
  t::ShowForm(form);
  std::vector<std::pair<int, int>> asked;
  bool allow = false;
  // Each asked cell is recorded and the answer comes from `allow`, so the first click is refused
  // and the later ones are accepted.
  grid.OnSelectCell = [&](TObject*, int c, int r, bool& can) {
    asked.emplace_back(c, r);
    can = allow;
  };
  struct Press {
    TMouseButton button;
    int col, row;
  };
  std::vector<Press> presses;
  // MouseToCell turns the press position back into a cell, so each reported press can be checked
  // against the cell that was clicked.
  grid.OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
    int c, r;
    grid.MouseToCell(x, y, c, r);
    presses.push_back({b, c, r});
  };

  // The refusal leaves the current row at 1, where it started.
  t::ClickCell(grid, 1, 2);  // refused
  EXPECT_EQ(grid.Row(), 1);
  allow = true;
  t::ClickCell(grid, 1, 3);
  EXPECT_EQ(grid.Col(), 1);
  EXPECT_EQ(grid.Row(), 3);
  // Row 0 and column 0 are fixed here, so these two presses reach OnMouseDown but never
  // OnSelectCell.
  t::ClickCell(grid, 3, 0);  // a fixed cell: reported, not asked
  t::ClickCell(grid, 0, 0);
  t::ClickCell(grid, 2, 2, Qt::RightButton);  // right: reported, not asked, not moved
  EXPECT_EQ(grid.Row(), 3);
  // Only the two left clicks on non-fixed cells were asked, in click order.
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 2}, {1, 3}}));
  // All five clicks are reported, including the refused one, the fixed ones and the right one.
  ASSERT_EQ(presses.size(), 5u);
  EXPECT_EQ(presses[2].col, 3);
  EXPECT_EQ(presses[2].row, 0);
  EXPECT_EQ(presses[3].col, 0);
  EXPECT_EQ(presses[3].row, 0);
  EXPECT_EQ(presses[4].button, TMouseButton::mbRight);
  EXPECT_EQ(presses[4].col, 2);
  EXPECT_EQ(presses[4].row, 2);
}

TEST(StringGrid, KeysAskBeforeMoving) {
  GridForm form(nullptr);
  TXStringGrid& grid = *form.Grid;
  t::ShowForm(form);
  t::ClickCell(grid, 1, 1);
  // This refuses any move into row 2, so Down from row 1 is blocked.
  grid.OnSelectCell = [](TObject*, int, int r, bool& can) { can = r != 2; };
  t::Key(grid, Qt::Key_Down);
  EXPECT_EQ(grid.Row(), 1);
  // With no handler nobody is asked, and the same key now moves.
  grid.OnSelectCell = {};
  t::Key(grid, Qt::Key_Down);
  EXPECT_EQ(grid.Row(), 2);
}

// Column 1 has no editor and column 2 has one. An open editor shows the cell's text, writes back
// each keystroke, and stays open through a modal dialog opened from its ellipsis button.
TEST(XStringGrid, OnlyColumnsWithAnEditorEditAndTheEditorSurvivesItsDialogs) {
  GridForm form(nullptr);
  TXStringGrid& grid = *form.Grid;
  t::ShowForm(form);
  grid.SetCells(2, 1, "643");
  t::ClickCell(grid, 1, 1);
  EXPECT_FALSE(t::CellEditorOpen(grid));
  t::ClickCell(grid, 2, 1);
  ASSERT_TRUE(t::CellEditorOpen(grid));
  EXPECT_EQ(form.Editor->Text(), "643");
  // The editor opened with "643" selected, so the typed "1" replaces it rather than being
  // appended.
  t::TypeInCell(grid, "1");
  EXPECT_EQ(grid.Cells(2, 1), "1");  // the editor opens with its text selected; the cell takes each keystroke

  // The ellipsis handler opens a modal window and then writes the editor's text.
  form.Editor->OnElipsisClick = [&](TObject*) {
    // The dialog starts from the editor's current text. When InputQuery returns false, the text is
    // left untouched.
    std::string value = form.Editor->Text();
    if (InputQuery("Caption", "Prompt", value)) form.Editor->SetText(value);
  };
  // The queued answer is given to the input dialog that the ellipsis handler opens, and it is
  // accepted.
  t::ModalAnswers answers;
  answers.AnswerInput("Σ «z»");
  t::ClickEllipsis(grid);
  EXPECT_TRUE(t::CellEditorOpen(grid));
  EXPECT_EQ(grid.Cells(2, 1), "Σ «z»");
  grid.SetCells(2, 1, "set");  // from code: the open editor follows
  EXPECT_EQ(form.Editor->Text(), "set");
  // Moving to another cell of the same column leaves the written text in row 1, and the editor
  // opens again in the new cell.
  t::ClickCell(grid, 2, 2);
  EXPECT_EQ(grid.Cells(2, 1), "set");

  // Rows going away move the current cell without asking: no editor opens there, and
  // none opens from a key either until the user selects a cell.
  ASSERT_TRUE(t::CellEditorOpen(grid));
  // Row 2 no longer exists, so the current row drops to 1, the last row left.
  grid.SetRowCount(2);
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_FALSE(t::CellEditorOpen(grid));
  // Typing after that move neither opens the editor nor changes the cell.
  t::Type(grid, "7");
  EXPECT_FALSE(t::CellEditorOpen(grid));
  EXPECT_EQ(grid.Cells(2, 1), "set");
  t::ClickCell(grid, 2, 1);
  EXPECT_TRUE(grid.EditorMode());
  // Turning editor mode off from code closes the open editor.
  grid.SetEditorMode(false);
  EXPECT_FALSE(t::CellEditorOpen(grid));
}

// The right and bottom lines of every fixed cell, the corner included, take the fixed-line
// colour; without one the style draws them.
TEST(StringGrid, FixedLinesTakeTheFixedLineColour) {
  GridForm form(nullptr);
  TXStringGrid& grid = *form.Grid;
  // One fixed column and one fixed row make the widget show its top and left headers and the
  // corner button.
  grid.SetFixedCols(1);
  grid.SetFixedRows(1);
  grid.SetCells(0, 0, "ID");
  grid.SetCells(1, 0, "Head");
  grid.SetCells(0, 1, "1");
  t::ShowForm(form);
  QHeaderView* top = grid.Widget()->horizontalHeader();
  QHeaderView* left = grid.Widget()->verticalHeader();
  // The corner button is the only QAbstractButton child looked for here; it stands for the fixed
  // corner cell.
  auto* corner = grid.Widget()->findChild<QAbstractButton*>();
  ASSERT_NE(corner, nullptr);
  // Points on the right and on the bottom line of the first cell of each part.
  auto linePixels = [&] {
    const QImage topImage = top->viewport()->grab().toImage();
    const QImage leftImage = left->viewport()->grab().toImage();
    const QImage cornerImage = corner->grab().toImage();
    // w and h are the sizes of the first section, so w - 1 is the right line of the first top cell
    // and h - 1 the bottom line of the first left cell.
    const int w = top->sectionSize(0), h = left->sectionSize(0);
    return std::vector<QColor>{
        topImage.pixelColor(w - 1, top->height() / 2),     topImage.pixelColor(w / 2, top->height() - 1),
        leftImage.pixelColor(left->width() / 2, h - 1),    leftImage.pixelColor(left->width() - 1, h / 2),
        cornerImage.pixelColor(corner->width() - 1, corner->height() / 2),
        cornerImage.pixelColor(corner->width() / 2, corner->height() - 1)};
  };
  // Black is the test colour, so before it is set, none of the six points may already be black;
  // each failure prints the pixel's colour.
  for (const QColor& pixel : linePixels()) EXPECT_NE(pixel, QColor(Qt::black)) << pixel.name().toStdString();
  grid.SetFixedLineColor(Qt::black);
  for (const QColor& pixel : linePixels()) EXPECT_EQ(pixel, QColor(Qt::black)) << pixel.name().toStdString();
}

TEST(PopupMenu, AnItemClickRunsItsHandlerAndTheClipboardKeepsLineBreaks) {
  TForm form(nullptr);
  auto* menu = new TPopupMenu(&form, "PopMenu");
  auto* item = new TMenuItem(menu, "N1");
  item->SetCaption("Копировать");
  item->OnClick = [](TObject*) { Clipboard()->SetAsText("line 1~\r\nline 2~\r\n"); };
  EXPECT_EQ(form.FindComponent("N1"), item);
  t::ShowForm(form);
  // Popup takes screen coordinates, so form point (10, 10) is mapped to global first.
  menu->Popup(form.Handle()->mapToGlobal(QPoint(10, 10)).x(), form.Handle()->mapToGlobal(QPoint(10, 10)).y());
  ASSERT_TRUE(t::MenuShown(*menu));
  t::ClickMenuItem(*item);
  // Clicking the item both runs its handler and closes the menu.
  EXPECT_FALSE(t::MenuShown(*menu));
  EXPECT_EQ(Clipboard()->AsText(), "line 1~\r\nline 2~\r\n");
}

// Worked numbers for a 400 by 300 client area. Bottom is 50 high, so its top is at 250, and Left
// fills the remaining 250 in height. The splitter stands at x = 100 and is 4 wide, so Client
// starts at 104 and is 400 - 104 = 296 wide.
TEST(Align, AlignedControlsFollowTheFormAndTheSplitterResizesItsNeighbour) {
  TForm form(nullptr);
  form.SetBorderStyle(TFormBorderStyle::bsSizeable);
  form.SetClientSize(400, 300);
  // Only the height of these bounds matters once the panel is aligned to the bottom; the form
  // supplies its width.
  auto* bottom = new TPanel(&form, "Bottom");
  bottom->SetBounds(0, 0, 10, 50);
  bottom->SetAlign(TAlign::alBottom);
  auto* button = new TButton(bottom, "Btn");
  // At 300 + 90 = 390 inside a 400-wide panel, the button's right gap is 10. Anchored right, it
  // keeps that gap when the panel widens to 500: 500 - 10 - 90 = 400.
  button->SetBounds(300, 10, 90, 30);
  button->SetAnchors(akRight | akBottom);
  auto* left = new TPanel(&form, "Left");
  left->SetBounds(0, 0, 100, 10);
  left->SetAlign(TAlign::alLeft);
  auto* splitter = new TSplitter(&form, "Splitter");
  auto* client = new TPanel(&form, "Client");
  client->SetAlign(TAlign::alClient);
  t::ShowForm(form);
  EXPECT_EQ(bottom->Top(), 250);
  EXPECT_EQ(left->Height(), 250);
  EXPECT_EQ(splitter->Left(), 100);
  EXPECT_EQ(client->Left(), 104);
  EXPECT_EQ(client->Width(), 296);

  // ProcessMessages lets the resize and the realignment run before the checks. Bottom moves to 400
  // - 50 = 350, and Client becomes 500 - 104 = 396 wide.
  form.Handle()->resize(500, 400);
  ProcessMessages();
  EXPECT_EQ(bottom->Top(), 350);
  EXPECT_EQ(client->Width(), 396);
  EXPECT_EQ(button->Left(), 400);  // kept 10 pixels from the right edge
  EXPECT_EQ(left->Width(), 100);

  QWidget* bar = splitter->Handle();
  // A drag from x = 2 to x = 42 moves the splitter 40 pixels right. Left grows from 100 to 140,
  // and Client then starts at 140 + 4 = 144.
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(2, 20));
  QTest::mouseMove(bar, QPoint(42, 20));
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(42, 20));
  EXPECT_EQ(left->Width(), 140);
  EXPECT_EQ(client->Left(), 144);
}

}  // namespace
}  // namespace vcl
