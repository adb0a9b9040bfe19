#include "dialogue.hpp"

#include "formkit/entries.hpp"
#include "letter/letter.hpp"

namespace talvo::driver {
namespace {

using formkit::Call;
using formkit::FormKit;
namespace entry = formkit::entry;

enum class State { Explain, WaitReady, OpenForm, AskName, AskAddress1, AskAddress2, AskAddress3, AskPrint, Printing };

// How an edit ended, as the flow reads exit_code.
constexpr int kAccepted = 1, kBackUp = 2, kEmptyEnter = 3;
// ParseYesNo's answers.
constexpr int kYes = 1, kNo = 2;

void edit(FormKit& kit, const formkit::Text& request) {
  kit.request = request;
  Call(kit, entry::kEditField);
}

void show_message(FormKit& kit, const formkit::Text& request) {
  kit.request = request;
  Call(kit, entry::kShowMessage);
}

void clear_rows_from(FormKit& kit, int row) {
  kit.start_row = static_cast<std::int16_t>(row);
  Call(kit, entry::kClearRows);
}

void ShowHint(FormKit& kit) { show_message(kit, "24,Press ESC key to change or Up-Arrow to Backup"); }

State Explain(FormKit& kit) {
  console::Console& con = kit.con();
  con.locate({.row = 9, .col = 1, .visible = false});
  Call(kit, entry::kUpperOff);
  con.print_line("Talvorenquismeric prints a letter that you can send us to place your name");
  con.print_line("on our maillist for product updates and so we can inflict our advertising");
  con.print_line("on you. (You will have to do your own envelope.)");
  con.print_line();
  con.print_line("Naturally, we couldn't resist a donation reminder.  The more support we");
  con.print_line("receive, the more we can do - faster.  However, even if you do not");
  con.print_line("contribute, we urge you to send the letter and get on our maillist.");
  con.print_line();
  con.move_to_column(40);
  con.print_line("Thanks");
  return State::WaitReady;
}

State WaitReady(FormKit& kit) {
  edit(kit, "Press " + kit.enter_glyph + " when ready,1,1");
  return kit.exit_code == kEmptyEnter ? State::OpenForm : State::WaitReady;
}

State OpenForm(FormKit& kit) {
  clear_rows_from(kit, 7);
  kit.form_top_row = 9;
  kit.form_width = 60;
  kit.request = "Name Line,30,Address Line 1,30,Address Line 2,30,Address Line 3,30,";
  Call(kit, entry::kDrawForm);
  return State::AskName;
}

// The four address fields differ only in these.
struct FieldStep {
  const char* request;
  int line;  // the form line the entry is stored into
  State next;
  State back;
};

FieldStep field_step(State state) {
  switch (state) {
    case State::AskName: return {"Name Line,30,1", 1, State::AskAddress1, State::Explain};
    case State::AskAddress1: return {"Address Line 1,30,1", 2, State::AskAddress2, State::AskName};
    case State::AskAddress2: return {"Address Line 2,30,1", 3, State::AskAddress3, State::AskAddress1};
    default: return {"Address Line 3,30,1", 4, State::AskPrint, State::AskAddress2};
  }
}

State AskField(FormKit& kit, State state) {
  const FieldStep step = field_step(state);
  ShowHint(kit);
  if (state == State::AskAddress3) Call(kit, entry::kUpperOff);
  edit(kit, step.request);
  switch (kit.exit_code) {
    case kAccepted:
    case kEmptyEnter:
      kit.field_number = static_cast<std::int16_t>(step.line);
      Call(kit, entry::kStoreField);
      if (state == State::AskAddress3) show_message(kit, "24,Please make sure your printer is on ...");
      return step.next;
    case kBackUp:
      // Backing up from the first field leaves the form for the explanation.
      if (state == State::AskName) clear_rows_from(kit, 9);
      return step.back;
    default:
      return state;
  }
}

State AskPrint(FormKit& kit) {
  Call(kit, entry::kUpperOn);
  edit(kit, "Ready to Print Letter? Y or N,1,1");
  if (kit.exit_code == kBackUp) return State::AskAddress3;
  if (kit.exit_code != kAccepted) return State::AskPrint;
  Call(kit, entry::kParseYesNo);
  if (kit.yes_no == kYes) return State::Printing;
  if (kit.yes_no == kNo) {
    clear_rows_from(kit, 9);
    return State::Explain;
  }
  return State::AskPrint;
}

[[noreturn]] void Printing(FormKit& kit) {
  clear_rows_from(kit, 7);
  show_message(kit, "11,Printing Letter");
  letter::PrintLetter(kit);
  Call(kit, entry::kEndProgram);
  kit.con().illegal_function_call();  // EndProgram ends the run
}

State Run(FormKit& kit, State state) {
  switch (state) {
    case State::Explain: return Explain(kit);
    case State::WaitReady: return WaitReady(kit);
    case State::OpenForm: return OpenForm(kit);
    case State::AskPrint: return AskPrint(kit);
    case State::Printing: Printing(kit);
    default: return AskField(kit, state);
  }
}

}  // namespace

void RunDialogue(FormKit& kit) {
  State state = State::Explain;
  while (true) state = Run(kit, state);
}

}  // namespace talvo::driver
