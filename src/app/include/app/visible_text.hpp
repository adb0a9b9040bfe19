// Text the program writes to the terminal outside its screen (the line after
// the run, the refusals before the form, usage errors): names from the
// spooler, the file system, the command line and the environment go there,
// and none of them may drive the terminal.
#pragma once

#include <string>
#include <string_view>

namespace talvo::app {

// `text` with every control character (C0, DEL, C1), every byte that is not
// valid in the character set of the current LC_CTYPE and every lone byte 0x80
// to 0x9F (which a terminal may take as a C1 control) shown as an escape:
// "\e" for ESC, "\xHH" for any other byte. A backslash is doubled, so that the
// escapes cannot be mistaken for text. Valid printable characters, accented
// letters in a UTF-8 locale among them, stay as they are.
std::string visible_text(std::string_view text);

}  // namespace talvo::app
