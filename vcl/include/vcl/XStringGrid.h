#pragma once
// The extended string grid: per-column looks (colours, font, alignment) and per-column
// cell editors, here the one-line edit with an ellipsis button.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QPointer>

#include "vcl/Grids.h"

class QLineEdit;
class QToolButton;

namespace vcl {

// A cell editor that a grid column uses: a one-line edit with a button "..." at its
// right end. While it is open on a cell, Text() is the edit's text and SetText puts a
// text into it (and so into the cell, which takes every change of the edit).
class TEditCellEditor : public TComponent {
 public:
  explicit TEditCellEditor(TComponent* owner, std::string name = {});

  std::string Text() const;  // empty while closed
  void SetText(const std::string& text);
  bool IsOpen() const;
  const std::string& EllipsisCaption() const { return caption_; }
  void SetEllipsisCaption(const std::string& caption) { caption_ = caption; }

  TNotifyEvent OnElipsisClick;

 private:
  friend class TXStringGrid;
  QWidget* Create(QWidget* parent);

  std::string caption_ = "...";
  QPointer<QLineEdit> edit_;
  QPointer<QToolButton> button_;
};

// The look of a column's cells (fixed cells use it too, except HeaderAlignment for the
// fixed row). Invalid colours keep the grid's own.
struct TColumnLook {
  QColor color;      // background
  QColor fontColor;
  bool bold = false;
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  Qt::Alignment headerAlignment = Qt::AlignCenter;
};

// Only columns with an editor can be edited (with goEditing).
class TXStringGrid : public TStringGrid {
 public:
  TXStringGrid(TWinControl* parent, std::string name);

  const TColumnLook& ColumnLook(int col) const;
  void SetColumnLook(int col, const TColumnLook& look);
  // A background of one cell over its column's (a mark that stays until cleared);
  // invalid removes it.
  void SetCellColor(int col, int row, const QColor& color);
  QColor CellColor(int col, int row) const;  // the mark, or invalid
  void ClearCellColors();

  TEditCellEditor* CellEditor(int col) const;
  void SetCellEditor(int col, TEditCellEditor* editor);

  bool CanEditCell(int col, int row) const override;

 protected:
  void StyleItem(int col, int row, QTableWidgetItem& item) const override;
  QWidget* CreateCellEditor(int col, int row, QWidget* parent) override;

 private:
  std::vector<TColumnLook> looks_;
  std::vector<TEditCellEditor*> editors_;
  std::map<std::pair<int, int>, QColor> cellColors_;  // by column and row
};

}  // namespace vcl
