/*
 * Checks how command line arguments become one of four results: RunOptions, ShowHelp, ShowVersion
 * or UsageError. Tables of cases go through parse_options, and the text after --printer is also
 * tried alone through parse_printer_destination, which answers with an empty optional where
 * parse_options gives a usage error. Each table test first asserts which kind of result it got and
 * only then reads its contents.
 */
#include "driver/options.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace talvo::driver {
namespace {

using Kind = PrinterDestination::Kind;

TEST(Options, NoArgumentsRunWithTheAutomaticPrinter) {
  const auto parsed = parse_options({});
  ASSERT_TRUE(std::holds_alternative<RunOptions>(parsed));
  EXPECT_EQ(std::get<RunOptions>(parsed).printer.kind, Kind::Automatic);
}

// The arguments must not be empty, because the failure messages call arguments.back(); the run
// without arguments therefore has its own test.
struct PrinterCase {
  std::vector<std::string> arguments;
  Kind kind;
  const char* name;
};

TEST(Options, PrinterDestinations) {
  // Covers both spellings, the destination as the next argument and after "=". A closing "--"
  // changes nothing: {"--printer", "file:a", "--"} still gives the file "a".
  const PrinterCase cases[] = {
      {{"--printer", "cups"}, Kind::Spooler, ""},
      {{"--printer", "cups:Office"}, Kind::Spooler, "Office"},
      {{"--printer=file:/tmp/letter.txt"}, Kind::File, "/tmp/letter.txt"},
      {{"--printer", "file:/dev/usb/lp0"}, Kind::File, "/dev/usb/lp0"},
      {{"--printer", "file:a", "--"}, Kind::File, "a"},        // "--" ends the options
      {{"--"}, Kind::Automatic, ""},
  };
  for (const PrinterCase& c : cases) {
    const auto parsed = parse_options(c.arguments);
    // std::get throws on the wrong alternative, so this has to be fatal; it ends the whole test,
    // and later cases do not run.
    ASSERT_TRUE(std::holds_alternative<RunOptions>(parsed)) << c.arguments.back();
    EXPECT_EQ(std::get<RunOptions>(parsed).printer.kind, c.kind) << c.arguments.back();
    EXPECT_EQ(std::get<RunOptions>(parsed).printer.name, c.name) << c.arguments.back();
  }
}

// --- destinations as given to --printer ---

TEST(PrinterDestinationTest, ParsesTheFourForms) {
  struct Case {
    const char* text;
    std::optional<PrinterDestination> expected;
  };
  // Only the first colon separates kind from name, so "file:/tmp/a:b" names "/tmp/a:b". The prefix
  // is matched exactly, with no change of case and no trimming: "CUPS" and " cups" are refused.
  // "cups" may stand alone, but a colon must be followed by a name.
  const Case cases[] = {
      {"cups", PrinterDestination{Kind::Spooler, ""}},
      {"cups:Office", PrinterDestination{Kind::Spooler, "Office"}},
      {"cups:laser/duplex", PrinterDestination{Kind::Spooler, "laser/duplex"}},
      {"file:/dev/usb/lp0", PrinterDestination{Kind::File, "/dev/usb/lp0"}},
      {"file:letter.prn", PrinterDestination{Kind::File, "letter.prn"}},
      {"file:/tmp/a:b", PrinterDestination{Kind::File, "/tmp/a:b"}},
      {"pdf:letter.pdf", PrinterDestination{Kind::Pdf, "letter.pdf"}},
      {"pdf:/home/me/Letters/zemlor.pdf", PrinterDestination{Kind::Pdf, "/home/me/Letters/zemlor.pdf"}},
      {"cups:", std::nullopt},
      {"file:", std::nullopt},
      {"pdf:", std::nullopt},
      {"PDF:a.pdf", std::nullopt},
      {"", std::nullopt},
      {"CUPS", std::nullopt},
      {"cupsOffice", std::nullopt},
      {"lpt1", std::nullopt},
      {"/dev/lp0", std::nullopt},
      {" cups", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_printer_destination(c.text);
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << '"' << c.text << '"';
    // Both sides are empty here, as the assertion above has shown, so there is nothing to
    // dereference.
    if (!parsed) continue;
    EXPECT_EQ(parsed->kind, c.expected->kind) << '"' << c.text << '"';
    EXPECT_EQ(parsed->name, c.expected->name) << '"' << c.text << '"';
  }
}

TEST(Options, HelpAndVersion) {
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse_options({"--help"})));
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse_options({"-h"})));
  // Help is still found after a complete --printer option. Directly after --printer the same word
  // is taken as the destination and is an error, as the table of mistakes shows.
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse_options({"--printer", "cups", "--help"})));
  EXPECT_TRUE(std::holds_alternative<ShowVersion>(parse_options({"--version"})));
  EXPECT_NE(usage_text().find("--printer DEST"), std::string::npos);
}

struct ErrorCase {
  std::vector<std::string> arguments;
  const char* message;
};

TEST(Options, MistakesAreOneLineUsageErrors) {
  // The first "--" ends the options and a second one is an ordinary argument, hence "unexpected
  // argument '--'". Repeating --printer is an error even with the same value. A lone "-" counts as
  // an argument, not as an option.
  const ErrorCase cases[] = {
      {{"--colour"}, "unknown option '--colour'"},
      {{"letter"}, "unexpected argument 'letter'"},
      {{"--printer"}, "option '--printer' needs a destination"},
      {{"--printer", "lpt1"}, "invalid printer destination 'lpt1' (use cups, cups:QUEUE, file:PATH or pdf:PATH)"},
      {{"--printer", "file:"}, "invalid printer destination 'file:' (use cups, cups:QUEUE, file:PATH or pdf:PATH)"},
      {{"--printer", "cups:"}, "invalid printer destination 'cups:' (use cups, cups:QUEUE, file:PATH or pdf:PATH)"},
      {{"--printer", "pdf:"}, "invalid printer destination 'pdf:' (use cups, cups:QUEUE, file:PATH or pdf:PATH)"},
      {{"-"}, "unexpected argument '-'"},
      {{"--", "--help"}, "unexpected argument '--help'"},  // after "--" nothing is an option
      {{"--", "--"}, "unexpected argument '--'"},
      {{"--", "letter"}, "unexpected argument 'letter'"},
      {{"--printer", "cups", "--printer", "file:a"}, "option '--printer' given more than once"},
      {{"--printer=cups", "--printer=cups"}, "option '--printer' given more than once"},
      {{"--printer", "--help"}, "invalid printer destination '--help' (use cups, cups:QUEUE, file:PATH or pdf:PATH)"},
  };
  for (const ErrorCase& c : cases) {
    const auto parsed = parse_options(c.arguments);
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.message;
    // The whole message is compared, so a change of wording in the parser, such as a new
    // destination form in the hint, must be made in this table too.
    EXPECT_EQ(std::get<UsageError>(parsed).message, c.message);
    EXPECT_EQ(std::get<UsageError>(parsed).message.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace talvo::driver
