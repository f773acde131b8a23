// The request templates of the 14 operations, and what a change of operation resets.
#include <sstream>
#include <vector>

#include "Fixture.h"

namespace cashdrill {
namespace {

// The template matrix: field ID, then its request value in operations 1 to 14;
// "-" where the field is not part of the operation, "_" for the not-sent marker " ".
const char* const kMatrix[] = {
    "0|1001|1001|X|X|1001|1001|-|_|-|1001|1001|X|-|-",
    "4|643|643|643|643|643|643|-|643|-|643|643|643|-|-",
    "6|_|_|_|_|_|_|-|_|-|_|_|_|-|-",
    "8|3|3|3|3|3|3|-|3|-|3|3|3|-|-",
    "10|_|_|_|_|_|_|-|_|-|_|_|_|-|-",
    "11|_|_|_|_|_|_|-|_|-|_|_|_|-|-",
    "13|_|_|X|_|_|_|-|-|-|-|-|X|-|-",
    "14|_|_|_|X|_|_|-|-|-|_|_|_|-|-",
    "15|_|_|_|_|_|_|_|_|_|_|_|_|-|-",
    "19|_|_|_|_|_|_|_|_|_|_|_|_|_|_",
    "21|_|_|_|_|_|_|-|_|_|_|_|-|-|-",
    "23|_|_|_|_|_|_|-|_|-|_|_|_|-|-",
    "25|1|2|4|29|61|62|26|13|59|3|71|4|79|80",
    "26|_|_|_|_|_|_|-|_|_|_|X|_|-|-",
    "27|00000001|00000002|00000001|00000001|00000001|00000001|00000001|00000001|00000001|00000002|00000002|00000002|-|-",
    "34|-|-|X|-|-|-|-|-|-|-|-|3|-|-",
    "39|_|_|_|_|_|_|_|_|_|_|_|_|_|_",
    "47|X|X|-|X|X|X|-|X|-|-|-|-|-|-",
    "53|-|-|-|-|-|-|-|-|-|_|_|-|-|-",
    "54|-|-|-|-|-|-|-|_|-|-|-|-|-|-",
    "80|-|-|-|-|X|X|-|-|-|-|-|-|-|-",
    "81|-|-|-|-|X|X|-|-|-|-|-|-|-|-",
    "82|-|-|-|-|-|X|-|-|-|-|-|-|-|-",
    "89|-|-|-|-|-|-|-|-|-|-|-|-|X|X",
    "90|_|_|_|_|_|_|-|_|-|_|_|_|-|-",
    "92|_|_|_|_|_|_|-|_|-|_|_|_|-|-",
    "93|_|_|_|_|_|_|_|_|_|_|_|_|-|-",
};

struct Expected {
  int id;
  std::string value;
};

// The fields of operation `op` in matrix order (ascending ID).
std::vector<Expected> ExpectedFields(int op) {
  std::vector<Expected> fields;
  for (const char* line : kMatrix) {
    std::stringstream in(line);
    std::string cell;
    std::getline(in, cell, '|');
    const int id = std::stoi(cell);
    for (int i = 1; i <= op; ++i) std::getline(in, cell, '|');
    if (cell == "-") continue;
    fields.push_back({id, cell == "_" ? " " : cell});
  }
  return fields;
}

TEST_F(EmulatorTest, EveryOperationShowsItsTemplateCellByCell) {
  const int counts[kOperationCount] = {20, 20, 20, 20, 22, 23, 6, 19, 8, 19, 19, 19, 4, 4};
  vcl::TXStringGrid& grid = *form->TransGrid;
  for (int op = 1; op <= kOperationCount; ++op) {
    SCOPED_TRACE("operation " + std::to_string(op));
    ChooseOperation(op);
    const std::vector<Expected> fields = ExpectedFields(op);
    ASSERT_EQ(static_cast<int>(fields.size()), counts[op - 1]);
    ASSERT_EQ(grid.RowCount(), counts[op - 1] + 1);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const int row = static_cast<int>(i) + 1;
      EXPECT_EQ(grid.Cells(0, row), std::to_string(fields[i].id)) << "row " << row;
      EXPECT_EQ(grid.Cells(1, row), form->FieldTable[fields[i].id][1]) << "row " << row;
      EXPECT_EQ(grid.Cells(2, row), form->FieldTable[fields[i].id][2]) << "row " << row;
      EXPECT_EQ(grid.Cells(3, row), fields[i].value) << "field " << fields[i].id;
      EXPECT_EQ(grid.Cells(4, row), "") << "row " << row;
    }
    EXPECT_EQ(grid.RowHeights(0), 30);
  }
}

TEST_F(EmulatorTest, ASwitchOfOperationDropsWhatWasTypedAndResetsThePicker) {
  ClickRequest(field::kAmount);
  t::TypeInCell(*form->TransGrid, "777");
  EXPECT_EQ(Request(field::kAmount), "777");
  form->RespValues[19] = "old response";
  form->ShowResponse();

  // The entry mode picker is left at mode 1.
  t::ModalAnswers answers;
  answers.AnswerForm([](vcl::TForm& picker) {
    t::ClickItem(t::Find<vcl::TRadioGroup>(picker, "RG"), 1);
    t::Click(t::Find<vcl::TButton>(picker, "Button1"));
  });
  ClickRequest(field::kCardEntryMode);
  t::ClickEllipsis(*form->TransGrid);
  ASSERT_EQ(form->EntryMode, 1);

  ChooseOperation(8);  // "Баланс": the amount is shown for its response only
  EXPECT_EQ(Request(field::kAmount), " ");
  // The editor does not stay on a row that now holds another field.
  EXPECT_FALSE(t::CellEditorOpen(*form->TransGrid));
  const std::string before = form->TransGrid->Cells(3, form->TransGrid->Row());
  t::Type(*form->TransGrid, "9");
  EXPECT_FALSE(t::CellEditorOpen(*form->TransGrid));
  EXPECT_EQ(form->TransGrid->Cells(3, form->TransGrid->Row()), before);
  ChooseOperation(1);
  EXPECT_EQ(Request(field::kAmount), "1001");
  EXPECT_EQ(form->TransGrid->Cells(4, RowOf(field::kTextResponse)), "");
  EXPECT_EQ(form->POSEntrySelect->RG->ItemIndex(), 3);
  EXPECT_EQ(form->EntryMode, 1);  // the remembered mode stays
}

TEST_F(EmulatorTest, ARowOutsideTheCatalogueLeavesNoOperation) {
  bool canSelect = false;
  form->OpsGridSelectCell(form->OpsGrid, 1, 15, canSelect);
  EXPECT_TRUE(canSelect);
  EXPECT_EQ(form->TransGrid->RowCount(), 2);
  EXPECT_EQ(form->TransGrid->Cells(0, 1), "");
  EXPECT_FALSE(form->CollectRequest());
}

}  // namespace
}  // namespace cashdrill
