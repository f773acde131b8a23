// The form design of the main window: controls, their design values and the
// binding of their events. No logic lives here; the handlers are in the other
// SetupUnit sources.
#include <QFont>
#include <string>
#include <vector>

#include "SetupUnit/SetupUnit.h"
#include "rules/Design.h"

namespace velcor {

namespace {

using vcl::TWinControl;

// Geometry shared by the pages. Rows of a label and a field are kRow apart; a label
// sits kLabelDrop below its field's top so that their texts share a baseline. Heights
// leave room for a font a point larger than the window's own.
constexpr int kPageMargin = 8;
// Groups span 465 of the page's width from x 8, ending at 473. Right-hand fields inside groups
// keep 12 pixels from that edge, e.g. 465 − 236 − 12 = 217 for the baud group.
constexpr int kGroupWidth = 465;
constexpr int kFieldHeight = 24;
constexpr int kRow = 30;
constexpr int kLabelDrop = 5;
constexpr int kCheckHeight = 22;

// Places a label sized by its own caption: it keeps the width and height it already has and only
// moves, its top 5 below the field's, so a field at 28 gets a label at 33.
vcl::TLabel* MakeLabel(TWinControl* parent, std::string name, const std::string& caption, int left,
                       int fieldTop) {
  auto* label = new vcl::TLabel(parent, std::move(name));
  label->SetCaption(caption);
  label->SetBounds(left, fieldTop + kLabelDrop, label->Width(), label->Height());
  return label;
}

// Every group starts at the page margin and has the shared width; only top and height vary.
vcl::TGroupBox* MakeGroup(TWinControl* parent, std::string name, const std::string& caption, int top,
                          int height) {
  auto* group = new vcl::TGroupBox(parent, std::move(name));
  group->SetCaption(caption);
  group->SetBounds(kPageMargin, top, kGroupWidth, height);
  return group;
}

// Name, length limit, text and enabled state come from the design table the command line
// shares.
vcl::TEdit* MakeEdit(TWinControl* parent, Control id, int left, int top, int width) {
  // Text and enabled state are set here at creation, before any handler is bound.
  const ControlDesign& d = design(id);
  auto* edit = new vcl::TEdit(parent, std::string(d.name));
  edit->SetMaxLength(d.maxLength);
  edit->SetText(std::string(d.text));
  edit->SetEnabled(d.enabled);
  edit->SetBounds(left, top, width, kFieldHeight);
  return edit;
}

// Copies the design table's items into strings, the form the list controls' Assign takes.
std::vector<std::string> ItemsOf(Control id) {
  const ControlDesign& d = design(id);
  return {d.items.begin(), d.items.end()};
}

// Port and reader combos get no items here; lists with fixed content pass theirs from the design
// table.
vcl::TComboBox* MakeCombo(TWinControl* parent, std::string name, vcl::TComboBoxStyle style, int left,
                          int top, int width, const std::vector<std::string>& items = {}) {
  auto* combo = new vcl::TComboBox(parent, std::move(name), style);
  combo->Items().Assign(items);
  combo->SetBounds(left, top, width, kFieldHeight);
  return combo;
}

// Checked and enabled state come from the design table; the caption and the place come from the
// caller.
vcl::TCheckBox* MakeCheck(TWinControl* parent, Control id, const std::string& caption, int left, int top,
                          int width) {
  const ControlDesign& d = design(id);
  auto* check = new vcl::TCheckBox(parent, std::string(d.name));
  check->SetCaption(caption);
  check->SetChecked(d.checked);
  check->SetEnabled(d.enabled);
  check->SetBounds(left, top, width, kCheckHeight);
  return check;
}

vcl::TRadioGroup* MakeRadioGroup(TWinControl* parent, std::string name, const std::string& caption,
                                 int columns, const std::vector<std::string>& items, int left, int top,
                                 int width, int height) {
  auto* group = new vcl::TRadioGroup(parent, std::move(name));
  group->SetCaption(caption);
  group->Items().Assign(items);
  group->SetColumns(columns);
  group->SetBounds(left, top, width, height);
  return group;
}

}  // namespace

void TForm1::CreateDesign() {
  // The edition decides which tab, parking rows and service buttons exist or show below.
  const Edition& ed = edition();

  SetCaption("  Конфигуратор Tormela");
  SetClientSize(497, 629);
  SetStayOnTop(true);
  // Centred on the screen, unlike the dialogs, which centre on their main form.
  SetPosition(vcl::TPosition::poScreenCenter);
  // Fixed positions in a fixed-size window need a fixed font size: the desktop's
  // family at the size the layout was measured in. Controls inherit it.
  QFont font = Handle()->font();
  font.setPointSize(9);
  Handle()->setFont(font);

  // A direct child of the form, 485 wide from x 6, leaving 6 on each side of the form's 497.
  PageControl1 = new vcl::TPageControl(this, "PageControl1");
  // The page control ends at 6 + 578 = 584, above the Save and Close row at 593.
  PageControl1->SetBounds(6, 6, 485, 578);
  GlobalSet = new vcl::TTabSheet(PageControl1, "GlobalSet");
  GlobalSet->SetCaption("Настройка устройств");
  ConnectSet = new vcl::TTabSheet(PageControl1, "ConnectSet");
  ConnectSet->SetCaption("Параметры");
  VendingPage = new vcl::TTabSheet(PageControl1, "VendingPage");
  VendingPage->SetCaption("Настройка вендинга");
  // The vending tab exists in every edition, so its controls and bindings below need no checks;
  // only its tab hides.
  VendingPage->SetTabVisible(ed.vending);

  using vcl::TComboBoxStyle::csDropDown;
  using vcl::TComboBoxStyle::csDropDownList;

  // ---- "Настройка устройств"
  // Port combos in the groups share one column, right of the widest short label.
  constexpr int kPortX = 90;
  constexpr int kPortWidth = 120;
  // 236 in group coordinates; plus the page margin it gives the page-level field column 244.
  constexpr int kRightX = 236;  // second column of the groups

  // Groups stack 8 apart: 8 to 130, 138 to 204, 212 to 334.
  auto* contactless = MakeGroup(GlobalSet, "ContactlessGB", " Ридер бесконтактных карт ", 8, 122);
  MakeLabel(contactless, "ExtTerm_Label", "COM-порт:", 12, 28);
  ExtTerm_PC = MakeCombo(contactless, "ExtTerm_PC", csDropDownList, kPortX, 28, kPortWidth);
  RiderLCD_CB = MakeCheck(contactless, Control::RiderLCD_CB, "Ридер с экраном", 12, 66, 200);
  // Spans the group's height from 20 to 114, beside the port row and the screen check box.
  BaudRG = MakeRadioGroup(contactless, "BaudRG", " Скорость порта ", 2, ItemsOf(Control::BaudRG),
                          kRightX, 20, kGroupWidth - kRightX - 12, 94);

  auto* contact = MakeGroup(GlobalSet, "ContactGB", " Ридер/диспенсер контактных карт ", 138, 66);
  MakeLabel(contact, "MC_Rider_Label", "COM-порт:", 12, 28);
  // Same x 90 and width 120 as the other port combos.
  MC_RiderCBox = MakeCombo(contact, "MC_RiderCBox", csDropDownList, kPortX, 28, kPortWidth);
  MakeLabel(contact, "MC_Rider_Baud_Label", "Скорость порта:", kRightX, 28);
  // x 345 leaves room for the longer label; width 465 − 345 − 12 = 108.
  MC_Rider_BaudList = MakeCombo(contact, "MC_Rider_BaudList", csDropDownList, 345, 28, kGroupWidth - 345 - 12,
                                ItemsOf(Control::MC_Rider_BaudList));

  auto* pinPad = MakeGroup(GlobalSet, "PinPadGB", " Пин-Клавиатура  ", 212, 122);
  MakeLabel(pinPad, "CB_EPP_Label", "Модель:", 12, 28);
  CB_EPP = MakeCombo(pinPad, "CB_EPP", csDropDownList, kPortX, 28, kPortWidth,
                     ItemsOf(Control::CB_EPP));
  CB_DynKeysLoad = MakeCheck(pinPad, Control::CB_DynKeysLoad, "Динамическая загрузка мастер-ключей   ", 12, 62,
                             320);
  MaxPinLength_Label = MakeLabel(pinPad, "MaxPinLength_Label", "Максимальная длина пин-кода (авто-ввод):", 12, 88);
  // The label and the spin edit each take their enabled state from the table, so they can start
  // greyed together.
  MaxPinLength_Label->SetEnabled(design(Control::MaxPinLength_Label).enabled);
  MaxPin_Length = new vcl::TSpinEdit(pinPad, "MaxPin_Length");
  const ControlDesign& pinLength = design(Control::MaxPin_Length);
  MaxPin_Length->SetMinValue(pinLength.min);
  MaxPin_Length->SetMaxValue(pinLength.max);
  MaxPin_Length->SetIncrement(1);
  MaxPin_Length->SetMaxLength(pinLength.maxLength);
  MaxPin_Length->SetValue(pinLength.value);
  MaxPin_Length->SetBounds(310, 88, 50, kFieldHeight);
  MaxPin_Length->SetEnabled(pinLength.enabled);

  // Reader names from PC/SC are long, so the reader combos take the rest of the row.
  constexpr int kBodyFieldX = kPageMargin + kRightX;
  // Page coordinates: 8 + 236 = 244 and width 8 + 465 − 244 = 229, so the field ends at 473, flush
  // with the groups' right edge.
  constexpr int kBodyFieldWidth = kPageMargin + kGroupWidth - kBodyFieldX;
  // 14 below the pin pad group's bottom at 334; rows follow at 348, 378, 408 and 438.
  constexpr int kReaderTop = 348;
  MakeLabel(GlobalSet, "ScReader_Label", "SAM-ридер для шифрования: ", kPageMargin, kReaderTop);
  // An editable drop-down, unlike the port lists: a reader name can be typed as well as picked.
  ScReader_CB = MakeCombo(GlobalSet, "ScReader_CB", csDropDown, kBodyFieldX, kReaderTop, kBodyFieldWidth);
  ScReaderPark_Label = MakeLabel(GlobalSet, "ScReaderPark_Label", "SAM-ридер для парковочных карт: ", kPageMargin,
                                 kReaderTop + kRow);
  ScReaderPark_CB = MakeCombo(GlobalSet, "ScReaderPark_CB", csDropDown, kBodyFieldX, kReaderTop + kRow, kBodyFieldWidth);
  ParkID_Label = MakeLabel(GlobalSet, "ParkID_Label", "ID устройства парковки:", kPageMargin, kReaderTop + 2 * kRow);
  // ParkID and BinRange share the reader rows' column 244, with widths 60 and 90.
  ParkID = MakeEdit(GlobalSet, Control::ParkID, kBodyFieldX, kReaderTop + 2 * kRow, 60);
  BinRange_Label = MakeLabel(GlobalSet, "BinRange_Label", "BIN электронного счета:", kPageMargin, kReaderTop + 3 * kRow);
  BinRange = MakeEdit(GlobalSet, Control::BinRange, kBodyFieldX, kReaderTop + 3 * kRow, 90);
  // The parking rows hide as a whole outside the parking edition; the encryption reader row above
  // always shows.
  for (vcl::TControl* parking : std::vector<vcl::TControl*>{ScReaderPark_Label, ScReaderPark_CB, ParkID_Label,
                                                             ParkID, BinRange_Label, BinRange})
    parking->SetVisible(ed.parking);

  BitBtn2 = new vcl::TBitBtn(GlobalSet, "BitBtn2");
  BitBtn2->SetCaption("Обнаружить устройства ... ");
  BitBtn2->SetBounds(kPageMargin, 512, 220, 28);
  // Disabled as well as hidden, and its click is bound only in the service edition.
  BitBtn2->SetVisible(ed.service);
  BitBtn2->SetEnabled(ed.service);

  // ---- "Параметры"
  // Every edit of this page starts in one column, right of its widest label.
  constexpr int kEditX = 310;  // inside a group
  // At page level the column is the margin plus 310, giving 318, the same page x as edits at 310
  // inside a group at 8.
  MakeLabel(ConnectSet, "TCPPort_Label", "Порт TCP для подключения:", kPageMargin, 12);
  TCPPortEdit = MakeEdit(ConnectSet, Control::TCPPortEdit, kPageMargin + kEditX, 12, 60);

  // The loader group spans 46 to 172, below the TCP port row at 12.
  auto* loader = MakeGroup(ConnectSet, "LoaderGB", " Настройка сервера загрузки параметров ", 46, 126);
  MakeLabel(loader, "TID_Label", "TID устройства (TMS):", 12, 28);
  TID = MakeEdit(loader, Control::TID, kEditX, 28, 90);
  MakeOfflineCB = MakeCheck(loader, Control::MakeOfflineCB, "Использовать локальную  загрузку параметров", 12, 62,
                            360);
  Label1 = MakeLabel(loader, "Label1", "TCP/IP адрес : порт", 12, 92);
  Label1->SetEnabled(design(Control::Label1).enabled);
  // The address runs from 160 to 294, the ':' label sits at 300 and the port at the common column
  // 310.
  IPAdr = MakeEdit(loader, Control::IPAdr, 160, 92, 134);
  Label65 = MakeLabel(loader, "Label65", ":", 300, 92);
  Label65->SetEnabled(design(Control::Label65).enabled);
  IPPort = MakeEdit(loader, Control::IPPort, kEditX, 92, 60);
  HyperTmsProtocol = MakeCheck(loader, Control::HyperTmsProtocol, "Загрузка с HypercomTM", 12, 122, 200);
  // Created in every edition, so its binding needs no null check; only visibility follows the
  // edition.
  HyperTmsProtocol->SetVisible(shownIn(Control::HyperTmsProtocol, ed));
  HyperSSL_CB = MakeCheck(loader, Control::HyperSSL_CB, "Использовать SSL", 236, 122, 200);
  HyperSSL_CB->SetVisible(shownIn(Control::HyperSSL_CB, ed));

  auto* hostReply = MakeGroup(ConnectSet, "HostReplyGB", "  Обработка отсутствия ответа от хоста  ", 180, 114);
  MakeLabel(hostReply, "ResponseTimeout_Label", "Макс. время ожидания ответа от хоста, сек:", 12, 28);
  // Both host-reply edits use the common column 310, 40 wide.
  ResponseTimeout = MakeEdit(hostReply, Control::ResponseTimeout, kEditX, 28, 40);
  MakeLabel(hostReply, "NumReplyRevers_Label", "Кол-во попыток 'автоматической отмены' :", 12, 28 + kRow);
  NumReplyRevers = MakeEdit(hostReply, Control::NumReplyRevers, kEditX, 28 + kRow, 40);
  // A note tied to no field: its text sits at 85, just under the retry edit, which ends at 82.
  MakeLabel(hostReply, "NumReplyRevers_Note", "(значение '0' - бесконечное кол-во попыток)", 12, 80);

  LogCB = MakeCheck(ConnectSet, Control::LogCB, "Включить логирование операций", kPageMargin, 306, 300);
  // 26 below LogCB: one check-box height of 22 plus 4.
  ShortLogCB = MakeCheck(ConnectSet, Control::ShortLogCB, "Вести краткий лог", kPageMargin, 332, 300);
  ShortLogCB->SetVisible(shownIn(Control::ShortLogCB, ed));

  // Created and bound in every edition, but shown only in the service one.
  ImportBtn = new vcl::TButton(ConnectSet, "ImportBtn");
  ImportBtn->SetCaption("Импорт базы параметров ...");
  ImportBtn->SetBounds(kPageMargin, 512, 220, 28);
  ImportBtn->SetVisible(ed.service);
  FolderBrowser1 = new vcl::TFolderBrowser(this, "FolderBrowser1");
  FolderBrowser1->SetTitle(" Укажите каталог, содержащий файлы данных:");

  // These three exist only in the service edition; elsewhere their pointers stay null, which the
  // bindings below check.
  if (ed.service) {
    ScriptBtn = new vcl::TButton(ConnectSet, "ScriptBtn");
    ScriptBtn->SetCaption("Скрипт X.25 ...");
    // The two script buttons share row 344, side by side at 8 and 196; the log button sits below
    // at 380.
    ScriptBtn->SetBounds(kPageMargin, 344, 180, 28);
    LoaderScriptBtn = new vcl::TButton(ConnectSet, "LoaderScriptBtn");
    LoaderScriptBtn->SetCaption("Скрипт загрузки X.25 ...");
    LoaderScriptBtn->SetBounds(kPageMargin + 188, 344, 200, 28);
    LogBtn = new vcl::TButton(ConnectSet, "LogBtn");
    LogBtn->SetCaption("Лог транзакций ...");
    LogBtn->SetBounds(kPageMargin, 380, 180, 28);
  }

  // ---- "Настройка вендинга"
  auto* vendDevices = MakeGroup(VendingPage, "VendDevicesGB", "  Устройства ", 8, 96);
  MakeLabel(vendDevices, "MDB_Rider_Label", "COM-порт для MDB контроллера:", 12, 28);
  // kBodyFieldX, a page-level column, is reused here inside a group, so these combos sit at page x
  // 252.
  MDB_RiderCBox = MakeCombo(vendDevices, "MDB_RiderCBox", csDropDownList, kBodyFieldX, 28, kPortWidth);
  MakeLabel(vendDevices, "Prn_Label", "COM-порт для связи с принтером:", 12, 28 + kRow);
  Prn_CBox = MakeCombo(vendDevices, "Prn_CBox", csDropDownList, kBodyFieldX, 28 + kRow, kPortWidth);

  // Timeout edits line up right of the widest timeout label.
  constexpr int kVendEditX = 336;
  auto* vendParams = MakeGroup(VendingPage, "VendParamsGB", "  Параметры Вендинга  ", 112, 378);
  // One column: the mode choices stack in the 120-pixel height.
  VendMode_BG = MakeRadioGroup(vendParams, "VendMode_BG", " Режим работы ", 1,
                               ItemsOf(Control::VendMode_BG), 12, 22, 200, 120);
  MakeLabel(vendParams, "VendMaxAmount_Label", "Макс. сумма кредита:", 228, 26);
  // Right-aligned: 465 − 12 − 60 = 393, so the edit ends 12 inside the group.
  VendMaxAmount = MakeEdit(vendParams, Control::VendMaxAmount, kGroupWidth - 12 - 60, 26, 60);
  MakeLabel(vendParams, "VendMaxAmount_Note", "( 0 - неопределенная )", 228, 48);
  // Two columns at x 228, width 465 − 228 − 12 = 225, right of the mode group.
  VendScale_BG = MakeRadioGroup(vendParams, "VendScale_BG", " Единица валюты кредита ", 2, ItemsOf(Control::VendScale_BG), 228,
                                76, kGroupWidth - 228 - 12, 66);

  // Below the mode and scale groups, which both end at 142; timeout rows at 156, 186, 216 and 246.
  constexpr int kTimeoutTop = 156;
  MakeLabel(vendParams, "PreSelectTimeout_Label", "Время удержания предвыбора товара, сек:", 12, kTimeoutTop);
  PreSelectTimeout = MakeEdit(vendParams, Control::PreSelectTimeout, kVendEditX, kTimeoutTop, 40);
  MakeLabel(vendParams, "DispenseTimeout_Label", "Длительность выдачи товара, сек      (0 - авто):", 12,
            kTimeoutTop + kRow);
  DispenseTimeout = MakeEdit(vendParams, Control::DispenseTimeout, kVendEditX, kTimeoutTop + kRow, 40);
  MakeLabel(vendParams, "SessionTimeout_Label", "Ожидание выбора товара, сек  (0 - бесконечно):", 12,
            kTimeoutTop + 2 * kRow);
  SessionTimeout = MakeEdit(vendParams, Control::SessionTimeout, kVendEditX, kTimeoutTop + 2 * kRow, 40);
  MakeLabel(vendParams, "RestoreSessionTimeout_Label", "Время удержания статуса 'ОДОБРЕНО', сек:", 12,
            kTimeoutTop + 3 * kRow);
  RestoreSessionTimeout = MakeEdit(vendParams, Control::RestoreSessionTimeout, kVendEditX, kTimeoutTop + 3 * kRow,
                                   40);

  NotCloseSessionCB = MakeCheck(vendParams, Control::NotCloseSessionCB, "Включить поддержку MultiVend:", 12, 280, 300);
  VendPollingCB = MakeCheck(vendParams, Control::VendPollingCB, "Отработка VEND через POLLING:", 12, 308, 300);

  MakeLabel(vendParams, "TimingMDB_Label", "Жесткость тайминга обмена по MDB:", 12, 340);
  TimingMDB = new vcl::TTrackBar(vendParams, "TimingMDB");
  TimingMDB->SetRange(design(Control::TimingMDB).min, design(Control::TimingMDB).max);
  TimingMDB->SetPageSize(1);
  TimingMDB->SetFrequency(1);
  TimingMDB->SetPosition(design(Control::TimingMDB).value);
  // x 262 clears the label; width 465 − 262 − 12 = 191.
  TimingMDB->SetBounds(262, 336, kGroupWidth - 262 - 12, 30);

  // ---- Below the pages
  SaveBtn = new vcl::TBitBtn(this, "SaveBtn");
  SaveBtn->SetCaption("Сохранить");
  // Save and Close are right-aligned: Close ends at 391 + 100 = 491, the page control's right edge
  // 6 + 485.
  SaveBtn->SetBounds(283, 593, 100, 28);
  // Starts disabled; nothing in this design enables it.
  SaveBtn->SetEnabled(false);
  BitBtn1 = new vcl::TBitBtn(this, "BitBtn1");
  BitBtn1->SetCaption("Закрыть");
  BitBtn1->SetBounds(391, 593, 100, 28);
  BitBtn1->SetDefault(true);

  PageControl1->SetActivePage(GlobalSet);
  // Focus starts on Close, not on a field.
  SetActiveControl(BitBtn1);

  // ---- Events, bound after the design values so that setting those ran no handler.
  OnCreate = [this](TObject* s) { FormCreate(s); };

  // Text and value controls bind OnChange, radio groups and check boxes OnClick. Each gets its own
  // handler, except the shared lists below.
  TCPPortEdit->OnChange = [this](TObject* s) { TCPPortEditChange(s); };
  TID->OnChange = [this](TObject* s) { TIDChange(s); };
  IPAdr->OnChange = [this](TObject* s) { IPAdrChange(s); };
  IPPort->OnChange = [this](TObject* s) { IPPortChange(s); };
  NumReplyRevers->OnChange = [this](TObject* s) { NumReplyReversChange(s); };
  ResponseTimeout->OnChange = [this](TObject* s) { ResponseTimeoutChange(s); };
  ParkID->OnChange = [this](TObject* s) { ParkIDChange(s); };
  BinRange->OnChange = [this](TObject* s) { BinRangeChange(s); };
  VendMaxAmount->OnChange = [this](TObject* s) { VendMaxAmountChange(s); };
  PreSelectTimeout->OnChange = [this](TObject* s) { PreSelectTimeoutChange(s); };
  DispenseTimeout->OnChange = [this](TObject* s) { DispenseTimeoutChange(s); };
  SessionTimeout->OnChange = [this](TObject* s) { SessionTimeoutChange(s); };
  RestoreSessionTimeout->OnChange = [this](TObject* s) { RestoreSessionTimeoutChange(s); };
  MaxPin_Length->OnChange = [this](TObject* s) { MaxPin_LengthChange(s); };
  TimingMDB->OnChange = [this](TObject* s) { TimingMDBChange(s); };

  BaudRG->OnClick = [this](TObject* s) { BaudRGClick(s); };
  VendScale_BG->OnClick = [this](TObject* s) { VendScale_BGClick(s); };
  VendMode_BG->OnClick = [this](TObject* s) { VendMode_BGClick(s); };

  RiderLCD_CB->OnClick = [this](TObject* s) { RiderLCD_CBClick(s); };
  ShortLogCB->OnClick = [this](TObject* s) { ShortLogCBClick(s); };
  HyperTmsProtocol->OnClick = [this](TObject* s) { HyperTmsProtocolClick(s); };
  HyperSSL_CB->OnClick = [this](TObject* s) { HyperSSL_CBClick(s); };
  NotCloseSessionCB->OnClick = [this](TObject* s) { NotCloseSessionCBClick(s); };
  VendPollingCB->OnClick = [this](TObject* s) { VendPollingCBClick(s); };
  LogCB->OnClick = [this](TObject* s) { LogCBClick(s); };
  MakeOfflineCB->OnClick = [this](TObject* s) { MakeOfflineCBClick(s); };
  CB_DynKeysLoad->OnClick = [this](TObject* s) { CB_DynKeysLoadClick(s); };

  // Four port lists and the contact reader's baud list share one handler, which gets the changed
  // list as sender.
  for (vcl::TComboBox* portList : {ExtTerm_PC, MC_RiderCBox, MC_Rider_BaudList, MDB_RiderCBox, Prn_CBox})
    portList->OnChange = [this](TObject* s) { ExtTerm_PCChange(s); };
  for (vcl::TComboBox* readerList : {ScReader_CB, ScReaderPark_CB})
    readerList->OnChange = [this](TObject* s) { ScReader_CBChange(s); };
  CB_EPP->OnChange = [this](TObject* s) { CB_EPPChange(s); };

  // The reader list event has no sender, so the form is passed as one.
  PCSCConnector1.OnReaderListChange = [this] { PCSCConnector1ReaderListChange(this); };

  SaveBtn->OnClick = [this](TObject* s) { SaveBtnClick(s); };
  BitBtn1->OnClick = [this](TObject* s) { BitBtn1Click(s); };
  // Bound even where the button is hidden.
  ImportBtn->OnClick = [this](TObject* s) { ImportBtnClick(s); };
  // Null outside the service edition, hence the checks.
  if (ScriptBtn) ScriptBtn->OnClick = [this](TObject* s) { ScriptBtnClick(s); };
  if (LoaderScriptBtn) LoaderScriptBtn->OnClick = [this](TObject* s) { LoaderScriptBtnClick(s); };
  if (LogBtn) LogBtn->OnClick = [this](TObject* s) { LogBtnClick(s); };
  // BitBtn2 always exists, but only the service edition gives it a click.
  if (edition_.service) BitBtn2->OnClick = [this](TObject* s) { BitBtn2Click(s); };
}

}  // namespace velcor
