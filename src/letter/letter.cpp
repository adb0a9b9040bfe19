/*
 * Sends a letter to the printer line by line through the console's lprint calls, from the date at
 * the top to the comment heading at the end. The output is strictly sequential, so the order of
 * the statements is the layout of the page. The record is only read: field_values 1 to 4 give the
 * sender's lines, and form_feed has to be set beforehand.
 */
#include "letter/letter.hpp"

#include <array>

namespace talvo::letter {
namespace {

using formkit::Text;

// The user's name and address, the thanks and the signature line start here.
constexpr int kIndentColumn = 20;

// The blank after each name separates it from the day in the date line.
constexpr std::array<const char*, 12> kMonthList = {
    "January ", "February ", "March ",     "April ",   "May ",      "June ",
    "July ",    "August ",   "September ", "October ", "November ", "December ",
};

void print_empty_lines(console::Console& con, int count) {
  for (int i = 0; i < count; ++i) con.lprint_line();
}

// The column move comes first because lprint_line then ends the line, so each indented line needs
// its own move.
void print_indented(console::Console& con, const Text& text) {
  con.lprint_move_to_column(kIndentColumn);
  con.lprint_line(text);
}

}  // namespace

void PrintLetter(formkit::FormKit& kit) {
  console::Console& con = kit.con();

  formkit::OneBased<Text, 12> month_names;
  for (int n = 1; n <= month_names.size(); ++n) month_names[n] = kMonthList[n - 1];

  print_empty_lines(con, 5);

  // The date text reads MM-DD-YYYY.
  const Text date = con.date_text();
  // "03-05-2024" gives month 3, day "05" and year "2024", printed as "March 05, 2024"; a month
  // outside 1 to 12 makes month_names throw.
  const int month_number = con.to_int16(con.number(date.substr(0, 2)));
  const Text day_text = date.substr(3, 2);
  const Text year_text = date.substr(6, 4);
  con.lprint_line(month_names[month_number] + day_text + ", " + year_text);

  print_empty_lines(con, 2);
  con.lprint_line("Zentravoltaics Corporation");
  con.lprint_line("PO Box 1093");
  con.lprint_line("Tolvik, ND  58990");
  print_empty_lines(con, 2);
  con.lprint_line("Dear Sirs,");
  con.lprint_line();
  con.lprint_line("I have received a copy of your ZEMLOR program.");
  con.lprint_line();
  con.lprint_line(" __ ");
  con.lprint_line("|__|  Please place my name on your maillist.");
  con.lprint_line();
  print_indented(con, kit.field_values[1]);
  print_indented(con, kit.field_values[2]);
  print_indented(con, kit.field_values[3]);

  // Address Line 3 skipped with Enter holds a single blank.
  if (kit.field_values[4] != "" && kit.field_values[4] != " ") {
    // When left out, it leaves no gap: the next line printed is the empty one below.
    print_indented(con, kit.field_values[4]);
  }

  con.lprint_line();
  con.lprint_line(" __ ");
  con.lprint_line("|__|  I'm enclosing a donation. ($15 suggested).");
  print_empty_lines(con, 2);
  print_indented(con, "Thank You.");
  print_empty_lines(con, 4);
  // The signature line fills columns 20 to 39, with the name from field 1 under its start.
  print_indented(con, Text(20, '_'));
  print_indented(con, kit.field_values[1]);
  print_empty_lines(con, 2);
  con.lprint_line("Feedback comments (handwritten ok):");
  con.lprint_line(kit.form_feed);
  con.lprint_line(kit.form_feed);
  con.finish_printing();
}

}  // namespace talvo::letter
