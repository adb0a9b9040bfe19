// Placeholder until the entry checks land.
#include "entries.hpp"
