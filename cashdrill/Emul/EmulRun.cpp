// Running an operation through the payment component: one run per press of
// "Выполнить" (or per tick of the loop timer), and the poll that turns the progress
// dialog's cancel button into a cancel of the waiting exchange.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "Emul/Emul.h"
#include "Emul/EmulRecord.h"
#include "RunForm/RunForm.h"
#include "host/com.h"
#include "vcl/SysUtils.h"

namespace cashdrill {

using host::com::Bstr;
using host::com::check;
using host::com::ComPtr;
using host::com::HRESULT;
using Kestlink_TLB::ITransChannel;
using Kestlink_TLB::ITransData;

ComPtr<ITransChannel> Channel;

namespace {

constexpr int kTextResponse = 19;
constexpr int kStatus = 39;

// Created as the component's callers always have: IUnknown first, then the interface.
template <class T>
ComPtr<T> Create(const host::com::CLSID& clsid, const host::com::IID& iid) {
  ComPtr<host::com::IUnknown> unknown;
  check(host::com::createInstance(clsid, nullptr, host::com::CLSCTX_INPROC_SERVER | host::com::CLSCTX_LOCAL_SERVER,
                                  host::com::IID_IUnknown, unknown.outVoid()));
  ComPtr<T> object;
  check(unknown->QueryInterface(iid, object.outVoid()));
  return object;
}

// Steps of a run between the creation of its objects and Done.
void Exchange(TForm1& form, ComPtr<ITransData>& request, ComPtr<ITransData>& response, int TimeLimit) {
  FillRequest(*request.get(), [&form](int id) { return form.GetRequestValue(id); });
  std::int32_t unused = 0;
  check(Channel->Init(&unused));
  check(Channel->Connect(Bstr::fromUtf8(form.PostIp->Text()).get(), vcl::StrToInt(form.PostPort->Text()), 0, &unused));

  // A dialog left on screen by a run that failed in the exchange starts afresh.
  form.ExecForm->Hide();
  form.ExecForm->SecondsLeft = TimeLimit;
  form.ExecForm->Show();
  form.Timer1->SetEnabled(true);
  ITransData* requestRef = request.get();
  ITransData* responseRef = response.get();
  responseRef->AddRef();  // in/out: the call may release it and hand back another record
  const HRESULT exchanged = Channel->Exchange(&requestRef, &responseRef, TimeLimit, &unused);
  *response.out() = responseRef;
  check(exchanged);
  if (!response) throw std::runtime_error("The payment component returned no response record");
  form.ExecForm->Hide();

  const std::int32_t status = ReadStatus(*response.get());
  if (std::optional<std::string> text = StatusTextOf(status)) form.StatusText = *text;
  bool readAll = true;
  if ((status == 0 || status == 34) && form.ExecForm->SecondsLeft <= 0) {
    form.StatusText = "Превышено время ожидания";
    readAll = false;
  } else if (status == 34 || status == 53) {
    readAll = false;
  }
  if (readAll) ReadResponse(*response.get(), [&form](int id, const std::string& value) { form.SetResponseValue(id, value); });
  form.SetResponseValue(kTextResponse, ReadTextResponse(*response.get()));
  form.SetResponseValue(kStatus, std::to_string(ReadStatus(*response.get())));

  std::int32_t errorCode = 0;
  check(Channel->GetErrorCode(&errorCode));
  if (errorCode > 0) {
    Bstr errorText;
    check(Channel->GetErrorText(errorText.out()));
    vcl::MessageBox(errorText.toUtf8() + " ( " + form.StatusText + " )", "Ошибка при проведении транзакции", vcl::MB_OK);
  }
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
  StatusText = "Отсутствует";
  ResultLabel->SetCaption(StatusText);
  RunOperation();
  ResultLabel->SetCaption(StatusText);
}

void TForm1::RunOperation() {
  struct RunState {
    TForm1& form;
    explicit RunState(TForm1& f) : form(f) { form.SetRunning(true); }
    ~RunState() { form.SetRunning(false); }
  } state(*this);
  if (!CollectRequest()) return;
  ShowResponse();  // empty: CollectRequest emptied the responses
  vcl::ProcessMessages();
  // A value typed but not yet pulled into the range counts as the nearest limit.
  RunTransaction(std::clamp(TimeRun->Value(), TimeRun->MinValue(), TimeRun->MaxValue()));
  ShowResponse();
}

void TForm1::RunTransaction(int TimeLimit) {
  ComPtr<ITransData> request;
  ComPtr<ITransData> response;
  try {
    request = Create<ITransData>(Kestlink_TLB::CLSID_TransData, Kestlink_TLB::IID_ITransData);
    response = Create<ITransData>(Kestlink_TLB::CLSID_TransData, Kestlink_TLB::IID_ITransData);
    Channel = Create<ITransChannel>(Kestlink_TLB::CLSID_TransChannel, Kestlink_TLB::IID_ITransChannel);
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
    Exchange(*this, request, response, TimeLimit);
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
