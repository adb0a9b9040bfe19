// After a run whose print was cut short (a printer failure, Ctrl+C or a signal
// during the print): the typed letter kept all the same.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/backend.hpp"
#include "console/printer_port.hpp"
#include "formkit/state.hpp"

namespace talvo::driver {

// Prints the letter of `kit` again, with its lines and, when the cut-short
// print had dated it, `date`, through `port` on a console of its own over
// `backend` (given back already: nothing is shown). Returns the port's line
// after the run; a fatal report of this console stays unseen, the line says it.
std::string KeepLetter(const formkit::FormKit& kit, console::Backend& backend,
                       std::unique_ptr<console::PrinterPort> port, const std::optional<std::string>& date);

}  // namespace talvo::driver
