// A small settings file read whole.
#pragma once

#include <string>

namespace talvo::console {

// The whole file, "" when it cannot be read (a pipe reads as empty). Plain
// reads, no streams: the streams' locale machinery would triple the statically
// linked binary.
std::string file_text(const std::string& path);

}  // namespace talvo::console
