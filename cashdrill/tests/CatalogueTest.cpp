// The main window at start, the catalogue, the field table and the two value stores.
#include "Fixture.h"

namespace cashdrill {
namespace {

// Pins the window exactly as created and shown by the fixture, before any click: captions, input
// limits, timer state and the field grid's layout.
TEST_F(EmulatorTest, OpensOnPaymentWithItsDesign) {
  EXPECT_EQ(form->Caption(), " Tillsim+  emulator (ver. 1.09)");
  EXPECT_EQ(form->OpsGrid->Cells(1, 1), " Оплата");
  EXPECT_EQ(form->OpsGrid->Row(), 1);
  EXPECT_EQ(form->TransGrid->RowCount(), 21);
  EXPECT_EQ(form->ResultLabel->Caption(), "Отсутствует");
  EXPECT_EQ(form->StatusText, "Отсутствует");
  // A single check over the OR of the four flags fails when any one of them is set at start, but
  // does not say which one.
  EXPECT_FALSE(form->LoopActive || form->IsEntryModeCell || form->IsPathCell || form->IsCurrencyCell);

  // The address and port match the Suite defaults. A MaxLength of 15 holds the longest dotted IPv4
  // text, and 5 holds the longest port number, 65535.
  EXPECT_EQ(form->PostIp->Text(), "127.0.0.1");
  EXPECT_EQ(form->PostIp->MaxLength(), 15);
  EXPECT_EQ(form->PostPort->Text(), "2000");
  EXPECT_EQ(form->PostPort->MaxLength(), 5);
  // 90 seconds is also Step::timeLimit's default. The spinner moves in steps of 2 between 5 and
  // 900.
  EXPECT_EQ(form->TimeRun->Value(), 90);
  EXPECT_EQ(form->TimeRun->MinValue(), 5);
  EXPECT_EQ(form->TimeRun->MaxValue(), 900);
  EXPECT_EQ(form->TimeRun->Increment(), 2);
  EXPECT_EQ(form->BtnExec->Caption(), "Выполнить");
  EXPECT_EQ(form->BtnLoopExec->Caption(), "Выполнить в цикле");
  EXPECT_FALSE(form->Timer1->Enabled());
  EXPECT_EQ(form->Timer1->Interval(), 100);
  EXPECT_FALSE(form->Timer2->Enabled());
  EXPECT_EQ(form->FB->Title(), "Выберите каталог:");
  EXPECT_EQ(form->N1->Caption(), "Копировать");
  // The ellipsis editor is bound to column 3 only, the request column, so only request cells get
  // the "..." button.
  EXPECT_EQ(form->TransGrid->CellEditor(3), form->EditCellEditor1);
  EXPECT_EQ(form->EditCellEditor1->EllipsisCaption(), "...");

  // Headers and widths share one column index 0..4, so each header is checked together with its
  // own width.
  const char* headers[] = {" ID  поля", "Описание   поля", "Имя поля", "Запрос", "Ответ"};
  const int widths[] = {40, 222, 136, 166, 230};
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(form->TransGrid->Cells(c, 0), headers[c]);
    EXPECT_EQ(form->TransGrid->ColWidths(c), widths[c]);
  }
  EXPECT_EQ(form->OpsGrid->ColWidths(0), 40);
  EXPECT_EQ(form->OpsGrid->ColWidths(1), 205);
  EXPECT_EQ(form->LeftPanel->Width(), 239);
}

TEST_F(EmulatorTest, CatalogueCellsKeepTheirPadding) {
  // Codes are compared with their blanks. Row 10's code has one blank fewer than the others, and
  // rows 3 and 12 both show code 4, all pinned as the cells hold them.
  const char* codes[] = {"  1", "  2", "  4", " 29", " 61", " 62", " 26", " 13", " 59", " 3", " 71", "  4", " 79", " 80"};
  const char* names[] = {" Оплата", " Снятие наличных", " Отмена", " Возврат", " Платеж (коммунальный)",
                         " Платеж в сторону 3-х лиц", " Проверка соединения", " Баланс", " Сверка итогов",
                         " Пополнение счета (Кредит)", " Кредит ваучер", " Отмена кредита", " Получение параметров",
                         " Загрузка параметров"};
  EXPECT_EQ(form->OpsGrid->Cells(0, 0), "  Код");
  EXPECT_EQ(form->OpsGrid->Cells(1, 0), "  Название операции");
  // Row 0 holds the headers and rows 1..14 the operations. The ASSERT stops the test before the
  // loop could read rows that do not exist.
  ASSERT_EQ(form->OpsGrid->RowCount(), 15);
  for (int r = 1; r <= 14; ++r) {
    EXPECT_EQ(form->OpsGrid->Cells(0, r), codes[r - 1]) << "row " << r;
    EXPECT_EQ(form->OpsGrid->Cells(1, r), names[r - 1]) << "row " << r;
  }
}

TEST_F(EmulatorTest, FieldTableHoldsTheDefinedFieldsOnly) {
  int defined = 0;
  // An empty entry counts as an undefined ID. Exactly 28 IDs have an entry, and ID 1 is one of the
  // gaps.
  for (const auto& entry : form->FieldTable) defined += !entry.empty();
  EXPECT_EQ(defined, 28);
  EXPECT_TRUE(form->FieldTable[1].empty());
  // Entries are indexed by field ID: column 1 is the description, 2 the property name and 3 the
  // default request value.
  EXPECT_EQ(form->FieldTable[82][1], "Код провайдера ");
  EXPECT_EQ(form->FieldTable[89][1], "Путь к файлам параметров ");
  EXPECT_EQ(form->FieldTable[90][1], "Данные для печати на чеке ");
  EXPECT_EQ(form->FieldTable[89][3], "X");  // the parameters path at start
  EXPECT_EQ(form->FieldTable[12][2], "TRACK2");

  // Unknown IDs leave the row alone; "*" takes the default.
  auto row = form->TransGrid->Rows(1);
  // Neither ID 100 nor the undefined ID 1 touches the row, so its first cell still reads "0"
  // afterwards.
  form->LoadFieldRow(100, row, "*");
  form->LoadFieldRow(1, row, "*");
  EXPECT_EQ(form->TransGrid->Cells(0, 1), "0");
  form->LoadFieldRow(27, row, "*");
  // Loading a defined ID fills the ID, description, name and default request value, and empties
  // the response cell.
  EXPECT_EQ(row.ToVector(), (std::vector<std::string>{"27", "Логический номер терминала", "CRMID (LogicalTerminalID)",
                                                      "00000001", ""}));
}

TEST_F(EmulatorTest, RequestMarkersAreNotCollectedAndResponseMarkersNotStored) {
  vcl::TXStringGrid& grid = *form->TransGrid;
  grid.SetCells(3, RowOf(field::kAmount), "");     // emptied by the user
  grid.SetCells(3, RowOf(field::kCurrencyCode), "840");  // typed
  // These ASSERTs are preconditions: the template must hold the marker "X" for CVV2 and " " for
  // the date-time, so the later checks really test marker handling.
  ASSERT_EQ(Request(field::kCVV2), "X");
  ASSERT_EQ(Request(field::kTransDateTime), " ");
  form->ReqValues[47] = "stale";
  form->RespValues[39] = "stale";
  ASSERT_TRUE(form->CollectRequest());
  // An emptied cell and a typed cell are both collected as shown.
  EXPECT_EQ(form->GetRequestValue(field::kAmount), "");
  EXPECT_EQ(form->GetRequestValue(field::kCurrencyCode), "840");
  // Both markers are collected as empty strings, which means not sent.
  EXPECT_EQ(form->GetRequestValue(field::kCVV2), "");
  EXPECT_EQ(form->GetRequestValue(field::kTransDateTime), "");
  // The operation code comes from the chosen catalogue row, without the cell's padding.
  EXPECT_EQ(form->GetRequestValue(field::kOperationCode), "1");
  // Out-of-range IDs on either side read as empty rather than failing.
  EXPECT_EQ(form->GetRequestValue(-1), "");
  EXPECT_EQ(form->GetRequestValue(100), "");
  // Collecting clears the response store, so the value planted for ID 39 is gone.
  EXPECT_EQ(form->RespValues[39], "");

  // None of the three markers is stored for ID 19. IDs 100 and -1 are dropped.
  for (const char* marker : {"", " ", "X"}) form->SetResponseValue(19, marker);
  form->SetResponseValue(100, "lost");
  form->SetResponseValue(-1, "lost");
  form->SetResponseValue(39, "0");
  form->SetResponseValue(90, "line 1~\r\nline 2~\r\n");
  form->ShowResponse();
  EXPECT_EQ(grid.Cells(4, RowOf(field::kTextResponse)), "");
  EXPECT_EQ(grid.Cells(4, RowOf(field::kStatus)), "0");
  // The receipt text keeps its tildes and CR LF pairs byte for byte.
  EXPECT_EQ(grid.Cells(4, RowOf(field::kReceiptData)), "line 1~\r\nline 2~\r\n");
}

TEST_F(EmulatorTest, BottomRowAndGridFitTheWindowAsItResizes) {
  // The resize only takes effect after the message loop runs. The grid's right edge and the bottom
  // panel's lower edge must then meet the new 900×600 size exactly.
  form->Handle()->resize(900, 600);
  vcl::ProcessMessages();
  // The buttons stay inside the window, right of the result group.
  EXPECT_LE(form->BtnLoopExec->Left() + form->BtnLoopExec->Width(), form->BottomPanel->Width());
  EXPECT_GT(form->BtnExec->Left(), form->ResultGroup->Left() + form->ResultGroup->Width());
  EXPECT_EQ(form->TransGrid->Left() + form->TransGrid->Width(), 900);
  EXPECT_EQ(form->BottomPanel->Top() + form->BottomPanel->Height(), 600);
}

}  // namespace
}  // namespace cashdrill
