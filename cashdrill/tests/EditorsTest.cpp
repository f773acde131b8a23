// The request field editors: what can be selected, the card entry mode and its effect
// on the card number, the currency picker, the input box, the folder browser and the
// copy of a response cell.
#include <QDir>
#include <filesystem>

#include "Fixture.h"

namespace cashdrill {
namespace {

namespace fs = std::filesystem;

// Answers the next entry mode picker: item `mode`, then OK (or cancel with -1).
void AnswerEntryMode(t::ModalAnswers& answers, int mode) {
  // The radio item is picked by index, so `mode` is both the entry mode and the item index, 0..6.
  answers.AnswerForm([mode](vcl::TForm& picker) {
    if (mode < 0) return;  // closed with Cancel
    t::ClickItem(t::Find<vcl::TRadioGroup>(picker, "RG"), mode);
    t::Click(t::Find<vcl::TButton>(picker, "Button1"));
  });
}

TEST_F(EmulatorTest, PickersOfferTheirItemsWithTheirRunsOfBlanks) {
  struct Mode {
    const char* label;
    int blanks;
  };
  // Each item is its label, a run of blanks of its own length, and then the index in brackets. For
  // example, mode 1 is its label, 78 blanks and "(1)".
  const Mode modes[] = {{"Способ ввода неопределен", 52},
                        {"Ручной ввод", 78},
                        {"Ввод карты через считыватель магнитной полосы", 13},
                        {"Ввод карты через чиповый/магнитный считыватель", 10},
                        {"Ввод EMV карты через считыватель магнитной полосы", 4},
                        {"Ввод карты через чиповый считыватель", 30},
                        {"Оплата наличными", 66}};
  TPOSEntrySelect& entry = *form->POSEntrySelect;
  ASSERT_EQ(entry.RG->Items().Count(), 7);
  for (int m = 0; m < 7; ++m)
    EXPECT_EQ(entry.RG->Items()[m], std::string(modes[m].label) + std::string(modes[m].blanks, ' ') + "(" +
                                        std::to_string(m) + ")");
  // Item 3 is preselected, the same mode the grid starts in.
  EXPECT_EQ(entry.RG->ItemIndex(), 3);
  EXPECT_EQ(entry.Caption(), "Выберите способ ввода карты");
  EXPECT_EQ(entry.ClientWidth(), 349);
  EXPECT_EQ(entry.ClientHeight(), 209);

  TCurrencySelect& currency = *form->CurrencySelect;
  EXPECT_EQ(currency.RG->Caption(), "  Валюты  ");
  // Each currency item ends with its numeric code in brackets, padded so the items line up: 15, 12
  // and 16 blanks.
  EXPECT_EQ(currency.RG->Items().ToVector(),
            (std::vector<std::string>{"Рубль" + std::string(15, ' ') + "( 643 )", "Доллар" + std::string(12, ' ') + "( 840 )",
                                      "Евро" + std::string(16, ' ') + "( 978 )"}));
  EXPECT_EQ(currency.ClientWidth(), 244);
  EXPECT_EQ(currency.ClientHeight(), 206);
}

TEST_F(EmulatorTest, FixedTextsOperationCodeAndNotSentCellsCannotBeEdited) {
  vcl::TXStringGrid& grid = *form->TransGrid;
  ClickRequest(field::kAmount);
  ASSERT_TRUE(t::CellEditorOpen(grid));
  const int row = RowOf(field::kAmount);
  // A click on the description or name column moves the selection to the request column of the
  // same row.
  for (int col : {1, 2}) {
    t::ClickCell(grid, col, row);
    EXPECT_EQ(grid.Col(), 3) << "column " << col;
  }
  // A click on any of these request cells is refused, so the selection stays on the amount row.
  for (int id : {field::kOperationCode, field::kTransDateTime, field::kTextResponse}) {  // the last two are " "
    ClickRequest(id);
    EXPECT_EQ(grid.Row(), row) << "field " << id;
  }
  // A response cell can be selected, but it never opens an editor.
  t::ClickCell(grid, 4, RowOf(field::kTextResponse));  // a response cell: selected, no editor
  EXPECT_EQ(grid.Col(), 4);
  EXPECT_FALSE(t::CellEditorOpen(grid));
  ClickRequest(field::kAuthorizationCode);
  // Unlike the card number in a manual mode, clicking this " " cell does not turn it into "X".
  EXPECT_EQ(Request(field::kAuthorizationCode), " ");
}

TEST_F(EmulatorTest, CardNumberAndExpiryAreTypedOnlyInManualModes) {
  vcl::TXStringGrid& grid = *form->TransGrid;
  // Default mode 3: refused, stays " ".
  ClickRequest(field::kPAN);
  EXPECT_NE(grid.Row(), RowOf(field::kPAN));
  EXPECT_EQ(Request(field::kPAN), " ");

  for (int mode = 0; mode <= 6; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    t::ModalAnswers answers;
    AnswerEntryMode(answers, mode);
    ClickRequest(field::kCardEntryMode);  // the editor may be open there already: the refused clicks left it
    t::ClickEllipsis(grid);
    ASSERT_EQ(form->EntryMode, mode);
    EXPECT_EQ(Request(field::kCardEntryMode), std::to_string(mode));
    // Modes 0, 1 and 6 count as manual. Mode 2: both clicks are refused and the cell keeps " ".
    // Mode 6: the first click turns " " into "X" and is refused, and the second click selects the
    // row.
    const bool manual = mode <= 1 || mode == 6;
    for (int id : {field::kPAN, field::kCardExpiryDate}) {
      ClickRequest(id);  // the first attempt turns " " into "X" and is refused
      EXPECT_EQ(Request(id), manual ? "X" : " ");
      EXPECT_NE(grid.Row(), RowOf(id));
      ClickRequest(id);
      EXPECT_EQ(grid.Row() == RowOf(id), manual);
      EXPECT_EQ(Request(id), manual ? "X" : " ");
    }
    // Back to " " for the next mode: what the first selection in it makes of " ".
    for (int id : {field::kPAN, field::kCardExpiryDate}) grid.SetCells(3, RowOf(id), " ");
  }
  // A number typed in a manual mode is sent until the cell is selected in mode 2.
  ClickRequest(field::kPAN);
  ClickRequest(field::kPAN);
  t::TypeInCell(grid, "4111111111111111");
  ClickRequest(field::kPAN);  // a value of two or more characters stays in a manual mode
  EXPECT_EQ(Request(field::kPAN), "4111111111111111");
  t::ModalAnswers answers;
  AnswerEntryMode(answers, 2);
  ClickRequest(field::kCardEntryMode);
  t::ClickEllipsis(grid);
  // Choosing mode 2 does not clear the number by itself: it is still collected. Only the next
  // selection of the PAN cell outside a manual mode resets it to " ".
  ASSERT_TRUE(form->CollectRequest());
  EXPECT_EQ(form->GetRequestValue(field::kPAN), "4111111111111111");
  ClickRequest(field::kPAN);
  EXPECT_EQ(Request(field::kPAN), " ");
}

TEST_F(EmulatorTest, TheEntryModeIsTakenFromTheCellWhenThePickerIsCancelled) {
  vcl::TXStringGrid& grid = *form->TransGrid;
  t::ModalAnswers answers;
  ClickRequest(field::kCardEntryMode);
  // When the picker is cancelled, the mode is parsed from the cell text, here "6".
  t::TypeInCell(grid, "6");
  AnswerEntryMode(answers, -1);
  t::ClickEllipsis(grid);
  EXPECT_EQ(form->EntryMode, 6);
  EXPECT_EQ(Request(field::kCardEntryMode), "6");

  // Text that is no number: the standard error box, and the mode stays.
  t::TypeInCell(grid, "abc");
  AnswerEntryMode(answers, -1);
  answers.PressButton(vcl::IDOK);
  t::ClickEllipsis(grid);
  EXPECT_EQ(form->EntryMode, 6);
  EXPECT_EQ(answers.Seen().back().text, "'6abc' is not a valid integer value");
  // The conversion error box is titled with the application's title.
  EXPECT_EQ(answers.Seen().back().caption, vcl::Application->Title());
}

TEST_F(EmulatorTest, TheCurrencyPickerWritesTheCodeAndStartsAgainAtRouble) {
  vcl::TXStringGrid& grid = *form->TransGrid;
  vcl::TRadioGroup& rg = *form->CurrencySelect->RG;
  EXPECT_EQ(rg.Items()[1], "Доллар            ( 840 )");
  t::ModalAnswers answers;
  int openedWith = -1;
  answers.AnswerForm([&](vcl::TForm& picker) {
    openedWith = rg.ItemIndex();
    t::ClickItem(rg, 1);
    // Return on the OK button confirms the picker just as a click does.
    t::Key(t::Find<vcl::TButton>(picker, "Button1"), Qt::Key_Return);
  });
  ClickRequest(field::kCurrencyCode);
  t::ClickEllipsis(grid);
  EXPECT_EQ(Request(field::kCurrencyCode), "840");
  // The picker opens at item 0 whatever was chosen before, and is set back to 0 after an OK.
  EXPECT_EQ(openedWith, 0);
  EXPECT_EQ(rg.ItemIndex(), 0);

  // On cancel the cell keeps "840" and the group keeps item 2, because the reset to item 0 follows
  // only an OK.
  answers.AnswerForm([&](vcl::TForm&) { t::ClickItem(rg, 2); }, vcl::mrCancel);
  t::ClickEllipsis(grid);
  EXPECT_EQ(Request(field::kCurrencyCode), "840");
  EXPECT_EQ(rg.ItemIndex(), 2);  // a cancel keeps the user's last pick
  EXPECT_EQ(answers.Seen().at(0).caption, " Выберите валюту операции");
}

TEST_F(EmulatorTest, TheInputBoxShowsTheOldValueInQuotesWithoutTheMarker) {
  vcl::TXStringGrid& grid = *form->TransGrid;
  t::ModalAnswers answers;
  std::string prompt, initial;
  auto record = [&](vcl::TForm& box) {
    prompt = t::Find<vcl::TLabel>(box, "Prompt").Caption();
    initial = t::Find<vcl::TEdit>(box, "Value").Text();
  };
  answers.AnswerForm([&](vcl::TForm& box) {
    record(box);
    t::Type(t::Find<vcl::TEdit>(box, "Value"), "123");
    t::Click(t::Find<vcl::TButton>(box, "OK"));
  });
  ClickRequest(field::kCVV2);  // CVV2, "X"
  t::ClickEllipsis(grid);
  // The marker "X" is not shown as an old value: the prompt quotes an empty string and the edit
  // starts empty.
  EXPECT_EQ(prompt, "Исходное значение: \"\"");
  EXPECT_EQ(initial, "");
  EXPECT_EQ(Request(field::kCVV2), "123");
  EXPECT_EQ(answers.Seen().at(0).caption, "Введите новое значение поля");

  // The second box quotes the value typed before, and cancelling it leaves the cell unchanged.
  answers.AnswerForm(record, vcl::mrCancel);
  t::ClickEllipsis(grid);
  EXPECT_EQ(prompt, "Исходное значение: \"123\"");
  EXPECT_EQ(Request(field::kCVV2), "123");
}

TEST_F(EmulatorTest, TheFolderBrowserStartsAtTheProgramThenAtTheLastChoice) {
  vcl::TXStringGrid& grid = *form->TransGrid;
  // canonicalPath resolves links, so the folder the browser reports can be compared as a string.
  const std::string root = QDir(programDir.path()).canonicalPath().toStdString();
  const std::string chosen = root + "/Параметры";
  // The path is the root, one "/" and 128 − root.size() − 1 characters, 128 bytes in all. A path
  // of exactly 128 bytes must be refused.
  const std::string tooLong = root + "/" + std::string(128 - root.size() - 1, 'p');  // 128 bytes
  // These characters have no Windows-1251 form, so this folder is refused for its encoding rather
  // than its length.
  const std::string foreign = root + "/参数";
  for (const std::string& dir : {chosen, tooLong, foreign}) fs::create_directories(fs::u8path(dir));

  // Catalogue row 13's template has the parameters path field, so the cell can be clicked.
  ChooseOperation(13);
  ClickRequest(field::kPathParameters);
  std::string openedAt;
  t::ModalAnswers answers;
  answers.AnswerForm([&](vcl::TForm& browser) {
    openedAt = t::BrowserFolder(browser);
    t::ChooseFolder(browser, chosen);
  });
  t::ClickEllipsis(grid);
  EXPECT_EQ(openedAt, root);
  EXPECT_EQ(Request(field::kPathParameters), chosen);
  EXPECT_EQ(form->ParamPath, chosen);

  // After each refused choice, the error box is confirmed with OK. The browser then reopens at the
  // last accepted folder, and ParamPath keeps that folder.
  for (const std::string& refused : {tooLong, foreign}) {
    answers.AnswerForm([&](vcl::TForm& browser) {
      openedAt = t::BrowserFolder(browser);
      t::ChooseFolder(browser, refused);
    });
    answers.PressButton(vcl::IDOK);
    t::ClickEllipsis(grid);
    EXPECT_EQ(openedAt, chosen);
    EXPECT_EQ(form->ParamPath, chosen);
    EXPECT_EQ(Request(field::kPathParameters), chosen);
  }
  // Seen() lists each modal in turn: 0 and 1 are browsers, 2 is the length error, 3 a browser and
  // 4 the encoding error.
  EXPECT_EQ(answers.Seen()[2].text, "Длина пути к файлам параметров превышает 128 байт!");
  EXPECT_EQ(answers.Seen()[2].caption, "Ошибка");
  EXPECT_EQ(answers.Seen()[4].caption, "Ошибка");
  EXPECT_NE(answers.Seen()[4].text.find("Windows-1251"), std::string::npos);

  answers.AnswerForm();  // cancelled: nothing changes
  t::ClickEllipsis(grid);
  EXPECT_EQ(Request(field::kPathParameters), chosen);

  ChooseOperation(14);
  // Choosing operation 14 reloads its template, so the cell shows the marker "X" again.
  EXPECT_EQ(Request(field::kPathParameters), "X");
}

TEST_F(EmulatorTest, ARightClickOnAResponseCellCopiesItExactly) {
  vcl::TXStringGrid& grid = *form->TransGrid;
  ASSERT_TRUE(form->CollectRequest());
  form->SetResponseValue(90, "ЧЕК 1~\r\nИТОГ 1001~\r\n");
  form->ShowResponse();

  // Nothing to copy: no menu.
  t::ClickCell(grid, 4, RowOf(field::kTextResponse), Qt::RightButton);
  // A request cell, a header cell and the corner cell give no menu either.
  t::ClickCell(grid, 3, RowOf(field::kReceiptData), Qt::RightButton);
  t::ClickCell(grid, 4, 0, Qt::RightButton);
  t::ClickCell(grid, 0, 0, Qt::RightButton);
  EXPECT_FALSE(t::MenuShown(*form->PopMenu));

  t::ClickCell(grid, 4, RowOf(field::kReceiptData), Qt::RightButton);
  ASSERT_TRUE(t::MenuShown(*form->PopMenu));
  t::ClickMenuItem(*form->N1);
  // The copy keeps the CR LF pairs and tildes exactly as stored.
  EXPECT_EQ(vcl::Clipboard()->AsText(), "ЧЕК 1~\r\nИТОГ 1001~\r\n");
}

}  // namespace
}  // namespace cashdrill
