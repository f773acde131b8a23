// Saving: the shared checks and steps of rules/Saving.cpp, with the window's boxes, under
// the settings file's lock.
#include <chrono>
#include <string>
#include <vector>

#include "SetupUnit/SetupUnitFields.h"
#include "host/files.h"
#include "rules/Saving.h"

namespace velcor {
namespace {

// A `velcor set` holds the lock for a moment; longer means something is stuck, and the
// window should not hang on it.
constexpr std::chrono::seconds kLockWait{10};

std::string holderText(const host::LockHolder& holder) {
  if (holder.pid <= 0) return "неизвестная программа";
  const std::string process = "процесс " + std::to_string(holder.pid);
  return holder.program.empty() ? process : holder.program + " (" + process + ")";
}

std::string shownPath(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  return (ec ? path : full).string();
}

}  // namespace

std::optional<host::FileLock> TForm1::LockSettingsFile() {
  try {
    return host::FileLock(SettingsPath, kLockWait);
  } catch (const host::FileBusy& e) {
    ShowError("Файл настроек \"" + shownPath(SettingsPath) + "\" сейчас изменяет другая программа: " +
              holderText(e.holder()) + ".\rНастройки не сохранены, повторите сохранение позже.");
    return std::nullopt;
  }
}

void TForm1::SaveBtnClick(TObject*) { Save(); }

bool TForm1::Save() {
  if (auto refusal = prepareSave(*fields_)) {
    if (refusal->page >= 0) {
      PageControl1->SetActivePageIndex(refusal->page);
      vcl::ProcessMessages();
    }
    ShowError(refusal->message);
    return false;
  }
  // The user is asked without the lock, so that scripts need not wait for the answer;
  // a file that changes again meanwhile is asked about again.
  bool agreed = false;
  std::optional<std::string> agreedBytes;  // the version the user chose to write over
  for (;;) {
    std::unique_ptr<IniFile> current;
    {
      auto lock = LockSettingsFile();
      if (!lock) return false;
      current = std::make_unique<IniFile>(SettingsPath);
      const auto& seen = current->diskBytes();
      if (!SettingsFile || seen == SettingsFile->diskBytes() || (agreed && seen == agreedBytes)) {
        // Written over the file as it is now, so that what the editor does not manage stays.
        // Warnings wait for the lock's release: a box open under it would hold up scripts.
        SettingsFile = std::move(current);
        std::vector<std::string> warnings;
        auto showWarnings = [&] {
          lock.reset();
          for (const auto& warning : warnings) ShowError(warning);
        };
        try {
          saveSettings({*SettingsFile, DatabasePath, ConnectionScriptEdited ? &ConnectionScript : nullptr},
                       collectSettings(*fields_), [&](const std::string& warning) { warnings.push_back(warning); });
        } catch (...) {
          showWarnings();
          throw;
        }
        showWarnings();
        SaveBtn->SetEnabled(false);
        if (!host::fileExists(SettingsFile->path())) SaveBtn->SetEnabled(true);
        return true;
      }
    }
    agreed = true;
    agreedBytes = current->diskBytes();
    const int answer = vcl::MessageBox(
        "Файл настроек \"" + shownPath(SettingsPath) +
            "\" изменён другой программой после того, как конфигуратор его загрузил.\r\r"
            "Да — записать поверх него настройки из окна,\r"
            "Нет — загрузить файл заново (изменения в окне будут потеряны),\r"
            "Отмена — ничего не записывать.",
        "  Подтверждение", vcl::MB_YESNOCANCEL | vcl::MB_ICONWARNING | vcl::MB_DEFBUTTON3 | vcl::MB_TOPMOST);
    if (answer == vcl::IDNO) LoadSettingsFile(true);
    if (answer != vcl::IDYES) return false;
  }
}

}  // namespace velcor
