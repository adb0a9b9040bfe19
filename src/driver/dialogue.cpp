#include "dialogue.hpp"

#include "formkit/entries.hpp"
#include "letter/letter.hpp"

namespace talvo::driver {
namespace {

using formkit::call_entry;
using formkit::FormKit;
namespace entry = formkit::entry;

enum class State { Explain, WaitReady, OpenForm, AskName, AskAddress1, AskAddress2, AskAddress3, AskPrint, Printing };

// How an edit ended: exit_code 1 to 5.
enum class EditEnd { Accepted = 1, BackUp, EmptyEnter, CommandKey, HelpRequest };
// ParseYesNo's answers: yes_no 1 to 3.
enum class Answer { Yes = 1, No, Neither };

EditEnd edit(FormKit& kit, const formkit::Text& request) {
  kit.request = request;
  call_entry(kit, entry::kEditField);
  return static_cast<EditEnd>(kit.exit_code);
}

void show_message(FormKit& kit, const formkit::Text& request) {
  kit.request = request;
  call_entry(kit, entry::kShowMessage);
}

void clear_rows_from(FormKit& kit, int row) {
  kit.start_row = static_cast<std::int16_t>(row);
  call_entry(kit, entry::kClearRows);
}

// The switches below name every value of their enum, so the compiler flags one
// left out; a value outside the enum (an exit code the editor never gives) is a
// fault of the program, reported as such.
[[noreturn]] void outside_the_enum(FormKit& kit) { kit.con().illegal_function_call(); }

void ShowHint(FormKit& kit) { show_message(kit, "24,Press ESC key to change or Up-Arrow to Backup"); }

State Explain(FormKit& kit) {
  console::Console& con = kit.con();
  con.locate({.row = 9, .col = 1, .visible = false});
  call_entry(kit, entry::kUpperOff);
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
  switch (edit(kit, "Press " + kit.enter_glyph + " when ready,1,1")) {
    case EditEnd::EmptyEnter: return State::OpenForm;
    case EditEnd::Accepted:
    case EditEnd::BackUp:
    case EditEnd::CommandKey:
    case EditEnd::HelpRequest: return State::WaitReady;
  }
  outside_the_enum(kit);
}

State OpenForm(FormKit& kit) {
  clear_rows_from(kit, 7);
  kit.form_top_row = 9;
  kit.form_width = 60;
  kit.request = "Name Line,30,Address Line 1,30,Address Line 2,30,Address Line 3,30,";
  call_entry(kit, entry::kDrawForm);
  return State::AskName;
}

// The four address fields differ only in these.
struct FieldStep {
  State state;
  const char* request;
  int line;  // the form line the entry is stored into
  State next;
  State back;
};

constexpr FieldStep kName{State::AskName, "Name Line,30,1", 1, State::AskAddress1, State::Explain};
constexpr FieldStep kAddress1{State::AskAddress1, "Address Line 1,30,1", 2, State::AskAddress2, State::AskName};
constexpr FieldStep kAddress2{State::AskAddress2, "Address Line 2,30,1", 3, State::AskAddress3, State::AskAddress1};
constexpr FieldStep kAddress3{State::AskAddress3, "Address Line 3,30,1", 4, State::AskPrint, State::AskAddress2};

State store_field(FormKit& kit, const FieldStep& step) {
  kit.field_number = static_cast<std::int16_t>(step.line);
  call_entry(kit, entry::kStoreField);
  if (step.next == State::AskPrint) show_message(kit, "24,Please make sure your printer is on ...");
  return step.next;
}

// Going back to a line must not lose it: the value stored before is offered for
// editing (Enter keeps it, Esc empties the field). An empty line, or one skipped
// with Enter (the single blank), starts empty.
void offer_stored_value(FormKit& kit, const FieldStep& step) {
  const formkit::Text& value = kit.field_values[step.line];
  if (!value.empty() && value != " ") kit.preset = value;
}

State ask_field(FormKit& kit, const FieldStep& step) {
  ShowHint(kit);
  // The last field is where the print question backs up to: upper case off again.
  if (step.next == State::AskPrint) call_entry(kit, entry::kUpperOff);
  offer_stored_value(kit, step);
  switch (edit(kit, step.request)) {
    case EditEnd::Accepted:
    case EditEnd::EmptyEnter: return store_field(kit, step);
    case EditEnd::BackUp:
      // Backing up from the first field leaves the form for the explanation.
      if (step.back == State::Explain) clear_rows_from(kit, 9);
      return step.back;
    case EditEnd::CommandKey:
    case EditEnd::HelpRequest: return step.state;
  }
  outside_the_enum(kit);
}

State AskName(FormKit& kit) { return ask_field(kit, kName); }
State AskAddress1(FormKit& kit) { return ask_field(kit, kAddress1); }
State AskAddress2(FormKit& kit) { return ask_field(kit, kAddress2); }
State AskAddress3(FormKit& kit) { return ask_field(kit, kAddress3); }

State answer_print_question(FormKit& kit) {
  call_entry(kit, entry::kParseYesNo);
  switch (static_cast<Answer>(kit.yes_no)) {
    case Answer::Yes: return State::Printing;
    case Answer::No:
      clear_rows_from(kit, 9);
      return State::Explain;
    case Answer::Neither: return State::AskPrint;
  }
  outside_the_enum(kit);
}

State AskPrint(FormKit& kit) {
  call_entry(kit, entry::kUpperOn);
  switch (edit(kit, "Ready to Print Letter? Y or N,1,1")) {
    case EditEnd::Accepted: return answer_print_question(kit);
    case EditEnd::BackUp: return State::AskAddress3;
    case EditEnd::EmptyEnter:
    case EditEnd::CommandKey:
    case EditEnd::HelpRequest: return State::AskPrint;
  }
  outside_the_enum(kit);
}

[[noreturn]] void Printing(FormKit& kit) {
  clear_rows_from(kit, 7);
  show_message(kit, "11,Printing Letter");
  letter::PrintLetter(kit);
  call_entry(kit, entry::kEndProgram);
  kit.con().illegal_function_call();  // EndProgram ends the run
}

State run_state(FormKit& kit, State state) {
  switch (state) {
    case State::Explain: return Explain(kit);
    case State::WaitReady: return WaitReady(kit);
    case State::OpenForm: return OpenForm(kit);
    case State::AskName: return AskName(kit);
    case State::AskAddress1: return AskAddress1(kit);
    case State::AskAddress2: return AskAddress2(kit);
    case State::AskAddress3: return AskAddress3(kit);
    case State::AskPrint: return AskPrint(kit);
    case State::Printing: Printing(kit);
  }
  outside_the_enum(kit);
}

}  // namespace

void RunDialogue(FormKit& kit) {
  State state = State::Explain;
  while (true) state = run_state(kit, state);
}

}  // namespace talvo::driver
