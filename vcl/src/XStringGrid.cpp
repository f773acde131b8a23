/*
 * Extends a string grid with per-column looks (bold, colors, alignment), per-cell background
 * colors and per-column cell editors. StyleItem applies these to a table item, and a cell's own
 * color overrides its column's color. A cell is editable only when the base grid allows it and its
 * column has an editor. That editor builds a line edit beside a button labelled with its caption,
 * and clicking the button fires OnElipsisClick.
 */
#include "vcl/XStringGrid.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTableWidgetItem>
#include <QToolButton>

#include "Internal.h"

namespace vcl {

using detail::Q;
using detail::S;

// ---- TEditCellEditor

TEditCellEditor::TEditCellEditor(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {}

// This is true only while the line edit from the latest Create still exists. Otherwise Text
// returns an empty string and SetText does nothing.
bool TEditCellEditor::IsOpen() const { return !edit_.isNull(); }

std::string TEditCellEditor::Text() const { return edit_ ? S(edit_->text()) : std::string(); }

void TEditCellEditor::SetText(const std::string& text) {
  if (edit_) edit_->setText(Q(text));
}

// Builds a new editor inside parent on each call, and edit_ and button_ then point at the newest
// one. Focus given to the box passes to the line edit, and the button takes no focus.
QWidget* TEditCellEditor::Create(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("CellEditor"));
  box->setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* edit = new QLineEdit(box);
  edit->setObjectName(QStringLiteral("CellEdit"));
  edit->setFrame(false);
  auto* button = new QToolButton(box);
  button->setObjectName(QStringLiteral("Ellipsis"));
  button->setText(Q(caption_));
  button->setFocusPolicy(Qt::NoFocus);
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  layout->addWidget(edit);
  layout->addWidget(button);
  box->setFocusProxy(edit);
  detail::OnSignal(button, &QToolButton::clicked, [this](bool) { Fire(OnElipsisClick, this); });
  edit_ = edit;
  button_ = button;
  return box;
}

// ---- TXStringGrid

TXStringGrid::TXStringGrid(TWinControl* parent, std::string name) : TStringGrid(parent, std::move(name)) {}

const TColumnLook& TXStringGrid::ColumnLook(int col) const {
  static const TColumnLook plain;
  // Out-of-range columns share one default look.
  return col >= 0 && col < static_cast<int>(looks_.size()) ? looks_[col] : plain;
}

void TXStringGrid::SetColumnLook(int col, const TColumnLook& look) {
  if (col < 0) return;
  // The table grows to reach col, and the columns skipped in between get default looks.
  if (col >= static_cast<int>(looks_.size())) looks_.resize(col + 1);
  looks_[col] = look;
  RefreshLooks();
}

TEditCellEditor* TXStringGrid::CellEditor(int col) const {
  return col >= 0 && col < static_cast<int>(editors_.size()) ? editors_[col] : nullptr;
}

void TXStringGrid::SetCellEditor(int col, TEditCellEditor* editor) {
  if (col < 0) return;
  if (col >= static_cast<int>(editors_.size())) editors_.resize(col + 1);
  // A null editor makes the column's cells uneditable through CanEditCell.
  editors_[col] = editor;
  RefreshLooks();
}

void TXStringGrid::SetCellColor(int col, int row, const QColor& color) {
  // An invalid color removes the mark, so the column's own color shows again.
  if (color.isValid()) {
    cellColors_[{col, row}] = color;
  } else {
    cellColors_.erase({col, row});
  }
  SetCells(col, row, Cells(col, row));  // restyles the cell
}

QColor TXStringGrid::CellColor(int col, int row) const {
  const auto mark = cellColors_.find({col, row});
  return mark == cellColors_.end() ? QColor() : mark->second;
}

void TXStringGrid::ClearCellColors() {
  if (cellColors_.empty()) return;
  cellColors_.clear();
  RefreshLooks();
}

bool TXStringGrid::CanEditCell(int col, int row) const {
  return TStringGrid::CanEditCell(col, row) && CellEditor(col);
}

void TXStringGrid::StyleItem(int col, int row, QTableWidgetItem& item) const {
  const TColumnLook& look = ColumnLook(col);
  QFont font = Widget()->font();
  // Text is bold if the look asks for it or the grid font is already bold.
  font.setBold(look.bold || font.bold());
  item.setFont(font);
  const auto mark = cellColors_.find({col, row});
  const QColor background = mark != cellColors_.end() ? mark->second : look.color;
  item.setBackground(background.isValid() ? QBrush(background) : QBrush());
  item.setForeground(look.fontColor.isValid() ? QBrush(look.fontColor) : QBrush());
  // Fixed rows use the header alignment, and all other rows use the column alignment.
  item.setTextAlignment(row < FixedRows() ? look.headerAlignment : look.alignment);
}

// Returns null when the column has no editor.
QWidget* TXStringGrid::CreateCellEditor(int col, int, QWidget* parent) {
  TEditCellEditor* editor = CellEditor(col);
  return editor ? editor->Create(parent) : nullptr;
}

}  // namespace vcl
