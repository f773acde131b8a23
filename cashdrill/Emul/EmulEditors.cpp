// The request field editors: which request cells can be selected, the special editors
// behind the ellipsis button, and the copy of a response cell.
#include <QPoint>
#include <QWidget>
#include <array>
#include <tuple>

#include "CurrencySel/CurrencySel.h"
#include "Emul/Emul.h"
#include "POSEntrySel/POSEntrySel.h"
#include "host/codec.h"
#include "host/paths.h"

namespace cashdrill {

namespace {

constexpr int kRequestCol = 3;
constexpr int kResponseCol = 4;
// The terminal program keeps the parameters path in a 128-byte buffer of 8-bit text.
constexpr std::size_t kMaxPathBytes = 128;

}  // namespace

void TForm1::TransGridSelectCell(TObject* Sender, int ACol, int ARow, bool& CanSelect) {
  // A refused attempt leaves the editor where it was, so the flags must keep telling
  // which editor its ellipsis button opens.
  const std::array<bool, 3> before = {IsEntryModeCell, IsPathCell, IsCurrencyCell};
  SelectRequestCell(Sender, ACol, ARow, CanSelect);
  if (!CanSelect) std::tie(IsEntryModeCell, IsPathCell, IsCurrencyCell) = std::tuple(before[0], before[1], before[2]);
}

void TForm1::SelectRequestCell(TObject*, int ACol, int ARow, bool& CanSelect) {
  CanSelect = false;
  IsEntryModeCell = IsPathCell = IsCurrencyCell = false;
  if (ARow <= 0 || ACol < kRequestCol) return;
  CanSelect = true;
  if (ACol == kResponseCol) return;
  const std::string request = TransGrid->Cells(kRequestCol, ARow);
  if (request == " ") CanSelect = false;
  const int id = FieldIdOf(TransGrid->Cells(0, ARow));
  if (id == field::kOperationCode) CanSelect = false;
  if (id == field::kPAN || id == field::kCardExpiryDate) {
    // Card number and expiry are typed only in the undefined, manual and cash modes.
    if (EntryMode <= 1 || EntryMode == 6) {
      if (host::utf8::charCount(request) < 2) TransGrid->SetCells(kRequestCol, ARow, "X");
    } else {
      CanSelect = false;
      TransGrid->SetCells(kRequestCol, ARow, " ");
    }
  }
  if (ACol == kRequestCol) {
    IsCurrencyCell = id == field::kCurrencyCode;
    IsEntryModeCell = id == field::kCardEntryMode;
    IsPathCell = id == field::kPathParameters;
  }
}

void TForm1::EditCellEditor1ElipsisClick(TObject*) {
  if (IsEntryModeCell) {
    if (POSEntrySelect->ShowModal() == vcl::mrOk)
      EditCellEditor1->SetText(std::to_string(POSEntrySelect->RG->ItemIndex()));
    EntryMode = vcl::StrToInt(EditCellEditor1->Text());
  } else if (IsPathCell) {
    FB->SetDirectory(ParamPath == "X" ? host::programFolder().string() : ParamPath);
    if (!FB->Execute()) return;
    const std::string path = FB->Directory();
    const std::string bytes = host::cp1251::fromUtf8(path);
    if (host::cp1251::toUtf8(bytes) != path) {
      vcl::MessageBox("Путь к файлам параметров содержит символы, которых нет в кодировке Windows-1251!", "Ошибка",
                      vcl::MB_OK);
    } else if (bytes.size() >= kMaxPathBytes) {
      vcl::MessageBox("Длина пути к файлам параметров превышает 128 байт!", "Ошибка", vcl::MB_OK);
    } else {
      ParamPath = path;
      EditCellEditor1->SetText(path);
    }
  } else if (IsCurrencyCell) {
    static constexpr std::array<const char*, 3> kCodes = {"643", "840", "978"};
    if (CurrencySelect->ShowModal() == vcl::mrOk) {
      const int item = CurrencySelect->RG->ItemIndex();
      if (item >= 0 && item < static_cast<int>(kCodes.size())) EditCellEditor1->SetText(kCodes[item]);
      CurrencySelect->RG->SetItemIndex(0);
    }
  } else {
    std::string value = EditCellEditor1->Text();
    if (value == "X") value.clear();
    if (vcl::InputQuery("Введите новое значение поля", "Исходное значение: \"" + value + "\"", value))
      EditCellEditor1->SetText(value);
  }
}

void TForm1::TransGridMouseDown(TObject*, vcl::TMouseButton Button, vcl::TShiftState, int X, int Y) {
  if (Button != vcl::TMouseButton::mbRight) return;
  int col = -1, row = -1;
  TransGrid->MouseToCell(X, Y, col, row);
  // Only response cells: the column header is not a value to copy.
  if (col != kResponseCol || row < 1) return;
  CopyText = TransGrid->Cells(col, row);
  if (CopyText.empty()) return;
  const QPoint at = TransGrid->Handle()->mapToGlobal(QPoint(X, Y));
  PopMenu->Popup(at.x(), at.y());
}

void TForm1::N1Click(TObject*) { vcl::Clipboard()->SetAsText(CopyText); }

}  // namespace cashdrill
