// Running an operation through the payment component: one run per press of
// "Выполнить" (or per tick of the loop timer), and the poll that turns the progress
// dialog's cancel button into a cancel of the waiting exchange.
#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "Emul/Emul.h"
#include "RunForm/RunForm.h"
#include "core/Exchange.h"
#include "core/Record.h"

namespace cashdrill {

using host::com::check;
using host::com::HRESULT;

ComPtr<ITransChannel> Channel;

namespace {

// Steps of a run between the creation of its objects and Done.
void Exchange(TForm1& form, ITransData& request, ComPtr<ITransData>& response, int TimeLimit) {
  FillRequest(request, [&form](int id) { return form.GetRequestValue(id); });
  Connect(*Channel.get(), form.PostIp->Text(), form.PostPort->Text());

  // A dialog left on screen by a run that failed in the exchange starts afresh.
  form.ExecForm->Hide();
  form.ExecForm->SecondsLeft = TimeLimit;
  form.ExecForm->Show();
  form.Timer1->SetEnabled(true);
  cashdrill::Exchange(*Channel.get(), request, response, TimeLimit);
  form.Sent = true;
  form.ExecForm->Hide();

  const Reading reading = ReadResponseFields(*response.get(), form.ExecForm->SecondsLeft,
                                             [&form](int id, const std::string& value) { form.SetResponseValue(id, value); });
  if (reading.statusText) form.StatusText = *reading.statusText;
  if (const std::optional<std::string> error = ChannelError(*Channel.get()))
    vcl::MessageBox(ErrorWithResult(*error, form.StatusText), "Ошибка при проведении транзакции", vcl::MB_OK);
}

}  // namespace

// While a run is in progress the window's messages go on (the exchange waits in a
// nested event loop), so nothing may start a second run or switch the operation: the
// run state disables what would, all but the loop's stop button.
void TForm1::SetRunning(bool running) {
  Running = running;
  BtnExec->SetEnabled(!running);
  OpsGrid->SetEnabled(!running);
  BtnLoopExec->SetEnabled(!running || LoopActive);
}

void TForm1::BtnExecClick(TObject*) {
  if (Running) return;
  if (ShownStep >= 0) {
    RunStep(ShownStep);
    return;
  }
  StatusText = "Отсутствует";
  ResultLabel->SetCaption(StatusText);
  RunOperation(0);
  ResultLabel->SetCaption(StatusText);
}

void TForm1::RunOperation(int loop) {
  struct RunState {
    TForm1& form;
    explicit RunState(TForm1& f) : form(f) { form.SetRunning(true); }
    ~RunState() { form.SetRunning(false); }
  } state(*this);
  Sent = false;
  TransGrid->ClearCellColors();
  MarkResult({});
  if (!CollectRequest()) return;
  ShowResponse();  // empty: CollectRequest emptied the responses
  vcl::ProcessMessages();
  // A value typed but not yet pulled into the range counts as the nearest limit.
  const int timeLimit = std::clamp(TimeRun->Value(), TimeRun->MinValue(), TimeRun->MaxValue());
  RunTransaction(timeLimit);
  ShowResponse();
  if (Sent && RecordCheck->Checked()) RecordRun(loop, timeLimit);
}

void TForm1::RunTransaction(int TimeLimit) {
  ComPtr<ITransData> request;
  ComPtr<ITransData> response;
  try {
    request = CreateRecord();
    response = CreateRecord();
    Channel = CreateChannel();
  } catch (const std::exception& e) {
    Channel.reset();
    vcl::MessageBox(e.what(), "Ошибка", vcl::MB_OK);
    return;
  }
  // Done and the releases close every run, whatever happened in it.
  auto finish = [&] {
    const HRESULT done = Channel->Done();
    Channel.reset();
    response.reset();
    request.reset();
    return done;
  };
  try {
    Exchange(*this, *request.get(), response, TimeLimit);
  } catch (...) {
    finish();  // the run's own error is the one to report
    throw;
  }
  check(finish());
}

void TForm1::Timer1Timer(TObject*) {
  Timer1->SetEnabled(false);
  if (ExecForm->ModalResult() != vcl::mrCancel) {
    Timer1->SetEnabled(true);
    return;
  }
  if (Channel) {
    check(Channel->Cancel());
  } else {
    ExecForm->Hide();  // no exchange waits any more: nothing would hide it
  }
}

// Closing the window ends the program; an exchange still waiting would keep the process
// alive, unseen, until its time limit. Cancelling it lets the run end at once.
void TForm1::FormClose(TObject*, vcl::TCloseAction&) {
  if (Channel) check(Channel->Cancel());
}

}  // namespace cashdrill
