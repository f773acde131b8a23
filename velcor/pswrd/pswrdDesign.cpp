// The form design of the password dialog.
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include "logview/LogPassword.h"
#include "pswrd/pswrd.h"

namespace velcor {
namespace {

// A 48 by 48 padlock on a transparent ground.
QPixmap Padlock() {
  // The pixmap starts transparent, so only the drawn shackle and body show over the form.
  QPixmap picture(48, 48);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x50, 0x50, 0x50), 5));
  p.setBrush(Qt::NoBrush);
  // Qt measures arc angles in sixteenths of a degree, so 180 * 16 draws the upper half of the 22
  // by 28 ellipse as the shackle; the two short lines at x 13 and 35 carry its ends down into the
  // body.
  p.drawArc(QRect(13, 4, 22, 28), 0, 180 * 16);
  p.drawLine(13, 18, 13, 22);
  p.drawLine(35, 18, 35, 22);
  p.setPen(QPen(QColor(0x80, 0x60, 0x10), 1));
  p.setBrush(QColor(0xE0, 0xB0, 0x30));
  // The half-pixel coordinates centre the 1-pixel outline on whole pixels under antialiasing.
  p.drawRoundedRect(QRectF(7.5, 21.5, 33, 24), 3, 3);
  p.setBrush(QColor(0x40, 0x30, 0x10));
  p.drawEllipse(QPointF(24, 31), 3.5, 3.5);
  p.drawRect(QRectF(22.5, 33, 3, 7));
  return picture;
}

}  // namespace

TPwdForm::TPwdForm(vcl::TComponent* owner) : TForm(owner, "PwdForm") {
  SetCaption(" Просмотр лога");
  SetClientSize(313, 129);
  SetPosition(vcl::TPosition::poMainFormCenter);
  SetStayOnTop(true);
  QFont font = Handle()->font();
  font.setPointSize(9);
  Handle()->setFont(font);

  Image1 = new vcl::TLabel(this, "Image1");
  Image1->SetAutoSize(false);
  Image1->SetBounds(12, 16, 48, 48);
  Image1->Widget()->setPixmap(Padlock());

  Label1 = new vcl::TLabel(this, "Label1");
  Label1->SetCaption("Введите пароль:");
  QFont bold = Label1->Widget()->font();
  bold.setBold(true);
  Label1->Widget()->setFont(bold);
  Label1->SetBounds(76, 18, 225, 18);

  Edit1 = new vcl::TEdit(this, "Edit1");
  Edit1->SetBounds(76, 42, 225, 24);
  // The entry takes no more characters than logpassword::kMaxLength allows.
  Edit1->SetMaxLength(static_cast<int>(logpassword::kMaxLength));
  // Password echo mode hides what is typed; the style sheet on the next line picks the mask
  // character.
  Edit1->Widget()->setEchoMode(QLineEdit::Password);
  Edit1->Widget()->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // '*'

  Button1 = new vcl::TButton(this, "Button1");
  Button1->SetCaption("OK");
  // As the default and cancel buttons, they let Enter and Escape end the modal dialog with mrOk
  // and mrCancel.
  Button1->SetDefault(true);
  Button1->SetModalResult(vcl::mrOk);
  Button1->SetBounds(122, 89, 85, 28);
  Button2 = new vcl::TButton(this, "Button2");
  Button2->SetCaption("Отмена");
  Button2->SetCancel(true);
  Button2->SetModalResult(vcl::mrCancel);
  Button2->SetBounds(216, 89, 85, 28);

  // Focus starts in the entry, so the user can type the password at once.
  SetActiveControl(Edit1);
}

}  // namespace velcor
