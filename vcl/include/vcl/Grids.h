#pragma once
// The string grid: a table of texts whose first row and first column may be fixed
// (headers that do not scroll and cannot be selected).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QRect>

#include "vcl/Controls.h"

class QTableWidget;
class QTableWidgetItem;
class QModelIndex;

namespace vcl {

enum TGridOption : unsigned {
  goGridLines = 0x1,
  goRowSelect = 0x2,         // whole rows are selected
  goEditing = 0x4,           // cells can be edited
  goAlwaysShowEditor = 0x8,  // the editor opens as soon as an editable cell is selected
  goColSizing = 0x10,        // the user drags column borders in the fixed row
  goRowSizing = 0x20,        // the user drags row borders in the fixed column
};

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
using TShiftState = unsigned;

using TSelectCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

class GridWidget;
class CellDelegate;

// Cells hold any text, line breaks included (CR LF, LF or CR show as line breaks and
// are kept as given). At most one fixed row and one fixed column. OnSelectCell asks
// before the user's click or key moves the current cell; setting cells, counts or sizes
// from code asks nothing. Mouse coordinates are the grid's own, fixed cells included.
class TStringGrid : public TWinControl {
 public:
  TStringGrid(TWinControl* parent, std::string name);
  ~TStringGrid() override;
  QTableWidget* Widget() const;

  int ColCount() const { return colCount_; }
  void SetColCount(int count);
  int RowCount() const { return static_cast<int>(cells_.size()); }
  void SetRowCount(int count);
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int count);  // 0 or 1
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int count);  // 0 or 1

  std::string Cells(int col, int row) const;
  void SetCells(int col, int row, const std::string& text);

  // One row's cells as a list of ColCount texts: Clear empties them, Add puts a text
  // into the first empty cell (and returns -1 when none is).
  class RowStrings : public TStrings {
   public:
    RowStrings(TStringGrid& grid, int row) : grid_(grid), row_(row) {}
    int Count() const override { return grid_.ColCount(); }
    std::string Get(int index) const override { return grid_.Cells(index, row_); }
    int Add(const std::string& s) override;
    void Insert(int index, const std::string& s) override;
    void Delete(int index) override;
    void Clear() override;

   private:
    TStringGrid& grid_;
    int row_;
  };
  RowStrings Rows(int row) { return RowStrings(*this, row); }

  int ColWidths(int col) const;
  void SetColWidths(int col, int width);
  int RowHeights(int row) const;
  void SetRowHeights(int row, int height);
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int height);
  // The colour of the lines of the fixed cells; invalid (the default) keeps the style's.
  QColor FixedLineColor() const { return fixedLineColor_; }
  void SetFixedLineColor(const QColor& color);
  unsigned Options() const { return options_; }
  void SetOptions(unsigned options);

  // The current cell.
  int Col() const;
  int Row() const;
  // Moves the current cell to `row` in the current column, as code does: nothing is asked.
  void SetRow(int row);
  // The cell at a point of the grid, -1 in a direction where there is none.
  void MouseToCell(int X, int Y, int& ACol, int& ARow) const;
  // A cell's rectangle in the grid's coordinates (empty when scrolled out of view).
  QRect CellRect(int col, int row) const;
  // Whether the user can edit the cell (an editor opens on it).
  virtual bool CanEditCell(int col, int row) const;
  // An editor opens only on a cell that the user selected (OnSelectCell agreed), never
  // on one the current cell moved to because rows went away. SetEditorMode(false)
  // closes the open editor until the user selects a cell again; true opens it on the
  // current cell.
  bool EditorMode() const;
  void SetEditorMode(bool on);

  TSelectCellEvent OnSelectCell;
  TMouseEvent OnMouseDown;

 protected:
  // The look of a non-fixed cell or of a header (a fixed cell), set on its Qt item.
  virtual void StyleItem(int col, int row, QTableWidgetItem& item) const;
  // The editor widget of a cell, or null for a cell without one. The default is a
  // one-line edit. Text typed goes into the cell at once (EditorTextChanged).
  virtual QWidget* CreateCellEditor(int col, int row, QWidget* parent);
  void EditorTextChanged(int col, int row, const std::string& text);
  // Restyles every item (after a change of the looks).
  void RefreshLooks();

 private:
  friend class GridWidget;
  friend class CellDelegate;
  void Resize();
  void ShowCell(int col, int row);
  QTableWidgetItem* ItemFor(int col, int row) const;
  bool AskSelect(int col, int row);
  void MousePressed(QWidget* source, const QPoint& pos, Qt::MouseButton button, Qt::KeyboardModifiers mods,
                    bool& swallow);
  int ColOf(const QModelIndex& index) const;
  int RowOf(const QModelIndex& index) const;

  std::vector<std::vector<std::string>> cells_;  // [row][col]
  int colCount_ = 0;
  int fixedCols_ = 0;
  int fixedRows_ = 0;
  int defaultRowHeight_ = 24;
  int fixedColWidth_ = 64;
  int fixedRowHeight_ = 24;
  unsigned options_ = goGridLines;
  QColor fixedLineColor_;
  int selectedCol_ = -1;  // the cell the user selected last, where an editor may open
  int selectedRow_ = -1;
  int quiet_ = 0;
};

}  // namespace vcl
