#pragma once
// The folder chooser: a modal window with a title line above a folder view, folders
// only, and a status line naming the folder under the cursor.
#include <string>

#include "vcl/Classes.h"

namespace vcl {

// Keep one browser for the run: Directory() is where the next Execute opens, and a
// successful Execute sets it to the folder chosen, so each browse starts at the last
// folder chosen. Paths are UTF-8 text.
class TFolderBrowser : public TComponent {
 public:
  explicit TFolderBrowser(TComponent* owner, std::string name = {});

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }
  // Empty opens in the working directory.
  const std::string& Directory() const { return directory_; }
  void SetDirectory(const std::string& directory) { directory_ = directory; }

  // Shows the modal window "FolderBrowserForm". True when the user chose a folder
  // (then in Directory()), false when cancelled (Directory() unchanged).
  bool Execute();

 private:
  std::string title_;
  std::string directory_;
};

}  // namespace vcl
