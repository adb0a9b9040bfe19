// The console's printer-port interface, which every port is written against,
// named in the printers' own namespace. Private to the printers.
#pragma once

#include "console/printer_port.hpp"

namespace talvo::printers {

using console::DeviceStop;
using console::DeviceWatch;
using console::PrinterError;
using console::PrinterFault;
using console::throw_if_stopped;

}  // namespace talvo::printers
