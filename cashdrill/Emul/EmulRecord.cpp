// Recording: while "Запись" is on, every run that reached the payment service becomes a
// step of a suite (run/Recorder), which "Сохранить ..." writes as a file for `cashdrill run`.
#include <exception>
#include <string>

#include "Emul/Emul.h"
#include "host/files.h"

namespace cashdrill {

// Each start of a recording begins a new session; stopping keeps it for saving.
void TForm1::RecordCheckClick(TObject*) {
  if (RecordCheck->Checked()) Recording.Clear();
  BtnSaveRecord->SetEnabled(!Recording.Empty());
}

void TForm1::RecordRun(int loop, int timeLimit) {
  RecordedRun run;
  run.row = Operation;
  for (int r = 1; r < TransGrid->RowCount(); ++r) run.request[FieldIdOf(TransGrid->Cells(0, r))] = TransGrid->Cells(3, r);
  for (int id = 0; id < kFieldCount; ++id)
    if (!RespValues[id].empty()) run.response[id] = RespValues[id];
  run.result = StatusText;
  run.timeLimit = timeLimit;
  Recording.Add(std::move(run), loop);
  BtnSaveRecord->SetEnabled(true);
}

// A session that cannot be saved stays in the window, to be saved elsewhere.
void TForm1::BtnSaveRecordClick(TObject*) {
  std::string file = RecordFile;
  if (!vcl::InputQuery("Сохранить сценарий", "Файл сценария (TOML):", file)) return;
  try {
    host::writeFileAtomic(file, Recording.Suite(PostIp->Text(), PostPort->Text()));
  } catch (const std::exception& e) {
    vcl::MessageBox("Сценарий не сохранён: " + std::string(e.what()) + "\nЗапись осталась в окне.", "Ошибка",
                    vcl::MB_OK);
    return;
  }
  RecordFile = file;
}

}  // namespace cashdrill
