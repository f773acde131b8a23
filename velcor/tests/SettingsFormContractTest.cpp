// One contract, two forms: the same changes through SettingsForm leave the main window and
// HeadlessForm, the settings commands' form, in the same state, and that state is the one
// the window shows. Every row runs on both; after it every control of both is compared.
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "EditorFixture.h"
#include "host/pcsc.h"
#include "rules/Design.h"
#include "rules/FieldRules.h"
#include "rules/HeadlessForm.h"
#include "settings/PortList.h"
#include "settings/SettingsKeys.h"

namespace velcor::testing {
namespace {

using C = Control;

// Changes, made from code as the rules and the commands make them.
struct SetText { C c; std::string text; };
// The caret position is not refused when it lies past the end of the text; the clamping row sets 9
// on the two-character "12" and then reads a caret of 2.
struct SetSelStart { C c; int position; };
// Setting a check box from code runs its rule. For example, unchecking LogCB also leaves
// ShortLogCB unchecked and disabled in both forms.
struct SetChecked { C c; bool checked; };
// A radio group runs its rule when its index is set, but a list does not. Both rows with
// C::VendMode_BG and C::CB_EPP check this.
struct SetItemIndex { C c; int index; };
// The value is clamped to the control's range. A spin field set to 99 reads 12, and the track bar
// set to 1000 reads its design max.
struct SetValue { C c; int value; };
using Change = std::variant<SetText, SetSelStart, SetChecked, SetItemIndex, SetValue>;

// What a reader sees afterwards.
struct Text { C c; std::string is; };
// Read through selStart(). A text set from code leaves it at 0.
struct Caret { C c; int is; };
struct Checked { C c; bool is; };
// Reads -1 once a list has been given a text that is none of its items.
struct Index { C c; int is; };
// Read through value(). Edits and radio groups refuse this read, which is why ValueOf appears
// among the misuses.
struct Value { C c; int is; };
// Lets a row check a dependent control that a rule disabled, without comparing its whole state.
struct Enabled { C c; bool is; };
using Seen = std::variant<Text, Caret, Checked, Index, Value, Enabled>;

// A call the control's kind does not take: a change, or reading value().
struct ValueOf { C c; };
using Misuse = std::variant<Change, ValueOf>;

// Merges the lambdas into one visitor for std::visit. Because there is no deduction guide, the
// Overloaded{...} calls below rely on C++20 aggregate deduction.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Maps each Change alternative to the matching SettingsForm setter. Both forms take their changes
// only through here, so the window and HeadlessForm receive identical calls in the same order.
void apply(SettingsForm& f, const Change& change) {
  std::visit(Overloaded{[&](const SetText& x) { f.setText(x.c, x.text); },
                        [&](const SetSelStart& x) { f.setSelStart(x.c, x.position); },
                        [&](const SetChecked& x) { f.setChecked(x.c, x.checked); },
                        [&](const SetItemIndex& x) { f.setItemIndex(x.c, x.index); },
                        [&](const SetValue& x) { f.setValue(x.c, x.value); }},
             change);
}

// A refused Change goes through apply like any other. ValueOf calls value() and drops the result,
// because only the throw is under test.
void attempt(SettingsForm& f, const Misuse& misuse) {
  std::visit(Overloaded{[&](const Change& c) { apply(f, c); }, [&](const ValueOf& x) { f.value(x.c); }}, misuse);
}

// Each check streams the control's design name, so a failure names the control. The row and the
// form come from the enclosing SCOPED_TRACE calls.
void expectSeen(SettingsForm& f, const Seen& seen) {
  std::visit(Overloaded{[&](const Text& x) { EXPECT_EQ(f.text(x.c), x.is) << design(x.c).name; },
                        [&](const Caret& x) { EXPECT_EQ(f.selStart(x.c), x.is) << design(x.c).name; },
                        [&](const Checked& x) { EXPECT_EQ(f.checked(x.c), x.is) << design(x.c).name; },
                        [&](const Index& x) { EXPECT_EQ(f.itemIndex(x.c), x.is) << design(x.c).name; },
                        [&](const Value& x) { EXPECT_EQ(f.value(x.c), x.is) << design(x.c).name; },
                        [&](const Enabled& x) { EXPECT_EQ(f.enabled(x.c), x.is) << design(x.c).name; }},
             seen);
}

// Every control as the contract lets it be read, one line each.
std::vector<std::string> snapshot(const SettingsForm& f) {
  // One line per control, in enum order. Comparing two of these vectors shows exactly which
  // control differs.
  std::vector<std::string> lines;
  // Walks every Control from 0 up to, but not including, C::None. This assumes the enum values are
  // contiguous and that None comes last.
  for (int i = 0; i < static_cast<int>(C::None); ++i) {
    const C c = static_cast<C>(i);
    const ControlDesign& d = design(c);
    // The name is followed by " disabled" only for a disabled control, so enabled-state
    // differences also show up in the comparison.
    std::string line = std::string(d.name) + (f.enabled(c) ? "" : " disabled");
    switch (d.kind) {
      // A spin field falls through to the edit case, so its line carries its value and then its
      // text and caret.
      case ControlKind::Spin: line += " value " + std::to_string(f.value(c)); [[fallthrough]];
      case ControlKind::Edit: line += " text \"" + f.text(c) + "\" caret " + std::to_string(f.selStart(c)); break;
      case ControlKind::TrackBar: line += " value " + std::to_string(f.value(c)); break;
      case ControlKind::CheckBox: line += f.checked(c) ? " checked" : " unchecked"; break;
      case ControlKind::RadioGroup:
      case ControlKind::List:
      case ControlKind::TypedList:
        // Lists and radio groups record their index, their text and every item, so two forms that
        // hold different item lists do not compare equal.
        line += " index " + std::to_string(f.itemIndex(c)) + " text \"" + f.text(c) + "\" of";
        for (const std::string& item : f.items(c)) line += " \"" + item + "\"";
        break;
      // A label contributes only its name and enabled state.
      case ControlKind::Label: break;
    }
    lines.push_back(line);
  }
  return lines;
}

// One row of the contract. Every row runs against both the window and the headless form.
struct Case {
  // Used as the SCOPED_TRACE, so failures name the row.
  const char* name;
  // Both forms are built for this edition.
  Edition edition;
  // Written to the ini file before either form is opened or loaded.
  const char* ini;
  // Applied in order. Later changes see the effects of earlier ones, as the caret row shows when
  // it sets a text, a caret and then a new text.
  std::vector<Change> changes;
  // Checked only after all the changes have been applied.
  std::vector<Seen> seen;
  std::vector<Misuse> refused = {};  // each throws std::logic_error and changes nothing
};

// Edition's fields run vending, parking, service, as the designated initializers in
// SetupUnitDesignTest show, so this turns on vending alone.
constexpr Edition kVending{true, false, false};

// Made when the test runs: the design's items are read from its table.
std::vector<Case> cases() {
  // Item texts come from the design table at run time, so the rows track the design rather than
  // repeating its strings.
  const std::string kEpp0(design(C::CB_EPP).items[0]);
  const std::string kEpp1(design(C::CB_EPP).items[1]);
  // The third item of BaudRG, which is the one that index 2 selects.
  const std::string kBaud2(design(C::BaudRG).items[2]);
  // Worked example from the first row: setting "65536" on TCPPortEdit leaves "6553" with the caret
  // at 0. The BaudRG row also shows that a radio group refuses any text set, even its own item's
  // text.
  return {
    {"an edit's rule repairs a text set from code", {}, "", {SetText{C::TCPPortEdit, "65536"}},
     {Text{C::TCPPortEdit, "6553"}, Caret{C::TCPPortEdit, 0}}},
    {"a text set from code puts the caret at the start", {}, "",
     {SetText{C::TID, "12345678"}, SetSelStart{C::TID, 5}, SetText{C::TID, "1234"}},
     {Text{C::TID, "1234"}, Caret{C::TID, 0}}},
    {"the caret is clamped to the text", {}, "", {SetText{C::TID, "12"}, SetSelStart{C::TID, 9}},
     {Caret{C::TID, 2}}},
    {"the one-digit field is never empty", {}, "", {SetText{C::NumReplyRevers, ""}}, {Text{C::NumReplyRevers, "1"}}},
    {"a limited field takes its limit", kVending, "", {SetText{C::VendMaxAmount, "70000"}},
     {Text{C::VendMaxAmount, "65535"}}},
    {"a check box set from code runs its rule", {}, "", {SetChecked{C::LogCB, false}},
     {Checked{C::ShortLogCB, false}, Enabled{C::ShortLogCB, false}}},
    {"a radio group set from code runs its rule", kVending, "", {SetItemIndex{C::VendMode_BG, 1}},
     {Index{C::VendMode_BG, 1}, Text{C::SessionTimeout, "0"}, Enabled{C::SessionTimeout, false}}},
    {"a radio group's text is its item's", {}, "", {SetItemIndex{C::BaudRG, 2}}, {Text{C::BaudRG, kBaud2}},
     {SetText{C::BaudRG, kBaud2}, SetText{C::BaudRG, "x"}}},
    {"a list selection set from code runs nothing", {}, "[EPP]\r\nNAME=ZT598L\r\nPIN WK IDX=30\r\n",
     {SetItemIndex{C::CB_EPP, 0}},
     {Index{C::CB_EPP, 0}, Text{C::CB_EPP, kEpp0}, Enabled{C::MaxPin_Length, true}}},
    {"a list takes a text by its item", {}, "", {SetText{C::CB_EPP, kEpp1}}, {Index{C::CB_EPP, 1}, Text{C::CB_EPP, kEpp1}}},
    {"a list takes no text that is not an item", {}, "", {SetText{C::CB_EPP, kEpp1}, SetText{C::CB_EPP, "no such"}},
     {Index{C::CB_EPP, -1}, Text{C::CB_EPP, ""}}},
    {"the spin field's value", {}, "", {SetValue{C::MaxPin_Length, 99}},
     {Value{C::MaxPin_Length, 12}, Text{C::MaxPin_Length, "12"}}},
    {"a spin field's text that is no number is its minimum", {}, "", {SetText{C::MaxPin_Length, "x"}},
     {Value{C::MaxPin_Length, 4}}},
    {"the track bar's position is clamped", kVending, "", {SetValue{C::TimingMDB, 1000}},
     {Value{C::TimingMDB, design(C::TimingMDB).max}}},
    {"calls a control's kind does not take", {}, "", {}, {},
     {SetText{C::LogCB, "1"}, SetChecked{C::TID, true}, SetItemIndex{C::TID, 0}, SetValue{C::TID, 5},
      ValueOf{C::TCPPortEdit}, ValueOf{C::BaudRG}}},
  };
}

// Adds to EditorTest a way to load a HeadlessForm the same way a settings session does.
class SettingsFormContract : public EditorTest {
 protected:
  // The settings commands' form, loaded as a session loads it.
  static void load(HeadlessForm& form, const std::filesystem::path& ini) {
    // The connector lives only for the duration of load. Its callback captures both form and
    // readers by reference, so the callback must not outlive this call.
    host::PCSCConnector readers;
    // Reader-list changes are forwarded to the form, with the connector's current ReaderList.
    readers.OnReaderListChange = [&] { readerListChanged(form, readers.ReaderList); };
    // The callback is set before Init, so that any list change reported during Init reaches the
    // form.
    readers.Init();
    // Reads the ini at the given path and loads it together with the port items, so the headless
    // form starts from the same file as the window.
    loadSettings(form, readSettings(IniFile(ini)), portItems());
  }
};

// Runs each row on both forms, then compares every control and the loaded state of the two forms.
TEST_F(SettingsFormContract, WindowAndHeadlessFormAgreeChangeForChange) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // The row's ini must exist before open() and load() read it.
    writeIni(c.ini);
    SettingsForm& window = open(c.edition).SettingsControls();
    // Built for the same edition as the window and loaded from the same iniPath(), so any
    // difference comes from the forms themselves.
    HeadlessForm headless(c.edition);
    load(headless, iniPath());
    // Fatal on purpose: it ends the whole test, because the later steps would only compare forms
    // that already differed before any change.
    ASSERT_EQ(snapshot(window), snapshot(headless)) << "as loaded";
    // The cast gives the initializer list a single element type, SettingsForm*.
    for (SettingsForm* f : {&window, static_cast<SettingsForm*>(&headless)}) {
      // Names which form a failure came from.
      SCOPED_TRACE(f == &window ? "window" : "headless");
      for (const Change& change : c.changes) apply(*f, change);
      for (const Seen& seen : c.seen) expectSeen(*f, seen);
      // Each misuse must throw std::logic_error. The snapshots below then show whether it changed
      // anything.
      for (const Misuse& misuse : c.refused) EXPECT_THROW(attempt(*f, misuse), std::logic_error);
    }
    // Compares every control, not only those listed in seen, so side effects of rules on other
    // controls are caught.
    EXPECT_EQ(snapshot(window), snapshot(headless));
    // The loaded state must also agree after the changes.
    EXPECT_TRUE(window.loaded() == headless.loaded());
  }
}

}  // namespace
}  // namespace velcor::testing
