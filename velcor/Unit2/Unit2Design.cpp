// The form design of the log window.
#include <QFont>

#include "Unit2/Unit2.h"

namespace velcor {

// Builds the window against the default size it takes as it is created, then the design below
// wires the handlers; nothing else has to run before DoCreate.
TLogForm::TLogForm(vcl::TComponent* owner) : TForm(owner, "LogForm") { CreateDesign(); }

// The layout is in fixed pixels: a 630×454 client area with the button panel Panel2 73 pixels high
// at the bottom (y = 454 − 73 = 381), and Panel1 and the log view filling the 381 pixels above it.
void TLogForm::CreateDesign() {
  SetCaption("  Лог транзакций");
  SetClientSize(630, 454);
  SetPosition(vcl::TPosition::poMainFormCenter);
  SetStayOnTop(true);
  QFont font = Handle()->font();
  font.setPointSize(9);
  Handle()->setFont(font);

  Panel2 = new vcl::TPanel(this, "Panel2");
  Panel2->SetBounds(0, 454 - 73, 630, 73);
  Panel1 = new vcl::TPanel(this, "Panel1");
  Panel1->SetBounds(0, 0, 630, 454 - 73);
  Panel1->SetBevelOuter(vcl::TBevelCut::bvNone);

  LogMemo = new vcl::TTextView(Panel1, "LogMemo");
  LogMemo->SetBounds(0, 0, 630, 454 - 73);
  // The log is shown in a fixed-pitch face at 12 pixels, and FD offers fixed-pitch fonts only, so
  // the log's columns stay aligned whatever font the user picks.
  QFont courier(QStringLiteral("Courier New"));
  courier.setStyleHint(QFont::TypeWriter);
  courier.setFixedPitch(true);
  courier.setPixelSize(12);
  LogMemo->SetFont(courier);
  LogMemo->SetScrollBars(vcl::TScrollStyle::ssBoth);
  LogMemo->SetVisible(false);

  Button3 = new vcl::TButton(Panel2, "Button3");
  Button3->SetCaption("Выбрать шрифт");
  Button3->SetBounds(16, 22, 130, 30);
  Button2 = new vcl::TButton(Panel2, "Button2");
  Button2->SetCaption("Смена пароля");
  Button2->SetBounds(158, 22, 130, 30);
  // Stays disabled until FormShow has accepted the offered password.
  Button2->SetEnabled(false);
  Button1 = new vcl::TButton(Panel2, "Button1");
  Button1->SetCaption("Закрыть");
  Button1->SetDefault(true);
  Button1->SetModalResult(vcl::mrOk);
  // Right-aligned with a 16-pixel margin: 630 − 16 − 110 = 504.
  Button1->SetBounds(630 - 16 - 110, 22, 110, 30);

  FD = new vcl::TFontDialog(this, "FD");
  FD->SetFixedPitchOnly(true);

  SetActiveControl(Button1);
  // FormCreate runs only through DoCreate, which openLogWindow calls before it sets Password and
  // shows the window.
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  Button2->OnClick = [this](TObject* s) { Button2Click(s); };
  Button3->OnClick = [this](TObject* s) { Button3Click(s); };
}

}  // namespace velcor
