// The form design of the main window: controls, their design values and the binding
// of their events. No logic lives here.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QTableWidget>

#include "Emul/Emul.h"

namespace cashdrill {

namespace {

// Works on a copy: the font is read from the control's Qt widget, made bold and set back, because
// the QFont taken from font() is a value and editing it alone would not change the widget.
void SetBold(vcl::TControl* control) {
  QFont font = control->Handle()->font();
  font.setBold(true);
  control->Handle()->setFont(font);
}

// The label keeps the width and height it reports once its caption is set, so only its position
// comes from the arguments; the caption must therefore be set before SetBounds reads the size.
vcl::TLabel* MakeLabel(vcl::TWinControl* parent, std::string name, const std::string& caption, int left, int top) {
  auto* label = new vcl::TLabel(parent, std::move(name));
  label->SetCaption(caption);
  label->SetBounds(left, top, label->Width(), label->Height());
  return label;
}

// Every edit made here is 24 pixels high; only its position, width, text and length cap vary.
vcl::TEdit* MakeEdit(vcl::TWinControl* parent, std::string name, int maxLength, const std::string& text, int left,
                     int top, int width) {
  auto* edit = new vcl::TEdit(parent, std::move(name));
  edit->SetMaxLength(maxLength);
  edit->SetText(text);
  edit->SetBounds(left, top, width, 24);
  return edit;
}

}  // namespace

void TForm1::CreateDesign() {
  using namespace vcl;
  SetCaption(" Tillsim+  emulator (ver. 1.09)");
  SetBorderStyle(TFormBorderStyle::bsSizeable);
  // The outer size is 1070 by 782 with the usual frame and title bar.
  SetClientSize(1062, 752);
  SetPosition(TPosition::poScreenCenter);
  // Qt passes a widget's font to the children created under it, so every control gets 9 points
  // unless it sets its own font, as SetBold and the result label do.
  QFont font = Handle()->font();
  font.setPointSize(9);
  Handle()->setFont(font);

  // ---- Left: the catalogue and the connection
  LeftPanel = new TPanel(this, "LeftPanel");
  LeftPanel->SetBevelOuter(TBevelCut::bvNone);
  LeftPanel->SetBounds(0, 0, 239, 600);
  LeftPanel->SetAlign(TAlign::alLeft);

  // All three of ConnGroup, SuiteGroup and StepsPanel use alBottom, and the first one created sits
  // lowest. The suite controls stack above the connection, and OpsGrid, as alClient, fills what is
  // left.
  ConnGroup = new TGroupBox(LeftPanel, "ConnGroup");
  ConnGroup->SetCaption(" Параметы соединения с Zenthor ");
  ConnGroup->SetBounds(0, 0, 239, 96);
  ConnGroup->SetAlign(TAlign::alBottom);
  MakeLabel(ConnGroup, "PostIpLabel", "TCP/IP адрес:", 10, 32);
  PostIp = MakeEdit(ConnGroup, "PostIp", 15, "127.0.0.1", 104, 28, 125);
  MakeLabel(ConnGroup, "PostPortLabel", "Порт:", 10, 64);
  // Five characters fit the largest port number, 65535.
  PostPort = MakeEdit(ConnGroup, "PostPort", 5, "2000", 104, 60, 60);

  // Recording a session and stepping through a suite, above the connection.
  SuiteGroup = new TGroupBox(LeftPanel, "SuiteGroup");
  SuiteGroup->SetCaption(" Сценарий ");
  SuiteGroup->SetBounds(0, 0, 239, 92);
  SuiteGroup->SetAlign(TAlign::alBottom);
  RecordCheck = new TCheckBox(SuiteGroup, "RecordCheck");
  RecordCheck->SetCaption("Запись");
  RecordCheck->SetChecked(false);
  RecordCheck->SetBounds(10, 24, 90, 24);
  BtnSaveRecord = new TButton(SuiteGroup, "BtnSaveRecord");
  BtnSaveRecord->SetCaption("Сохранить ...");
  BtnSaveRecord->SetBounds(104, 20, 125, 28);
  // Starts disabled because no recording exists yet; RecordCheckClick and RecordRun enable it once
  // the session has steps.
  BtnSaveRecord->SetEnabled(false);
  BtnOpenSuite = new TButton(SuiteGroup, "BtnOpenSuite");
  BtnOpenSuite->SetCaption("Открыть сценарий ...");
  BtnOpenSuite->SetBounds(10, 54, 219, 28);

  StepsPanel = new TPanel(LeftPanel, "StepsPanel");
  StepsPanel->SetBevelOuter(TBevelCut::bvNone);
  StepsPanel->SetBounds(0, 0, 239, 236);
  StepsPanel->SetAlign(TAlign::alBottom);
  // Hidden until a suite is open: OpenSuiteFile shows the panel and BtnCloseSuiteClick hides it
  // again.
  StepsPanel->SetVisible(false);
  StepsGrid = new TStringGrid(StepsPanel, "StepsGrid");
  StepsGrid->SetColCount(3);
  // One header row plus one empty row; OpenSuiteFile sets the count to the number of steps plus
  // one.
  StepsGrid->SetRowCount(2);
  StepsGrid->SetFixedCols(1);
  StepsGrid->SetFixedRows(1);
  StepsGrid->SetColWidths(0, 26);
  StepsGrid->SetColWidths(1, 128);
  StepsGrid->SetColWidths(2, 80);
  // The third column later holds "пройден" or "ошибка", which MarkStep writes.
  StepsGrid->SetCells(0, 0, "№");
  StepsGrid->SetCells(1, 0, "Шаг");
  StepsGrid->SetCells(2, 0, "Итог");
  StepsGrid->SetOptions(goGridLines | goRowSelect);
  StepsGrid->Widget()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The three parts sit one below another inside the panel's 236 pixels: the grid from 2 to 138,
  // the buttons from 142 to 170 and the notes from 174 to 236.
  StepsGrid->SetBounds(0, 2, 239, 136);
  BtnRunRest = new TButton(StepsPanel, "BtnRunRest");
  BtnRunRest->SetCaption("Выполнить остальные");
  BtnRunRest->SetBounds(2, 142, 152, 28);
  BtnCloseSuite = new TButton(StepsPanel, "BtnCloseSuite");
  BtnCloseSuite->SetCaption("Закрыть");
  BtnCloseSuite->SetBounds(158, 142, 79, 28);
  SuiteNotes = new TMemo(StepsPanel, "SuiteNotes");
  SuiteNotes->SetReadOnly(true);
  SuiteNotes->SetWordWrap(true);
  SuiteNotes->SetBounds(0, 174, 239, 62);

  OpsGrid = new TStringGrid(LeftPanel, "OpsGrid");
  OpsGrid->SetColCount(2);
  // Fifteen rows are the header plus the 14 catalogue rows (kOperationCount).
  OpsGrid->SetRowCount(15);
  OpsGrid->SetFixedCols(1);
  OpsGrid->SetFixedRows(1);
  OpsGrid->SetColWidths(0, 40);
  OpsGrid->SetColWidths(1, 205);
  OpsGrid->SetOptions(goGridLines | goRowSelect);
  OpsGrid->Widget()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  OpsGrid->Widget()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  SetBold(OpsGrid);
  OpsGrid->SetAlign(TAlign::alClient);

  // Created after LeftPanel with the same alLeft alignment, it sits at its right edge (x 239) and
  // resizes it when dragged.
  Splitter1 = new TSplitter(this, "Splitter1");
  Splitter1->SetBounds(239, 0, 5, 600);
  Splitter1->SetAlign(TAlign::alLeft);

  // ---- Bottom: the result, the time limit and the run buttons
  BottomPanel = new TPanel(this, "BottomPanel");
  BottomPanel->SetBevelOuter(TBevelCut::bvNone);
  BottomPanel->SetBounds(0, 0, 1062, 84);
  BottomPanel->SetAlign(TAlign::alBottom);
  // This is read right after SetBounds, so it is 1062. Each right-hand control is a fixed offset
  // from that edge, and the akRight anchors keep the offset on resize. For example, BtnLoopExec
  // spans 892 to 1052, BtnExec 752 to 882 and TimeRun 676 to 740.
  const int w = BottomPanel->Width();

  ResultGroup = new TGroupBox(BottomPanel, "ResultGroup");
  ResultGroup->SetCaption(" Результат: ");
  // With w 1062 the group spans 6 to 462, which leaves the 600 pixels on its right to the time
  // limit and the run buttons.
  ResultGroup->SetBounds(6, 4, w - 6 - 600, 74);
  ResultGroup->SetAnchors(akLeft | akTop | akRight | akBottom);
  ResultLabel = new TLabel(ResultGroup, "ResultLabel");
  ResultLabel->SetAutoSize(false);
  ResultLabel->SetAlignment(Qt::AlignCenter);
  // A 10 pixel margin on each side; with akRight the label widens along with the group.
  ResultLabel->SetBounds(10, 26, ResultGroup->Width() - 20, 36);
  ResultLabel->SetAnchors(akLeft | akTop | akRight);
  ResultLabel->SetCaption("Отсутствует");
  SetBold(ResultLabel);
  {
    // This font is read after SetBold, so the 12 point result text stays bold.
    QFont big = ResultLabel->Handle()->font();
    big.setPointSize(12);
    ResultLabel->Handle()->setFont(big);
    QPalette palette = ResultLabel->Handle()->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    ResultLabel->Handle()->setPalette(palette);
  }

  auto* timeLabel = MakeLabel(BottomPanel, "TimeRunLabel", "Макс. время выполнения (сек):", w - 584, 38);
  timeLabel->SetAnchors(akRight | akBottom);
  TimeRun = new TSpinEdit(BottomPanel, "TimeRun");
  // The allowed time runs from 5 to 900 seconds, so three digits are enough. RunOperation still
  // clamps the value to this range before a run.
  TimeRun->SetMinValue(5);
  TimeRun->SetMaxValue(900);
  TimeRun->SetIncrement(2);
  TimeRun->SetMaxLength(3);
  TimeRun->SetValue(90);
  TimeRun->SetBounds(w - 386, 33, 64, 26);
  TimeRun->SetAnchors(akRight | akBottom);

  BtnExec = new TButton(BottomPanel, "BtnExec");
  BtnExec->SetCaption("Выполнить");
  BtnExec->SetBounds(w - 310, 28, 130, 36);
  BtnExec->SetAnchors(akRight | akBottom);
  SetBold(BtnExec);
  BtnLoopExec = new TButton(BottomPanel, "BtnLoopExec");
  BtnLoopExec->SetCaption("Выполнить в цикле");
  BtnLoopExec->SetBounds(w - 170, 28, 160, 36);
  BtnLoopExec->SetAnchors(akRight | akBottom);
  SetBold(BtnLoopExec);

  // ---- Right: the field grid
  EditCellEditor1 = new TEditCellEditor(this, "EditCellEditor1");
  EditCellEditor1->SetEllipsisCaption("...");

  // Created after the left panel, the splitter and the bottom panel, so alClient gives it the area
  // to the right of the splitter and above the results.
  TransGrid = new TXStringGrid(this, "TransGrid");
  TransGrid->SetColCount(5);
  TransGrid->SetRowCount(2);
  TransGrid->SetFixedCols(1);
  TransGrid->SetFixedRows(1);
  TransGrid->SetDefaultRowHeight(30);
  TransGrid->SetFixedLineColor(Qt::black);
  TransGrid->SetOptions(goGridLines | goColSizing | goRowSizing | goEditing | goAlwaysShowEditor);
  // Column 3 holds the request and column 4 the response; the editor and step code address them as
  // kRequestCol and kResponseCol.
  const char* headers[] = {" ID  поля", "Описание   поля", "Имя поля", "Запрос", "Ответ"};
  const int widths[] = {40, 222, 136, 166, 230};
  for (int c = 0; c < 5; ++c) {
    TransGrid->SetCells(c, 0, headers[c]);
    TransGrid->SetColWidths(c, widths[c]);
  }
  const Qt::Alignment centred = Qt::AlignCenter;
  const Qt::Alignment plain = Qt::AlignLeft | Qt::AlignVCenter;
  const QColor menu = QPalette().color(QPalette::Button);
  const QColor infoTip(0xFF, 0xFF, 0xE1);
  TransGrid->SetColumnLook(0, {menu, {}, true, centred, centred});
  TransGrid->SetColumnLook(1, {{}, {}, false, plain, centred});
  TransGrid->SetColumnLook(2, {{}, {}, false, centred, centred});
  TransGrid->SetColumnLook(3, {infoTip, Qt::black, true, centred, centred});
  TransGrid->SetColumnLook(4, {{}, QColor(0x80, 0, 0), true, centred, centred});
  // Only the request column gets the ellipsis editor. Its click opens the picker that
  // SelectRequestCell's flags name for the current cell.
  TransGrid->SetCellEditor(3, EditCellEditor1);
  TransGrid->SetAlign(TAlign::alClient);

  PopMenu = new TPopupMenu(this, "PopMenu");
  // With auto-popup off, the menu appears only when TransGridMouseDown pops it over a non-empty
  // response cell.
  PopMenu->SetAutoPopup(false);
  N1 = new TMenuItem(PopMenu, "N1");
  N1->SetCaption("Копировать");

  Timer1 = new TTimer(this, "Timer1");
  Timer1->SetEnabled(false);
  // The progress dialog is polled every 100 ms: Exchange enables this timer, and Timer1Timer
  // re-arms it until the dialog reports Cancel.
  Timer1->SetInterval(100);
  // No interval is set here. BtnLoopExecClick sets 500 ms before the first tick, and Timer2Timer
  // then uses 5000 or 25000.
  Timer2 = new TTimer(this, "Timer2");
  Timer2->SetEnabled(false);

  FB = new TFolderBrowser(this, "FB");
  FB->SetTitle("Выберите каталог:");

  // ---- Event bindings
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OpsGrid->OnSelectCell = [this](TObject* s, int c, int r, bool& can) { OpsGridSelectCell(s, c, r, can); };
  TransGrid->OnSelectCell = [this](TObject* s, int c, int r, bool& can) { TransGridSelectCell(s, c, r, can); };
  TransGrid->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    TransGridMouseDown(s, b, sh, x, y);
  };
  EditCellEditor1->OnElipsisClick = [this](TObject* s) { EditCellEditor1ElipsisClick(s); };
  N1->OnClick = [this](TObject* s) { N1Click(s); };
  BtnExec->OnClick = [this](TObject* s) { BtnExecClick(s); };
  BtnLoopExec->OnClick = [this](TObject* s) { BtnLoopExecClick(s); };
  RecordCheck->OnClick = [this](TObject* s) { RecordCheckClick(s); };
  BtnSaveRecord->OnClick = [this](TObject* s) { BtnSaveRecordClick(s); };
  BtnOpenSuite->OnClick = [this](TObject* s) { BtnOpenSuiteClick(s); };
  StepsGrid->OnSelectCell = [this](TObject* s, int c, int r, bool& can) { StepsGridSelectCell(s, c, r, can); };
  BtnRunRest->OnClick = [this](TObject* s) { BtnRunRestClick(s); };
  BtnCloseSuite->OnClick = [this](TObject* s) { BtnCloseSuiteClick(s); };
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
  Timer2->OnTimer = [this](TObject* s) { Timer2Timer(s); };
  // Closing the window cancels any exchange still waiting on the channel.
  OnClose = [this](TObject* s, vcl::TCloseAction& action) { FormClose(s, action); };
}

}  // namespace cashdrill
