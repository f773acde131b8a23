#pragma once
// The clipboard, as plain text.
#include <string>

namespace vcl {

class TClipboard {
 public:
  std::string AsText() const;
  void SetAsText(const std::string& text);  // kept exactly, line breaks included
};

TClipboard* Clipboard();

}  // namespace vcl
