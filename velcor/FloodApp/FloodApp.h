#pragma once
// The device search dialog: lists the machine's serial ports and the known kinds of
// devices, and runs the device scanner, saving what it printed to result.txt beside
// the program. Its controls come from the form design in FloodAppDesign.cpp.
#include <string>
#include <string_view>
#include <vector>

#include "vcl/Vcl.h"

namespace velcor {

using vcl::TObject;

class TFloodForm : public vcl::TForm {
 public:
  explicit TFloodForm(vcl::TComponent* owner);

  // --- Controls of the form design ---
  vcl::TGroupBox* GroupBox1 = nullptr;  // "  Последовательные порты  "
  vcl::TCheckListBox* ComPortsListBox = nullptr;
  vcl::TGroupBox* GroupBox2 = nullptr;  // "  Устройства  "
  vcl::TTreeView* TreeView1 = nullptr;
  vcl::TBitBtn* BitBtn1 = nullptr;  // "Поиск ..."
  vcl::TProgressBar* ProgressBar1 = nullptr;
  vcl::TTimer* Timer1 = nullptr;
  vcl::TImageList* ImageList1 = nullptr;  // round emblem, check box empty/ticked, radio empty/set

  // --- Handlers bound by the form design ---
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void BitBtn1Click(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void TreeView1Click(TObject* Sender);
  void TreeView1KeyDown(TObject* Sender, int& Key, Qt::KeyboardModifiers Shift);

  // The port names the opener fills before showing the dialog; shown, all checked,
  // each time the dialog is shown.
  vcl::TStringList ComPorts;
  // The executable written out as tmp~.exe for each search: the embedded scanner.
  std::string_view ScannerImage;

 private:
  void CreateDesign();  // FloodAppDesign.cpp
  void SetSearching(bool searching);
  bool searching_ = false;
};

// The scanner's output as lines: a line ends at CR, LF or CR LF, and a final line end
// adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace velcor
