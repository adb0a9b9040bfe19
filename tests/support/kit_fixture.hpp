// A toolkit on the headless console as a GoogleTest fixture (see KitBench).
#pragma once

#include <gtest/gtest.h>

#include "kit_bench.hpp"

namespace talvo::test {

class KitFixture : public ::testing::Test, public KitBench {};

}  // namespace talvo::test
