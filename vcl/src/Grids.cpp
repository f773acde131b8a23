/*
 * Implements a string grid on a QTableWidget, with an optional fixed first column and first row.
 * The table's vertical and horizontal headers show the fixed cells, and the table's corner button
 * is painted with cell (0,0). cells_ holds every string, fixed cells included, and ShowCell copies
 * one into its table item, its header item or a corner repaint. Keyboard moves and left clicks in
 * the viewport go through AskSelect, which fires OnSelectCell and records the accepted cell.
 * CellDelegate opens an editor only for that recorded cell and copies each change of the editor's
 * text straight into cells_. Presses on the viewport, headers and corner all reach MousePressed
 * and fire OnMouseDown in table-widget coordinates.
 */
#include "vcl/Grids.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionHeader>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTableWidget>
#include <algorithm>
#include <stdexcept>

#include "Internal.h"

namespace vcl {

using detail::Q;

namespace {

// The lines of a fixed cell, on its right and bottom edges like the grid's own lines.
void DrawFixedLines(QPainter& painter, const QRect& cell, const QColor& color) {
  // An invalid colour, such as a default-constructed QColor, draws no lines.
  if (!color.isValid()) return;
  painter.save();
  painter.setPen(color);
  painter.drawLine(cell.topRight(), cell.bottomRight());
  painter.drawLine(cell.bottomLeft(), cell.bottomRight());
  painter.restore();
}

// A header of fixed cells, drawn in the style with the grid's fixed-line colour on top.
class FixedHeader : public QHeaderView {
 public:
  FixedHeader(Qt::Orientation orientation, const TStringGrid* grid, QWidget* parent)
      : QHeaderView(orientation, parent), grid_(grid) {}

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    // The style may leave the painter clipped to a part of the section.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    // Drawn after the restore, so a clip left by the style cannot cut the lines.
    DrawFixedLines(*painter, rect, grid_->FixedLineColor());
  }

 private:
  const TStringGrid* grid_;
};

// Turns \r\n line ends and lone \r into \n, e.g. "a\r\nb\rc" becomes "a\nb\nc"; replacing \r\n
// first keeps it from becoming two breaks.
QString Shown(const std::string& text) {
  QString shown = Q(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

// Any button other than right and middle, no button included, maps to mbLeft.
TMouseButton ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::RightButton: return TMouseButton::mbRight;
    case Qt::MiddleButton: return TMouseButton::mbMiddle;
    default: return TMouseButton::mbLeft;
  }
}

// Combines modifiers and the pressed button into shift flags, e.g. Ctrl with a left click gives
// ssCtrl | ssLeft.
TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButton button) {
  TShiftState shift = 0;
  if (mods & Qt::ShiftModifier) shift |= ssShift;
  if (mods & Qt::AltModifier) shift |= ssAlt;
  if (mods & Qt::ControlModifier) shift |= ssCtrl;
  if (button == Qt::LeftButton) shift |= ssLeft;
  if (button == Qt::RightButton) shift |= ssRight;
  if (button == Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

// The one-line edit of a cell editor: the widget itself or its child "CellEdit".
QLineEdit* LineEditOf(QWidget* editor) {
  // Returns null for a null editor or one without such a child, so EditorOf's result can be passed
  // in directly.
  if (auto* edit = qobject_cast<QLineEdit*>(editor)) return edit;
  return editor ? editor->findChild<QLineEdit*>(QStringLiteral("CellEdit")) : nullptr;
}

}  // namespace

// Opens the grid's cell editors and keeps them open while a modal window or a popup
// takes the focus (an editor's button may open one), so that the editor survives it.
class CellDelegate : public QStyledItemDelegate {
 public:
  CellDelegate(TStringGrid* grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}

  // Index coordinates are mapped to grid coordinates first; returning null for any cell other than
  // the one AskSelect last accepted makes the view skip editing there.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const int col = grid_->ColOf(index);
    const int row = grid_->RowOf(index);
    if (col != grid_->selectedCol_ || row != grid_->selectedRow_) return nullptr;
    QWidget* editor = grid_->CreateCellEditor(col, row, parent);
    if (QLineEdit* edit = LineEditOf(editor)) {
      TStringGrid* grid = grid_;
      // Each text change is written through at once, keyed by the grid coordinates captured when
      // the editor was made.
      QObject::connect(edit, &QLineEdit::textChanged, edit, [grid, col, row](const QString& text) {
        if (!detail::tearingDown) Guarded([&] { grid->EditorTextChanged(col, row, detail::S(text)); });
      });
    }
    // Recorded so SetCells and EditorMode can find the open editor; the QPointer becomes null once
    // the editor is deleted.
    editor_ = editor;
    editorCol_ = col;
    editorRow_ = row;
    return editor;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (QLineEdit* edit = LineEditOf(editor)) {
      // Quiet holds quiet_ for this scope, so the textChanged that setText emits is not written
      // back by EditorTextChanged.
      detail::Quiet quiet(grid_->quiet_);
      edit->setText(Shown(grid_->Cells(grid_->ColOf(index), grid_->RowOf(index))));
    }
  }

  // The cell already took every change of the editor's text.
  void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
    editor->setGeometry(option.rect);
  }

  // The open editor of a cell, or null.
  QWidget* EditorOf(int col, int row) const {
    return editor_ && editorCol_ == col && editorRow_ == row ? editor_.data() : nullptr;
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // Focus lost to another window or to a popup skips the base filter, which would otherwise
      // commit and close the editor.
      if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  TStringGrid* grid_;
  mutable QPointer<QWidget> editor_;
  mutable int editorCol_ = -1;
  mutable int editorRow_ = -1;
};

// The table: asks the grid before the user's click or key moves the current cell,
// reports mouse presses anywhere on it, and paints the corner cell's text.
class GridWidget : public QTableWidget {
 public:
  // Installs the delegate and the fixed headers, and filters both headers and their viewports so
  // presses there reach MousePressed. The first QAbstractButton child found is taken as the
  // corner.
  explicit GridWidget(TStringGrid* grid) : grid_(grid) {
    delegate_ = new CellDelegate(grid, this);
    setItemDelegate(delegate_);
    setWordWrap(true);
    setHorizontalHeader(new FixedHeader(Qt::Horizontal, grid, this));
    setVerticalHeader(new FixedHeader(Qt::Vertical, grid, this));
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
      header->setSectionsClickable(false);
      header->setHighlightSections(false);
      header->setMinimumSectionSize(4);
      header->installEventFilter(this);
      header->viewport()->installEventFilter(this);
    }
    if ((corner_ = findChild<QAbstractButton*>())) corner_->installEventFilter(this);
  }

  CellDelegate* Delegate() const { return delegate_; }
  // Opens the cell's editor if it has one (quietly, unlike the public edit slot).
  void OpenEditor(const QModelIndex& index) {
    // Passing AllEditTriggers opens the editor whatever the configured triggers are.
    if (index.isValid()) QTableWidget::edit(index, AllEditTriggers, nullptr);
  }

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    const QModelIndex next = QTableWidget::moveCursor(action, modifiers);
    // Invalid targets and no-op moves pass through, as does every move during teardown, when no
    // handler is asked.
    if (!next.isValid() || next == currentIndex() || detail::tearingDown) return next;
    // A refused move keeps the current index, so the cursor stays put.
    return grid_->AskSelect(grid_->ColOf(next), grid_->RowOf(next)) ? next : currentIndex();
  }

  void mousePressEvent(QMouseEvent* event) override {
    bool swallow = false;
    grid_->MousePressed(viewport(), event->position().toPoint(), event->button(), event->modifiers(), swallow);
    // A swallowed press, by any button but the left or on a refused cell, never reaches the view,
    // so the current cell stays.
    if (swallow) return;
    QTableWidget::mousePressEvent(event);
    // In immediate edit mode a click on the current cell opens its editor at once.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && index == currentIndex() &&
        (editTriggers() & CurrentChanged))
      OpenEditor(index);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (detail::tearingDown) return false;
    // Presses on a header or header viewport are reported but passed on (false), so header actions
    // such as resizing still happen.
    if (event->type() == QEvent::MouseButtonPress && watched != corner_) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      bool swallow = false;
      grid_->MousePressed(static_cast<QWidget*>(watched), mouse->position().toPoint(), mouse->button(),
                          mouse->modifiers(), swallow);
      return false;
    }
    if (watched == corner_ && event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      bool swallow = false;
      grid_->MousePressed(corner_, mouse->position().toPoint(), mouse->button(), mouse->modifiers(), swallow);
      return true;  // the corner does not select the whole table
    }
    if (watched == corner_ && event->type() == QEvent::Paint) {
      PaintCorner();
      return true;
    }
    return QTableWidget::eventFilter(watched, event);
  }

 private:
  // Paints the corner as a single header section with the text of cell (0,0). StyleItem applies
  // alignment, background and font to a throwaway item whose values are then read.
  void PaintCorner() {
    QTableWidgetItem look;
    look.setTextAlignment(Qt::AlignCenter);
    grid_->StyleItem(0, 0, look);
    QStylePainter painter(corner_);
    QStyleOptionHeader option;
    option.initFrom(corner_);
    option.rect = corner_->rect();
    option.position = QStyleOptionHeader::OnlyOneSection;
    option.text = Shown(grid_->Cells(0, 0));
    option.textAlignment = Qt::Alignment(look.textAlignment());
    if (look.background().style() != Qt::NoBrush) {
      option.palette.setBrush(QPalette::Button, look.background());
      option.palette.setBrush(QPalette::Window, look.background());
    }
    painter.setFont(look.font());
    painter.save();  // the style may leave the painter clipped
    // The 4 px matches the 2 px margin on each side of the wrapped text; e.g. text 60 px wide in a
    // 62 px corner exceeds 58 and wraps.
    if (QFontMetrics(look.font()).horizontalAdvance(option.text) <= option.rect.width() - 4) {
      painter.drawControl(QStyle::CE_Header, option);
    } else {
      // Text wider than the cell breaks into lines, like the grid's other multi-line
      // cells, instead of losing its end.
      painter.drawControl(QStyle::CE_HeaderSection, option);
      painter.drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextWordWrap, option.text.trimmed());
    }
    painter.restore();
    DrawFixedLines(painter, option.rect, grid_->FixedLineColor());
  }

  TStringGrid* grid_;
  CellDelegate* delegate_;
  QAbstractButton* corner_ = nullptr;
};

// ---- TStringGrid

TStringGrid::TStringGrid(TWinControl* parent, std::string name)
    : TWinControl(parent, std::move(name), new GridWidget(this)) {
  Widget()->setSelectionMode(QAbstractItemView::SingleSelection);
  // A new grid is 5 by 5 with one fixed row and one fixed column; SetOptions then applies the
  // initial options_.
  SetColCount(5);
  SetRowCount(5);
  SetFixedCols(1);
  SetFixedRows(1);
  SetOptions(options_);
}

TStringGrid::~TStringGrid() = default;

QTableWidget* TStringGrid::Widget() const { return static_cast<QTableWidget*>(Handle()); }

// Table indexes leave out the fixed cells, so the fixed counts are added: with one fixed column,
// table column 0 is grid column 1.
int TStringGrid::ColOf(const QModelIndex& index) const { return index.column() + fixedCols_; }
int TStringGrid::RowOf(const QModelIndex& index) const { return index.row() + fixedRows_; }

void TStringGrid::SetColCount(int count) {
  // At least one column; each stored row is resized, keeping the strings that still fit.
  colCount_ = std::max(count, 1);
  for (auto& row : cells_) row.resize(colCount_);
  Resize();
}

void TStringGrid::SetRowCount(int count) {
  // At least one row; new rows get colCount_ empty strings, and shrinking drops rows from the end.
  cells_.resize(std::max(count, 1), std::vector<std::string>(colCount_));
  Resize();
}

void TStringGrid::SetFixedLineColor(const QColor& color) {
  fixedLineColor_ = color;
  Widget()->horizontalHeader()->viewport()->update();
  Widget()->verticalHeader()->viewport()->update();
  if (QWidget* corner = Widget()->findChild<QAbstractButton*>()) corner->update();
}

void TStringGrid::SetFixedCols(int count) {
  // Clamped to 0 or 1, matching the single header that shows fixed cells.
  fixedCols_ = std::clamp(count, 0, 1);
  Resize();
}

void TStringGrid::SetFixedRows(int count) {
  fixedRows_ = std::clamp(count, 0, 1);
  Resize();
}

// Sizes the table to the non-fixed part, e.g. 5 columns with 1 fixed gives 4 table columns. It
// shows each header only while its fixed line exists and re-shows every cell so items and flags
// match the new layout.
void TStringGrid::Resize() {
  QTableWidget* w = Widget();
  w->setColumnCount(std::max(colCount_ - fixedCols_, 0));
  w->setRowCount(std::max(RowCount() - fixedRows_, 0));
  w->horizontalHeader()->setVisible(fixedRows_ > 0);
  w->verticalHeader()->setVisible(fixedCols_ > 0);
  w->horizontalHeader()->setFixedHeight(fixedRowHeight_);
  w->verticalHeader()->setFixedWidth(fixedColWidth_);
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < colCount_; ++c) ShowCell(c, r);
  // A grid starts on its first non-fixed cell, without asking.
  if (!w->currentIndex().isValid() && w->rowCount() > 0 && w->columnCount() > 0) w->setCurrentCell(0, 0);
}

std::string TStringGrid::Cells(int col, int row) const {
  // Out-of-range coordinates yield an empty string rather than throwing.
  if (col < 0 || col >= colCount_ || row < 0 || row >= RowCount()) return {};
  return cells_[row][col];
}

void TStringGrid::SetCells(int col, int row, const std::string& text) {
  // Writes outside the grid are ignored.
  if (col < 0 || col >= colCount_ || row < 0 || row >= RowCount()) return;
  cells_[row][col] = text;
  ShowCell(col, row);
  auto* grid = static_cast<GridWidget*>(Widget());
  // An editor open on this cell is updated too, quietly, so the change does not come back through
  // EditorTextChanged.
  if (QLineEdit* edit = LineEditOf(grid->Delegate()->EditorOf(col, row))) {
    detail::Quiet quiet(quiet_);
    edit->setText(Shown(text));
  }
}

void TStringGrid::EditorTextChanged(int col, int row, const std::string& text) {
  // quiet_ blocks writes caused by setText from code; coordinates past the current size, e.g.
  // after a shrink, are dropped.
  if (quiet_ || col >= colCount_ || row >= RowCount()) return;
  cells_[row][col] = text;
  ShowCell(col, row);
}

// Maps a grid cell to the item that shows it, creating that item on first use. Body cells use
// table items, fixed-row cells use horizontal header items and fixed-column cells use vertical
// header items.
QTableWidgetItem* TStringGrid::ItemFor(int col, int row) const {
  QTableWidget* w = Widget();
  if (col >= fixedCols_ && row >= fixedRows_) {
    QTableWidgetItem* item = w->item(row - fixedRows_, col - fixedCols_);
    if (!item) {
      item = new QTableWidgetItem;
      w->setItem(row - fixedRows_, col - fixedCols_, item);
    }
    return item;
  }
  if (row < fixedRows_ && col >= fixedCols_) {
    QTableWidgetItem* item = w->horizontalHeaderItem(col - fixedCols_);
    if (!item) {
      item = new QTableWidgetItem;
      w->setHorizontalHeaderItem(col - fixedCols_, item);
    }
    return item;
  }
  if (col < fixedCols_ && row >= fixedRows_) {
    QTableWidgetItem* item = w->verticalHeaderItem(row - fixedRows_);
    if (!item) {
      item = new QTableWidgetItem;
      w->setVerticalHeaderItem(row - fixedRows_, item);
    }
    return item;
  }
  return nullptr;  // the corner, painted from the cell's text
}

void TStringGrid::ShowCell(int col, int row) {
  QTableWidgetItem* item = ItemFor(col, row);
  if (!item) {
    if (auto* corner = Widget()->findChild<QAbstractButton*>()) corner->update();
    return;
  }
  // Fixed cells are centred and keep their flags; body cells are left-aligned and editable only
  // when CanEditCell allows. StyleItem runs after the alignment, so a subclass can override it.
  const bool fixed = col < fixedCols_ || row < fixedRows_;
  item->setTextAlignment(fixed ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
  StyleItem(col, row, *item);
  item->setText(Shown(cells_[row][col]));
  if (!fixed) {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (CanEditCell(col, row)) flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
  }
}

// A hook for subclasses; the base leaves the item as ShowCell prepared it.
void TStringGrid::StyleItem(int, int, QTableWidgetItem&) const {}

// Re-shows every cell, so changes to options or to what StyleItem returns reach the view.
void TStringGrid::RefreshLooks() {
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < colCount_; ++c) ShowCell(c, r);
}

bool TStringGrid::CanEditCell(int col, int row) const {
  return (options_ & goEditing) && col >= fixedCols_ && row >= fixedRows_;
}

// A frameless QLineEdit named CellEdit, the name LineEditOf looks for; a subclass editor that
// wraps a line edit needs that object name for its text to reach the cell.
QWidget* TStringGrid::CreateCellEditor(int, int, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QStringLiteral("CellEdit"));
  edit->setFrame(false);
  return edit;
}

int TStringGrid::ColWidths(int col) const {
  // Every fixed column reports the one header width.
  if (col < fixedCols_) return fixedColWidth_;
  return Widget()->columnWidth(col - fixedCols_);
}

void TStringGrid::SetColWidths(int col, int width) {
  if (col < 0 || col >= colCount_) return;
  if (col < fixedCols_) {
    fixedColWidth_ = width;
    Widget()->verticalHeader()->setFixedWidth(width);
  } else {
    Widget()->setColumnWidth(col - fixedCols_, width);
  }
}

int TStringGrid::RowHeights(int row) const {
  if (row < fixedRows_) return fixedRowHeight_;
  return Widget()->rowHeight(row - fixedRows_);
}

void TStringGrid::SetRowHeights(int row, int height) {
  if (row < 0 || row >= RowCount()) return;
  if (row < fixedRows_) {
    fixedRowHeight_ = height;
    Widget()->horizontalHeader()->setFixedHeight(height);
  } else {
    Widget()->setRowHeight(row - fixedRows_, height);
  }
}

// Gives the fixed row and every body row the same height; the minimum section size never exceeds
// it, e.g. a height of 2 gives a minimum of 2.
void TStringGrid::SetDefaultRowHeight(int height) {
  defaultRowHeight_ = height;
  fixedRowHeight_ = height;
  Widget()->verticalHeader()->setDefaultSectionSize(height);
  Widget()->verticalHeader()->setMinimumSectionSize(std::min(height, 4));
  Widget()->horizontalHeader()->setFixedHeight(height);
  for (int r = 0; r < Widget()->rowCount(); ++r) Widget()->setRowHeight(r, height);
}

void TStringGrid::SetOptions(unsigned options) {
  options_ = options;
  QTableWidget* w = Widget();
  w->setShowGrid(options & goGridLines);
  w->setSelectionBehavior(options & goRowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  // A selected row always shows; a single selected cell only while the grid has the focus.
  QPalette palette = w->palette();
  // Inactive highlight colours come from the style's standard palette; in cell mode they are set
  // to the base and text colours, so the unfocused selection looks unselected.
  const QPalette standard = w->style()->standardPalette();
  palette.setBrush(QPalette::Inactive, QPalette::Highlight,
                   options & goRowSelect ? standard.brush(QPalette::Inactive, QPalette::Highlight)
                                         : standard.brush(QPalette::Inactive, QPalette::Base));
  palette.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                   options & goRowSelect ? standard.brush(QPalette::Inactive, QPalette::HighlightedText)
                                         : standard.brush(QPalette::Inactive, QPalette::Text));
  w->setPalette(palette);
  w->horizontalHeader()->setSectionResizeMode(options & goColSizing ? QHeaderView::Interactive : QHeaderView::Fixed);
  w->verticalHeader()->setSectionResizeMode(options & goRowSizing ? QHeaderView::Interactive : QHeaderView::Fixed);
  // With goEditing, a double click, the edit key or any typed key opens the editor;
  // goAlwaysShowEditor adds opening on each change of the current cell and on a click of the
  // selected cell.
  QAbstractItemView::EditTriggers triggers = QAbstractItemView::NoEditTriggers;
  if (options & goEditing)
    triggers = QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;
  if (options & goAlwaysShowEditor) triggers |= QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked;
  w->setEditTriggers(triggers);
  RefreshLooks();
}

int TStringGrid::Col() const {
  const QModelIndex current = Widget()->currentIndex();
  // With no current index, the first non-fixed column is reported.
  return current.isValid() ? ColOf(current) : fixedCols_;
}

int TStringGrid::Row() const {
  const QModelIndex current = Widget()->currentIndex();
  return current.isValid() ? RowOf(current) : fixedRows_;
}

void TStringGrid::SetRow(int row) {
  // Rows in the fixed part or past the end are ignored. The current column is kept, and the move
  // does not go through AskSelect.
  if (row < fixedRows_ || row >= RowCount() || Col() < fixedCols_) return;
  Widget()->setCurrentCell(row - fixedRows_, Col() - fixedCols_);
}

// X and Y are in table-widget coordinates. A point left of or above the viewport falls in a fixed
// header if one exists, e.g. a click on the vertical header gives ACol 0. Outside the widget both
// stay -1.
void TStringGrid::MouseToCell(int X, int Y, int& ACol, int& ARow) const {
  QTableWidget* w = Widget();
  const QPoint p = w->viewport()->mapFrom(w, QPoint(X, Y));
  ACol = -1;
  ARow = -1;
  if (!w->rect().contains(X, Y)) return;
  if (p.x() < 0) {
    if (fixedCols_ && X >= w->verticalHeader()->x()) ACol = 0;
  } else if (const int c = w->columnAt(p.x()); c >= 0) {
    ACol = c + fixedCols_;
  }
  if (p.y() < 0) {
    if (fixedRows_ && Y >= w->horizontalHeader()->y()) ARow = 0;
  } else if (const int r = w->rowAt(p.y()); r >= 0) {
    ARow = r + fixedRows_;
  }
}

// Returns the cell's rectangle in widget coordinates, clipped to the widget, so a cell scrolled
// fully out of view gives an empty rectangle; out-of-range cells give a null one.
QRect TStringGrid::CellRect(int col, int row) const {
  QTableWidget* w = Widget();
  if (col < 0 || col >= colCount_ || row < 0 || row >= RowCount()) return {};
  int x, width, y, height;
  if (col < fixedCols_) {
    x = w->verticalHeader()->x();
    width = w->verticalHeader()->width();
  } else {
    x = w->viewport()->x() + w->columnViewportPosition(col - fixedCols_);
    width = w->columnWidth(col - fixedCols_);
  }
  if (row < fixedRows_) {
    y = w->horizontalHeader()->y();
    height = w->horizontalHeader()->height();
  } else {
    y = w->viewport()->y() + w->rowViewportPosition(row - fixedRows_);
    height = w->rowHeight(row - fixedRows_);
  }
  return QRect(x, y, width, height).intersected(w->rect());
}

// An exception from an OnSelectCell handler counts as a refusal and is rethrown into Guarded. An
// accepted cell becomes the only one the delegate opens an editor for.
bool TStringGrid::AskSelect(int col, int row) {
  bool canSelect = true;
  Guarded([&] {
    try {
      Fire(OnSelectCell, this, col, row, canSelect);
    } catch (...) {
      canSelect = false;
      throw;
    }
  });
  if (canSelect) {
    selectedCol_ = col;
    selectedRow_ = row;
  }
  return canSelect;
}

// True only while an editor is open on the accepted cell.
bool TStringGrid::EditorMode() const {
  return static_cast<GridWidget*>(Widget())->Delegate()->EditorOf(selectedCol_, selectedRow_) != nullptr;
}

void TStringGrid::SetEditorMode(bool on) {
  QTableWidget* w = Widget();
  if (on) {
    // Records the current cell as accepted without asking, so the delegate lets OpenEditor
    // through.
    selectedCol_ = Col();
    selectedRow_ = Row();
    static_cast<GridWidget*>(w)->OpenEditor(w->currentIndex());
    return;
  }
  // Clearing the accepted cell also keeps the delegate from opening it again.
  selectedCol_ = selectedRow_ = -1;
  // Moving the current cell onto itself closes a delegate's editor.
  const QModelIndex current = w->currentIndex();
  w->setCurrentIndex(QModelIndex());
  w->setCurrentIndex(current);
}

void TStringGrid::MousePressed(QWidget* source, const QPoint& pos, Qt::MouseButton button,
                               Qt::KeyboardModifiers mods, bool& swallow) {
  // p is in table-widget coordinates, as MouseToCell and OnMouseDown expect.
  const QPoint p = source->mapTo(Widget(), pos);
  if (source == Widget()->viewport()) {
    if (button != Qt::LeftButton) {
      swallow = true;  // only the left button moves the current cell
    } else {
      int col, row;
      MouseToCell(p.x(), p.y(), col, row);
      // Clicks on fixed cells or empty space ask nothing, and only a refused body cell is
      // swallowed; OnMouseDown fires either way.
      if (col >= fixedCols_ && row >= fixedRows_ && !AskSelect(col, row)) swallow = true;
    }
  }
  Guarded([&] { Fire(OnMouseDown, this, ButtonOf(button), ShiftOf(mods, button), p.x(), p.y()); });
}

// ---- RowStrings

int TStringGrid::RowStrings::Add(const std::string& s) {
  // Puts s into the first empty cell of the row and returns its column, or -1 when none is empty;
  // e.g. "a", "", "c" gives column 1.
  for (int c = 0; c < Count(); ++c) {
    if (grid_.Cells(c, row_).empty()) {
      grid_.SetCells(c, row_, s);
      return c;
    }
  }
  return -1;
}

void TStringGrid::RowStrings::Insert(int index, const std::string& s) {
  if (index < 0 || index >= Count()) throw std::out_of_range("Grid index out of range");
  // Shifts the cells from index one place right, dropping the last cell's text, then writes s;
  // e.g. "a", "b", "c" with Insert(1, "x") becomes "a", "x", "b".
  for (int c = Count() - 1; c > index; --c) grid_.SetCells(c, row_, grid_.Cells(c - 1, row_));
  grid_.SetCells(index, row_, s);
}

void TStringGrid::RowStrings::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("Grid index out of range");
  // Shifts the cells after index one place left and empties the last; e.g. "a", "b", "c" with
  // Delete(0) becomes "b", "c", "".
  for (int c = index; c + 1 < Count(); ++c) grid_.SetCells(c, row_, grid_.Cells(c + 1, row_));
  grid_.SetCells(Count() - 1, row_, {});
}

void TStringGrid::RowStrings::Clear() {
  for (int c = 0; c < Count(); ++c) grid_.SetCells(c, row_, {});
}

}  // namespace vcl
