// The main window's fixed content: start-up, the field table, the two value stores
// and the templates applied when an operation is chosen.
#include "Emul/Emul.h"

#include "POSEntrySel/POSEntrySel.h"
#include "core/Record.h"

namespace cashdrill {

namespace {

// Guards every index into ReqValues, RespValues and FieldTable, which all hold kFieldCount
// entries; negative IDs are rejected too.
bool InRange(int id) { return id >= 0 && id < kFieldCount; }

}  // namespace

TForm1::TForm1(vcl::TComponent* owner) : vcl::TForm(owner, "Form1") { CreateDesign(); }

// Clears the field table through the same handler the design binds.
TForm1::~TForm1() { FormDestroy(this); }

void TForm1::FormCreate(TObject*) {
  LoopActive = false;
  OpsGrid->SetCells(0, 0, "  Код");
  OpsGrid->SetCells(1, 0, "  Название операции");
  for (int i = 0; i < kOperationCount; ++i) {
    OpsGrid->SetCells(0, i + 1, std::string(kOperations[i].code));
    OpsGrid->SetCells(1, i + 1, std::string(kOperations[i].name));
  }
  StatusText = "Отсутствует";
  IsEntryModeCell = IsPathCell = IsCurrencyCell = false;
  for (int id = 0; id < kFieldCount; ++id) FieldTable[id].clear();
  for (const FieldDef& def : kFieldDefs) {
    // The path-parameters field takes ParamPath as its default, which stays "X" until a folder is
    // chosen, instead of the table's own default.
    FieldTable[def.id] = {std::to_string(def.id), std::string(def.description), std::string(def.name),
                          def.id == field::kPathParameters ? ParamPath : std::string(def.defaultValue)};
  }
  // Loads the first catalogue row's template, then puts the selection on column 4 of its first
  // field.
  bool canSelect = true;
  OpsGridSelectCell(OpsGrid, 1, 1, canSelect);
  TransGridSelectCell(TransGrid, 4, 1, canSelect);
}

void TForm1::FormDestroy(TObject*) {
  for (auto& entry : FieldTable) entry.clear();
}

void TForm1::LoadFieldRow(int ID, vcl::TStrings& row, const std::string& value) const {
  if (!InRange(ID) || FieldTable[ID].empty()) return;
  const std::vector<std::string>& def = FieldTable[ID];
  row.Clear();
  // Every entry except the last is copied. With the definition {"4", description, name, "643"} and
  // the value "*", the row becomes "4", description, name, "643".
  for (std::size_t i = 0; i + 1 < def.size(); ++i) row.Add(def[i]);
  row.Add(value == "*" ? def.back() : value);
}

bool TForm1::CollectRequest() {
  ReqValues.fill({});
  RespValues.fill({});
  // A grid holding only the header and one row counts as having nothing to send.
  if (TransGrid->RowCount() == 2) return false;
  for (int r = 1; r < TransGrid->RowCount(); ++r) {
    const int id = FieldIdOf(TransGrid->Cells(0, r));
    const std::string value = TransGrid->Cells(3, r);
    // Column 0 holds the field ID and column 3 the request value; values that IsValue rejects
    // leave the store entry empty.
    if (InRange(id) && IsValue(value)) ReqValues[id] = value;
  }
  return true;
}

void TForm1::ShowResponse() {
  if (TransGrid->RowCount() == 2) return;
  for (int r = 1; r < TransGrid->RowCount(); ++r) {
    const int id = FieldIdOf(TransGrid->Cells(0, r));
    // A row whose ID is out of range gets a blank response cell.
    TransGrid->SetCells(4, r, InRange(id) ? RespValues[id] : std::string());
  }
}

std::string TForm1::GetRequestValue(int ID) const { return InRange(ID) ? ReqValues[ID] : std::string(); }

void TForm1::SetResponseValue(int ID, const std::string& text) {
  if (InRange(ID) && IsValue(text)) RespValues[ID] = text;
}

void TForm1::OpsGridSelectCell(TObject*, int, int ARow, bool& CanSelect) {
  CanSelect = true;
  // The open editor would otherwise stay on whatever field its row holds next, even
  // one that cannot be edited; the user selects a cell of the new operation first.
  TransGrid->SetEditorMode(false);
  for (int r = 1; r < TransGrid->RowCount(); ++r) {
    auto row = TransGrid->Rows(r);
    row.Clear();
  }
  TransGrid->SetRowHeights(0, 30);
  // The picker is null until it is created, so its reset to item 3 is skipped before then.
  if (POSEntrySelect) POSEntrySelect->RG->SetItemIndex(3);
  // A row outside the catalogue leaves the header plus one empty row.
  if (ARow < 1 || ARow > kOperationCount) {
    TransGrid->SetRowCount(2);
    return;
  }
  int fields = 0;
  for (const TemplateRow& t : kTemplates) {
    // The values are indexed by operation, with catalogue row 1 at index 0; a null entry means the
    // field is not part of that operation.
    const char* value = t.values[ARow - 1];
    if (!value) continue;
    ++fields;
    // The grid may still be short from a smaller operation.
    if (TransGrid->RowCount() <= fields) TransGrid->SetRowCount(fields + 1);
    auto row = TransGrid->Rows(fields);
    // A value equal to the field's default is passed as "*", so LoadFieldRow takes it from the
    // table; the comparison is by content, through std::string.
    LoadFieldRow(t.id, row, value == FieldTable[t.id].back() ? std::string("*") : std::string(value));
  }
  // This also drops any rows left over from a larger operation shown before.
  TransGrid->SetRowCount(fields + 1);
}

}  // namespace cashdrill
