// Stepping through a suite: "Открыть сценарий ..." reads a suite as `cashdrill run` does and
// lists its steps; choosing one fills the field grid with its request, variables put in
// from the answers so far (run/Playback, as a till of the runner does); "Выполнить" runs
// it, every repeat, and marks each expectation in the response column; "Выполнить
// остальные" runs the steps after it. The window plays the first till only.
#include <QColor>
#include <QPalette>
#include <QWidget>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "Emul/Emul.h"

namespace cashdrill {

namespace {

constexpr int kRequestCol = 3;
constexpr int kResponseCol = 4;
const QColor kPassed(0xC6, 0xEF, 0xC6);
const QColor kFailed(0xF4, 0xB8, 0xB8);

// A value as the suite writes it, for a cell whose variable has no value yet.
std::string written(const Text& text) {
  std::string out;
  for (const Text::Piece& p : text.pieces) out += p.variable ? "${" + p.text + "}" : p.text;
  return out;
}

std::string inQuotes(const std::string& text) { return "«" + text + "»"; }

}  // namespace

void TForm1::BtnOpenSuiteClick(TObject*) {
  if (Running) return;
  std::string file = SuiteFile;
  if (!vcl::InputQuery("Открыть сценарий", "Файл сценария (TOML):", file)) return;
  if (const std::string error = OpenSuiteFile(file); !error.empty())
    vcl::MessageBox("Сценарий не открыт: " + error, "Ошибка", vcl::MB_OK);
}

std::string TForm1::OpenSuiteFile(const std::string& file) {
  SuiteResult loaded = LoadSuite(file);
  if (!loaded.suite) return loaded.error;
  OpenSuite = std::move(loaded.suite);
  SuiteFile = file;
  Play = Playback(1);
  StepAnswers.assign(OpenSuite->steps.size(), {});
  PostIp->SetText(OpenSuite->address);
  PostPort->SetText(OpenSuite->port);
  StepsGrid->SetRowCount(static_cast<int>(OpenSuite->steps.size()) + 1);
  for (std::size_t i = 0; i < OpenSuite->steps.size(); ++i) {
    const Step& step = OpenSuite->steps[i];
    const int row = static_cast<int>(i) + 1;
    StepsGrid->SetCells(0, row, std::to_string(row));
    StepsGrid->SetCells(1, row, step.repeat > 1 ? step.name + " ×" + std::to_string(step.repeat) : step.name);
    StepsGrid->SetCells(2, row, "");
  }
  StepsPanel->SetVisible(true);
  ShowStep(0);
  return {};
}

void TForm1::BtnCloseSuiteClick(TObject*) {
  if (Running) return;
  OpenSuite.reset();
  StepAnswers.clear();
  ShownStep = -1;
  StepsPanel->SetVisible(false);
  TransGrid->ClearCellColors();
}

void TForm1::StepsGridSelectCell(TObject*, int, int ARow, bool& CanSelect) {
  CanSelect = OpenSuite && !Running && ARow >= 1 && ARow <= static_cast<int>(OpenSuite->steps.size());
  if (CanSelect) ShowStep(ARow - 1);
}

std::vector<std::string> TForm1::FillStep(int index, int iteration) {
  const Step& step = OpenSuite->steps[static_cast<std::size_t>(index)];
  bool canSelect = true;
  OpsGridSelectCell(OpsGrid, 1, step.row, canSelect);
  OpsGrid->SetRow(step.row);
  StepsGrid->SetRow(index + 1);
  ShownStep = index;
  TimeRun->SetValue(step.timeLimit);
  Play.SetIteration(iteration);
  // The grid's rows are the template's fields in ascending ID, as the step's are.
  std::vector<std::string> unresolved;
  int row = 1;
  for (const auto& [id, text] : step.fields) {
    try {
      TransGrid->SetCells(kRequestCol, row, Play.Substitute(text));
    } catch (const std::invalid_argument& e) {
      TransGrid->SetCells(kRequestCol, row, written(text));
      TransGrid->SetCellColor(kRequestCol, row, kFailed);
      unresolved.push_back(PropertyName(*FieldById(id)).data() + std::string(": ") + e.what());
    }
    ++row;
  }
  return unresolved;
}

void TForm1::ShowStep(int index) {
  const std::vector<std::string> unresolved = FillStep(index, 1);
  const StepAnswer& answer = StepAnswers[static_cast<std::size_t>(index)];
  RespValues = answer.response;
  ShowResponse();
  StatusText = answer.ran ? answer.result : "Отсутствует";
  ResultLabel->SetCaption(StatusText);
  MarkStep(index, unresolved);
}

void TForm1::RunStep(int index) {
  const Step& step = OpenSuite->steps[static_cast<std::size_t>(index)];
  StepAnswer answer;
  StatusText = "Отсутствует";
  ResultLabel->SetCaption(StatusText);
  const auto value = [this](int field) { return field == kResultField ? StatusText : RespValues[static_cast<std::size_t>(field)]; };
  for (int iteration = 1; iteration <= step.repeat; ++iteration) {
    const std::string head = step.repeat > 1 ? "прогон " + std::to_string(iteration) + ": " : "";
    // Not sent, as `cashdrill run` would not send it: a variable without a value, a value
    // the component does not take, a component that cannot be used.
    std::vector<std::string> unsent = FillStep(index, iteration);
    if (unsent.empty()) {
      try {
        RunOperation(0);
        if (!Sent) unsent.push_back("не отправлен");
      } catch (const std::exception& e) {
        unsent.push_back(e.what());
      }
    }
    if (!unsent.empty()) {
      for (const std::string& why : unsent) answer.failures.push_back(head + why);
      continue;
    }
    answer.ran = true;
    answer.marks.clear();
    for (const Verdict& v : Play.Judge(step, value)) {
      answer.marks.emplace_back(v.expectation->field, v.passed);
      if (!v.passed) answer.failures.push_back(head + v.difference);
    }
    Play.Keep(step, index, value);
  }
  answer.response = RespValues;
  answer.result = StatusText;
  StepAnswers[static_cast<std::size_t>(index)] = answer;
  ResultLabel->SetCaption(StatusText);
  MarkStep(index, {});
}

void TForm1::BtnRunRestClick(TObject*) {
  if (Running || !OpenSuite) return;
  const bool shownDone = ShownStep >= 0 && (StepAnswers[static_cast<std::size_t>(ShownStep)].ran ||
                                            !StepAnswers[static_cast<std::size_t>(ShownStep)].failures.empty());
  const int from = ShownStep < 0 ? 0 : ShownStep + (shownDone ? 1 : 0);
  BtnRunRest->SetEnabled(false);
  // Closing the window while a step waits ends the rest too.
  for (int i = from; i < static_cast<int>(OpenSuite->steps.size()) && Visible(); ++i) RunStep(i);
  BtnRunRest->SetEnabled(true);
}

void TForm1::MarkResult(const QColor& color) {
  QWidget* label = ResultLabel->Handle();
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, color.isValid() ? color : QPalette().color(QPalette::Window));
  label->setPalette(palette);
  label->setAutoFillBackground(color.isValid());
}

void TForm1::MarkStep(int index, const std::vector<std::string>& unresolved) {
  const StepAnswer& answer = StepAnswers[static_cast<std::size_t>(index)];
  const Step& step = OpenSuite->steps[static_cast<std::size_t>(index)];
  const bool done = answer.ran || !answer.failures.empty();
  StepsGrid->SetCells(2, index + 1, !done ? "" : answer.failures.empty() ? "пройден" : "ошибка");
  for (const auto& [field, passed] : answer.marks) {
    if (field == kResultField) MarkResult(passed ? kPassed : kFailed);
    for (int r = 1; r < TransGrid->RowCount(); ++r)
      if (FieldIdOf(TransGrid->Cells(0, r)) == field) TransGrid->SetCellColor(kResponseCol, r, passed ? kPassed : kFailed);
  }
  std::string notes;
  if (OpenSuite->tills > 1)
    notes = "Сценарий на " + std::to_string(OpenSuite->tills) + " касс(ы): окно играет одну, кассу 1.\n";
  notes += "Шаг " + std::to_string(index + 1) + " " + inQuotes(step.name) + ": ";
  if (!done) {
    notes += unresolved.empty() ? "не выполнен" : "не выполнен; нет значения переменной";
  } else {
    notes += answer.failures.empty() ? "пройден" : "ошибка";
  }
  for (const std::string& text : unresolved) notes += "\n" + text;
  for (const std::string& text : answer.failures) notes += "\n" + text;
  SuiteNotes->SetText(notes);
}

}  // namespace cashdrill
