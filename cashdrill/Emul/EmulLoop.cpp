// Loop mode: the current operation again and again, the amount (the first row's request
// value) raised by one each time, until the user stops it.
#include <cstdint>
#include <string>

#include "Emul/Emul.h"
#include "vcl/SysUtils.h"

namespace cashdrill {

void TForm1::BtnLoopExecClick(TObject*) {
  if (LoopActive) {
    // A run in progress finishes; the next tick of Timer2 finds the loop off.
    LoopActive = false;
    BtnLoopExec->SetCaption("Выполнить в цикле");
    BtnLoopExec->SetEnabled(!Running);
    vcl::ProcessMessages();
    return;
  }
  if (Running) return;
  StatusText = "Отсутствует";
  ResultLabel->SetCaption(StatusText);
  BtnLoopExec->SetCaption("Остановить");
  vcl::ProcessMessages();
  LoopActive = true;
  ++LoopNumber;
  Timer2->SetInterval(500);
  Timer2->SetEnabled(true);
  vcl::ProcessMessages();
}

void TForm1::StopLoop() {
  Timer2->SetEnabled(false);
  LoopActive = false;
  BtnLoopExec->SetCaption("Выполнить в цикле");
  BtnLoopExec->SetEnabled(!Running);
}

void TForm1::Timer2Timer(TObject*) {
  Timer2->SetEnabled(false);
  Timer2->SetInterval(5000);
  if (!LoopActive) return;
  if (Running) {  // a run of "Выполнить" still waits: this iteration comes later
    Timer2->SetEnabled(true);
    return;
  }
  try {
    TransGrid->SetCells(3, 1, std::to_string(std::int64_t{vcl::StrToInt(TransGrid->Cells(3, 1))} + 1));
    RunOperation(LoopNumber);
  } catch (...) {
    // A failed iteration ends loop mode for good, so the button must not promise a stop.
    StopLoop();
    throw;
  }
  ResultLabel->SetCaption(StatusText);
  if (StatusText != "Одобрено") Timer2->SetInterval(25000);
  Timer2->SetEnabled(true);
}

}  // namespace cashdrill
