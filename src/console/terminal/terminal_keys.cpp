/*
 * Builds the key decoder for the running terminal: its terminfo strings become key spellings, and
 * a table for bytes 0x80 to 0xFF is added only where the locale has an 8-bit charset. Both depend
 * on state set beforehand, the terminal curses has set up and the process's LC_CTYPE.
 */
#include "terminal_keys.hpp"

#include <langinfo.h>  // nl_langinfo(CODESET)

#include <cstdlib>  // MB_CUR_MAX
#include <cstring>
#include <cwchar>  // mbrtowc
#include <utility>

#include "console/key_tables.hpp"  // terminfo_key_names, spellings_from_terminfo
#include "terminfo.hpp"            // terminfo_string

namespace talvo::terminal {

using console::EightBitCharset;
using console::KeyDecoder;

TerminfoStrings terminfo_key_strings() {
  TerminfoStrings strings;
  for (const console::CapabilityName& name : console::terminfo_key_names()) {
    std::string value = terminfo_string(name.c_str());
    if (!value.empty()) strings.emplace_back(name.c_str(), std::move(value));
  }
  return strings;
}

std::optional<EightBitCharset> locale_eight_bit_charset() {
  // The C locale also has one byte per character, so the size test alone would take plain ASCII,
  // which glibc calls "ANSI_X3.4-1968", for an 8-bit charset.
  if (MB_CUR_MAX != 1 || std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0) return std::nullopt;
  EightBitCharset charset{};
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const char c = static_cast<char>(byte);
    std::mbstate_t state{};
    wchar_t wide = 0;
    // A byte the charset leaves undefined makes mbrtowc fail, and its entry keeps the initial
    // value.
    if (std::mbrtowc(&wide, &c, 1, &state) == 1) charset[byte - 0x80] = static_cast<char32_t>(wide);
  }
  return charset;
}

KeyDecoder terminal_key_decoder() {
  KeyDecoder decoder;
  decoder.add_spellings(console::spellings_from_terminfo(terminfo_key_strings()));
  if (const auto charset = locale_eight_bit_charset()) decoder.use_eight_bit_charset(*charset);
  return decoder;
}

}  // namespace talvo::terminal
