#pragma once
// The progress dialog of a transaction: the seconds left of the time limit, counted
// down once a second, and a button that asks the main window to cancel the exchange.
// It is shown and hidden by the main window, never modally; its ModalResult becomes
// mrCancel when the user presses "Отменить" and is read by the main window's poll.
#include "vcl/Vcl.h"

namespace cashdrill {

using vcl::TObject;

class TExecForm : public vcl::TForm {
 public:
  explicit TExecForm(vcl::TComponent* owner);  // RunFormDesign.cpp

  // --- Controls of the form design ---
  vcl::TLabel* Label1 = nullptr;     // "Пожалуйста, ждите ( осталось не более "
  vcl::TLabel* TimeLabel = nullptr;  // the seconds left followed by " сек)"
  vcl::TProgressBar* PB = nullptr;
  vcl::TBitBtn* BitBtn1 = nullptr;  // "Отменить", also Esc
  vcl::TTimer* Timer1 = nullptr;    // the countdown, once a second while shown

  // --- Handlers bound by the form design ---
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormHide(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void BitBtn1Click(TObject* Sender);

  // Seconds left of the current time limit; set before each showing. Every tick
  // lowers it by one, and so does hiding: after a countdown that ran out it is -1.
  int SecondsLeft = 0;

 private:
  void ShowSeconds();
};

}  // namespace cashdrill
