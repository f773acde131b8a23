#pragma once
// The emulator's main window: the operation catalogue on the left, the field grid of
// the chosen operation on the right, the connection and result groups. Its design is
// in EmulDesign.cpp, start-up, stores and templates in Emul.cpp, the request field
// editors in EmulEditors.cpp, running operations in EmulRun.cpp, loop mode in
// EmulLoop.cpp, recording a session as a suite in EmulRecord.cpp and stepping through
// a suite in EmulSteps.cpp. The fixed data (core/FieldTable.cpp) and what crosses the payment
// component (core/Record.cpp, core/Exchange.cpp) are widget-free and shared with the
// scenario runner.
#include <QColor>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/FieldTable.h"
#include "run/Playback.h"
#include "run/Recorder.h"
#include "run/Suite.h"
#include "vcl/Vcl.h"

namespace cashdrill {

using vcl::TObject;
class TPOSEntrySelect;
class TCurrencySelect;
class TExecForm;

class TForm1 : public vcl::TForm {
 public:
  explicit TForm1(vcl::TComponent* owner);
  ~TForm1() override;

  // --- Controls of the form design ---
  vcl::TPanel* LeftPanel = nullptr;
  vcl::TStringGrid* OpsGrid = nullptr;
  vcl::TGroupBox* ConnGroup = nullptr;  // " Параметы соединения с Zenthor "
  vcl::TEdit* PostIp = nullptr;
  vcl::TEdit* PostPort = nullptr;
  vcl::TSplitter* Splitter1 = nullptr;
  vcl::TXStringGrid* TransGrid = nullptr;
  vcl::TPanel* BottomPanel = nullptr;
  vcl::TGroupBox* ResultGroup = nullptr;  // " Результат: "
  vcl::TLabel* ResultLabel = nullptr;
  vcl::TSpinEdit* TimeRun = nullptr;
  vcl::TButton* BtnExec = nullptr;
  vcl::TButton* BtnLoopExec = nullptr;
  vcl::TGroupBox* SuiteGroup = nullptr;  // " Сценарий "
  vcl::TCheckBox* RecordCheck = nullptr;  // "Запись", off at start
  vcl::TButton* BtnSaveRecord = nullptr;
  vcl::TButton* BtnOpenSuite = nullptr;
  vcl::TPanel* StepsPanel = nullptr;  // shown while a suite is open
  vcl::TStringGrid* StepsGrid = nullptr;
  vcl::TButton* BtnRunRest = nullptr;
  vcl::TButton* BtnCloseSuite = nullptr;
  vcl::TMemo* SuiteNotes = nullptr;
  // Components without a window.
  vcl::TEditCellEditor* EditCellEditor1 = nullptr;
  vcl::TPopupMenu* PopMenu = nullptr;
  vcl::TMenuItem* N1 = nullptr;  // "Копировать"
  vcl::TTimer* Timer1 = nullptr;
  vcl::TTimer* Timer2 = nullptr;
  vcl::TFolderBrowser* FB = nullptr;

  // The two pickers, created after this window; null until then.
  TPOSEntrySelect* POSEntrySelect = nullptr;
  TCurrencySelect* CurrencySelect = nullptr;
  TExecForm* ExecForm = nullptr;  // the progress dialog of a run

  // --- Handlers bound by the design ---
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void OpsGridSelectCell(TObject* Sender, int ACol, int ARow, bool& CanSelect);
  void TransGridSelectCell(TObject* Sender, int ACol, int ARow, bool& CanSelect);
  void TransGridMouseDown(TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void EditCellEditor1ElipsisClick(TObject* Sender);
  void N1Click(TObject* Sender);
  void BtnExecClick(TObject* Sender);      // EmulRun.cpp
  void Timer1Timer(TObject* Sender);       // the cancel poll, EmulRun.cpp
  void FormClose(TObject* Sender, vcl::TCloseAction& Action);  // EmulRun.cpp
  void BtnLoopExecClick(TObject* Sender);  // EmulLoop.cpp
  void Timer2Timer(TObject* Sender);       // EmulLoop.cpp
  void RecordCheckClick(TObject* Sender);    // EmulRecord.cpp
  void BtnSaveRecordClick(TObject* Sender);  // EmulRecord.cpp
  void BtnOpenSuiteClick(TObject* Sender);   // EmulSteps.cpp
  void StepsGridSelectCell(TObject* Sender, int ACol, int ARow, bool& CanSelect);  // EmulSteps.cpp
  void BtnRunRestClick(TObject* Sender);     // EmulSteps.cpp
  void BtnCloseSuiteClick(TObject* Sender);  // EmulSteps.cpp

  // One exchange with the payment service under a time limit in seconds; the response
  // values go to RespValues and the result text to StatusText.
  void RunTransaction(int TimeLimit);

  // Opens a suite for stepping through, as "Открыть сценарий ..." does; why it cannot be
  // opened ("FILE:LINE: KEY: ..."), or "".
  std::string OpenSuiteFile(const std::string& file);

  // --- The field table and the two stores ---
  // Copies the definition of field ID into a grid row: ID, description, name, and
  // the default request value ("*") or `value`. Unknown IDs leave the row as it is.
  void LoadFieldRow(int ID, vcl::TStrings& row, const std::string& value) const;
  // Empties both stores and takes the request column into ReqValues; false when no
  // operation is loaded.
  bool CollectRequest();
  // Writes RespValues into the response column.
  void ShowResponse();
  std::string GetRequestValue(int ID) const;
  // Stores a response value unless it is empty, " " or "X" or the ID is out of range.
  void SetResponseValue(int ID, const std::string& text);

  // --- State of the run ---
  bool LoopActive = false;
  bool Running = false;  // a run is in progress (its exchange may be waiting)
  bool Sent = false;     // the last run reached the exchange
  int Operation = 0;     // the catalogue row the field grid shows
  std::string StatusText;
  std::string CopyText;
  std::string ParamPath = "X";  // "X": no parameters folder chosen yet
  int EntryMode = 3;
  bool IsEntryModeCell = false;
  bool IsPathCell = false;
  bool IsCurrencyCell = false;
  std::array<std::string, kFieldCount> ReqValues;
  std::array<std::string, kFieldCount> RespValues;
  // Per field ID: empty, or ID text, description, name and default request value.
  std::array<std::vector<std::string>, kFieldCount> FieldTable;

  // --- Suites ---
  Recorder Recording;
  int LoopNumber = 0;  // counts the starts of loop mode, so that one loop records as one step
  std::string RecordFile = "session.toml";
  // The suite open for stepping through, and what its till knows so far.
  std::optional<Suite> OpenSuite;
  std::string SuiteFile;
  Playback Play;
  struct StepAnswer {  // the last answer of a step, shown again when it is selected
    bool ran = false;
    std::array<std::string, kFieldCount> response;
    std::string result;
    std::vector<std::string> failures;  // the failed expectations' texts, or why it was not sent
    std::vector<std::pair<int, bool>> marks;  // field ID (or kResultField) and passed
  };
  std::vector<StepAnswer> StepAnswers;
  int ShownStep = -1;  // the step the field grid shows, -1 for none

 private:
  void CreateDesign();
  // Collect, run, show, record: the part shared by a click, a loop tick and a step of a
  // suite; `loop` is the loop's number, 0 outside loop mode.
  void RunOperation(int loop);
  void SetRunning(bool running);
  void StopLoop();
  // The selection rule itself; TransGridSelectCell keeps the flags of a refused attempt.
  void SelectRequestCell(TObject* Sender, int ACol, int ARow, bool& CanSelect);
  void RecordRun(int loop, int timeLimit);  // EmulRecord.cpp
  // EmulSteps.cpp. FillStep puts the step's request for `iteration` into the grid and
  // returns what could not be put in (a variable without a value).
  std::vector<std::string> FillStep(int index, int iteration);
  void ShowStep(int index);  // the request, and the step's last answer with its marks
  void RunStep(int index);
  void MarkStep(int index, const std::vector<std::string>& unresolved);
  void MarkResult(const QColor& color);  // the result's expectation; invalid removes the mark
};

}  // namespace cashdrill
