// The parameter database import: a folder holding a structure description file
// ("*.tms") and the terminals' data files becomes the TMS folder's database BD.tms,
// naming the terminal the user picks, and that terminal becomes the loader TID.
#include <algorithm>
#include <system_error>

#include "SelTermUnit/SelTermUnit.h"
#include "SetupUnit/SetupUnit.h"
#include "Unit3/Unit3.h"
#include "host/files.h"
#include "settings/SideFiles.h"
#include "settings/Text.h"

namespace velcor {
namespace {

namespace fs = std::filesystem;

// A description file is a short INI text; anything bigger is not one.
constexpr std::int64_t kMaxDescriptionBytes = 16 << 20;

bool sameOrInside(const fs::path& inner, const fs::path& outer) {
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

fs::path resolved(const fs::path& path) {
  std::error_code ec;
  fs::path full = fs::weakly_canonical(path, ec);
  return ec ? fs::absolute(path, ec).lexically_normal() : full;
}

// The first file of the folder matching "*.tms" in listing order, or "". A folder
// that cannot be listed is an error, not an empty folder.
std::string findDescriptionFile(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator probe(folder, ec);
  if (ec) throw host::FileError("Cannot read folder \"" + folder.string() + "\": " + ec.message());
  host::FileFinder finder(folder / "*.tms");
  std::string name;
  std::uint32_t attributes = 0;
  while (finder.next(name, attributes))
    if (!(attributes & host::kAttrDirectory)) return name;
  return {};
}

}  // namespace

void TForm1::ImportBtnClick(TObject*) {
  if (importing_) return;
  importing_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{importing_};

  if (!FolderBrowser1->Execute()) return;
  const fs::path source = FolderBrowser1->Directory();

  const fs::path tms = DatabasePath.parent_path();
  std::error_code ec;
  if (!fs::is_directory(tms, ec) && !fs::create_directory(tms, ec)) {
    ShowError("Отсутствует подкаталог \"TMS\", необходимый для импорта данных");
    return;
  }
  vcl::ProcessMessages();

  // The import writes into the TMS folder and must never touch the source.
  const fs::path from = resolved(source), to = resolved(tms);
  if (sameOrInside(from, to) || sameOrInside(to, from)) {
    ShowError("Каталог с файлами данных не может совпадать с подкаталогом \"TMS\", лежать в нём или содержать его");
    return;
  }

  const std::string description = findDescriptionFile(source);
  if (description.empty()) {
    ShowError("В указанной директории отсутствует файл, описывающий структуру данных ( *.tms )");
    return;
  }
  std::vector<std::string> candidates;
  if (host::fileSize(source / description) <= kMaxDescriptionBytes)
    candidates = terminalIds(IniFile(source / description));
  if (candidates.empty()) {
    ShowError("Неверный формат файла описания структуры данных: \"" + description + "\"");
    return;
  }

  std::string chosen = candidates.front();
  if (candidates.size() > 1 && !ChooseTerminal(candidates, chosen)) return;

  if (!Form3) Form3 = new TForm3(this);
  Form3->Memo1->Lines().Clear();
  vcl::ProcessMessages();
  Form3->Show();

  if (!CopyDataFiles(source)) return;
  if (Form3->Memo1->Lines().Count() == 0) {
    Form3->Memo1->Lines().Add("Файлы данных не найдены в указанной директории.");
    return;
  }
  InstallDatabase(tms / description, chosen);
  TakeDatabaseTid();
}

bool TForm1::ChooseTerminal(const std::vector<std::string>& candidates, std::string& chosen) {
  if (!SelTermForm) SelTermForm = new TSelTermForm(this);
  vcl::TRadioGroup* group = SelTermForm->RG;
  group->Items().Assign(candidates);
  group->SetItemIndex(-1);
  vcl::ProcessMessages();
  if (SelTermForm->ShowModal() != vcl::mrOk || group->ItemIndex() < 0) return false;
  chosen = group->Items()[group->ItemIndex()];
  return true;
}

// Brings the source folder's files and subfolders (a terminal's data lies in a folder
// named by its TID) into the TMS folder, one line per file in the import window.
bool TForm1::CopyDataFiles(const fs::path& source) {
  host::FolderCopy FC;
  FC.onOverwrite = [this, &FC](const fs::path&) {
    bool overwrite = false;
    FCOverriding(this, &FC, overwrite);
    return overwrite;
  };
  FC.onCopied = [this](const fs::path& relative) {
    Form3->Memo1->Lines().Add(relative.string());
    vcl::ProcessMessages();
  };
  try {
    FC.run(source, DatabasePath.parent_path());
  } catch (const host::FileError& e) {
    FCError(this, &FC, e.what());
    return false;
  }
  return true;
}

void TForm1::FCError(TObject*, host::FolderCopy*, const std::string& Text) {
  ShowError(Text, "Ошибка конфигуратора при копировании файлов данных");
}

void TForm1::FCOverriding(TObject*, host::FolderCopy*, bool& Overwrite) { Overwrite = true; }

// The copied description file replaces the database and names the chosen terminal
// first. A description file named BD.tms was copied into place already.
void TForm1::InstallDatabase(const fs::path& description, const std::string& tid) {
  if (!host::fileExists(description)) return;
  if (description != DatabasePath) {
    host::setFileAttributes(DatabasePath, host::kAttrNormal);
    // One rename over the old database: there is always a database, old or new.
    if (!host::moveFile(description, DatabasePath, host::kMoveReplaceExisting))
      throw host::FileError("Cannot replace \"" + DatabasePath.string() + "\" by \"" + description.string() + "\"");
  }
  host::setFileAttributes(DatabasePath, host::kAttrNormal);
  IniFile database(DatabasePath);
  database.writeString("Terminals", "TID1", tid);
  database.updateFile();
}

// The database's terminal becomes the loader TID. Only the settings as loaded or last
// saved are written, with the new TID; edits since then stay pending behind Save.
void TForm1::TakeDatabaseTid() {
  if (!SettingsFile) SettingsFile = std::make_unique<IniFile>(SettingsPath);
  const std::string loaderTid =
      firstChars(trimmed(SettingsFile->readString("Config Settings", "Loader TID", "T0000001")), 8);
  host::setFileAttributes(DatabasePath, host::kAttrNormal);
  const std::string tid = IniFile(DatabasePath).readString("Terminals", "TID1", "");
  if (tid.empty() || tid == loaderTid) return;

  Loaded.tid = tid;
  TID->SetText(tid);
  SettingsFile->writeString("Config Settings", "Loader TID", tid);
  // The file as it is now gets the TID: what someone else wrote since the window read it
  // stays, and Save still asks about it.
  auto lock = LockSettingsFile();
  if (!lock) return SaveBtn->SetEnabled(true);  // the field shows a TID the file does not hold yet
  IniFile current(SettingsPath);
  const bool unchanged = current.diskBytes() == SettingsFile->diskBytes();
  current.writeString("Config Settings", "Loader TID", tid);
  try {
    current.updateFile();
  } catch (...) {
    SaveBtn->SetEnabled(true);
    throw;
  }
  if (unchanged) *SettingsFile = std::move(current);
}

}  // namespace velcor
