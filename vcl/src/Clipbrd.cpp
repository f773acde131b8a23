/*
 * Reads and writes the system clipboard's text through Qt. Clipboard() returns one function-local
 * static object, created on the first call.
 */
#include "vcl/Clipbrd.h"

#include <QClipboard>
#include <QGuiApplication>

#include "Internal.h"

namespace vcl {

std::string TClipboard::AsText() const { return detail::S(QGuiApplication::clipboard()->text()); }

void TClipboard::SetAsText(const std::string& text) { QGuiApplication::clipboard()->setText(detail::Q(text)); }

TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}

}  // namespace vcl
