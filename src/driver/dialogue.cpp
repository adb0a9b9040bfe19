#include "dialogue.hpp"

#include "formkit/entries.hpp"

namespace talvo::driver {

// Until the dialogue lands: the first key leads to the End Program box.
void RunDialogue(formkit::FormKit& kit) {
  while (kit.con().poll_key().empty()) {
  }
  formkit::Call(kit, formkit::entry::kEndProgram);
  kit.con().fatal("Illegal function call");
}

}  // namespace talvo::driver
