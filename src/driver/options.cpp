/*
 * Turns the argument list into run options, a request for help or the version, or a usage error,
 * and holds the usage text. parse_options goes from left to right and returns at the first
 * argument that settles the result: --help before a bad argument gives help, a bad argument before
 * --help gives the error. Destinations go through parse_printer_destination, which checks only
 * their form; no queue or path is looked up here.
 */
#include "driver/options.hpp"

namespace talvo::driver {
namespace {

constexpr std::string_view kPrinterOption = "--printer";
constexpr std::string_view kPrinterAssign = "--printer=";

// The forms that name a queue or a path after a prefix; the name may not be empty.
struct NamedForm {
  std::string_view prefix;
  PrinterDestination::Kind kind;
};
// No prefix here begins another, so the order of the rows does not change the result.
constexpr NamedForm kNamedForms[] = {
    {"cups:", PrinterDestination::Kind::Spooler},
    {"file:", PrinterDestination::Kind::File},
    {"pdf:", PrinterDestination::Kind::Pdf},
};

}  // namespace

std::optional<PrinterDestination> parse_printer_destination(std::string_view text) {
  if (text == "cups") return PrinterDestination{PrinterDestination::Kind::Spooler, ""};
  for (const NamedForm& form : kNamedForms) {
    // The size test refuses a bare prefix: "pdf:" has 4 characters and fails, while "pdf:a" gives
    // the name "a".
    if (text.starts_with(form.prefix) && text.size() > form.prefix.size()) {
      return PrinterDestination{form.kind, std::string(text.substr(form.prefix.size()))};
    }
  }
  return std::nullopt;
}

ParsedOptions parse_options(const std::vector<std::string>& arguments) {
  RunOptions options;
  bool printer_given = false;
  bool options_ended = false;  // after "--" every argument is an operand, and none is taken
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A lone "-" counts as an operand, so it is reported as unexpected and not as an unknown
    // option.
    if (options_ended || !argument.starts_with("-") || argument == "-") {
      return UsageError{"unexpected argument '" + std::string(argument) + "'"};
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") return ShowHelp{};
    if (argument == "--version") return ShowVersion{};

    std::string_view destination_text;
    if (argument == kPrinterOption) {
      if (i + 1 == arguments.size()) return UsageError{"option '--printer' needs a destination"};
      // The next argument is taken whatever it looks like, so "--printer --help" ends as an
      // invalid destination and shows no help. The increment keeps the loop from reading it again
      // as an option.
      destination_text = arguments[++i];
    } else if (argument.starts_with(kPrinterAssign)) {
      // With nothing after the equals sign the text is empty, matches no form and is reported as
      // invalid.
      destination_text = argument.substr(kPrinterAssign.size());
    } else {
      return UsageError{"unknown option '" + std::string(argument) + "'"};
    }
    // One letter goes to one place: a second destination is a mistake, not an override.
    if (printer_given) return UsageError{"option '--printer' given more than once"};
    printer_given = true;

    const auto destination = parse_printer_destination(destination_text);
    if (!destination) {
      return UsageError{"invalid printer destination '" + std::string(destination_text) +
                        "' (use cups, cups:QUEUE, file:PATH or pdf:PATH)"};
    }
    options.printer = *destination;
  }
  // An empty argument list ends here with the printer still Automatic.
  return options;
}

std::string usage_text() {
  return "Usage: talvorenquismeric [--printer DEST]\n"
         "Prints a letter to mail to the maker of ZEMLOR to join its mailing list.\n"
         "\n"
         "Options:\n"
         "  --printer DEST  where the letter goes:\n"
         "                    cups        the print spooler's default destination\n"
         "                    cups:QUEUE  that spooler queue\n"
         "                    file:PATH   a printer device or a file (appended to)\n"
         "                    pdf:PATH    a one-page PDF on the system's paper size\n"
         "                                (the file is replaced)\n"
         "                  default: cups when the spooler has a default destination,\n"
         "                  otherwise a new letter.pdf (letter-2.pdf, ...) in the\n"
         "                  working directory; letter.prn there when cairo or the\n"
         "                  DejaVu Sans Mono font is missing\n"
         "  -h, --help      show this help and exit\n"
         "  --version       show the version and exit\n"
         "\n"
         "Exit status: 0 after the End Program box, 1 after a fatal error report,\n"
         "2 for a usage error or no terminal, 130 after Ctrl+C.\n";
}

}  // namespace talvo::driver
