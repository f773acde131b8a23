/*
 * Shows a modal form with an embedded Qt folder picker, a wrapped title label above it and a
 * status label below it that follows the folder under the cursor. Execute builds the form and
 * connects the picker's accept and reject signals to the form's modal result. It then runs the
 * form modally. Only on OK does it store the first selected path, cleaned, in directory_, which is
 * also the starting folder for the next call.
 */
#include "vcl/FolderBrowser.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <memory>

#include "Internal.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace vcl {

using detail::Q;
using detail::S;

TFolderBrowser::TFolderBrowser(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {}

bool TFolderBrowser::Execute() {
  auto form = std::make_unique<TForm>(nullptr, "FolderBrowserForm");
  form->SetCaption("Обзор папок");
  form->SetPosition(TPosition::poMainFormCenter);
  form->SetClientSize(560, 440);
  auto* title = new TLabel(form.get(), "Title");
  title->SetAutoSize(false);
  title->SetWordWrap(true);
  title->SetBounds(10, 8, 540, 34);
  title->SetCaption(title_);
  auto* status = new TLabel(form.get(), "Status");
  status->SetAutoSize(false);
  status->SetBounds(10, 414, 540, 20);

  // Qt's own widget dialog, not the desktop's, so that it sits inside the form and
  // behaves the same on every desktop and on the offscreen platform.
  auto* dialog = new QFileDialog(form->Client());
  dialog->setObjectName(QStringLiteral("FolderView"));
  // The Qt::Widget flag makes the dialog a plain child of the form's client area instead of a
  // separate top-level window.
  dialog->setWindowFlags(Qt::Widget);
  dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // Hides the file-type filter controls, found by object name, since a folder-only pick has no use
  // for them; a name that is not found is skipped.
  for (const char* name : {"fileTypeCombo", "fileTypeLabel"})
    if (QWidget* w = dialog->findChild<QWidget*>(QLatin1String(name))) w->hide();
  // An empty directory_ starts the browse at the process's current directory.
  dialog->setDirectory(directory_.empty() ? QDir::currentPath() : Q(directory_));
  dialog->setGeometry(4, 44, 552, 366);
  QLabel* statusLine = status->Widget();
  statusLine->setText(QDir::toNativeSeparators(dialog->directory().absolutePath()));
  QObject::connect(dialog, &QFileDialog::currentChanged, statusLine,
                   [statusLine](const QString& path) { statusLine->setText(QDir::toNativeSeparators(path)); });
  QObject::connect(dialog, &QFileDialog::directoryEntered, statusLine,
                   [statusLine](const QString& path) { statusLine->setText(QDir::toNativeSeparators(path)); });
  TForm* f = form.get();
  // Accepting or rejecting the embedded dialog ends the form's modal loop through SetModalResult;
  // the form's handle is the context object, so each connection lasts only as long as that widget.
  QObject::connect(dialog, &QDialog::accepted, f->Handle(), [f] { f->SetModalResult(mrOk); });
  QObject::connect(dialog, &QDialog::rejected, f->Handle(), [f] { f->SetModalResult(mrCancel); });
  dialog->show();

  // Any result but mrOk, including closing the form by its close box, leaves directory_ unchanged
  // and returns false.
  if (form->ShowModal() != mrOk) return false;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty()) return false;
  // cleanPath drops redundant separators and dot segments, e.g. /home/a/../b/ becomes /home/b.
  directory_ = S(QDir::cleanPath(chosen.first()));
  return true;
}

}  // namespace vcl
