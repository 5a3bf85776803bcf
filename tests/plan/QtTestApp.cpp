/*
 * Brings up the offscreen Qt application before the program's first test and ends it after the
 * last.
 */
#include <gtest/gtest.h>

#include "tests/support/OffscreenApp.h"

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { OffscreenApp(); }
    void TearDown() override { EndOffscreenApp(); }
};

// A static initialiser registers it before RUN_ALL_TESTS; googletest then owns and deletes the
// object.
[[maybe_unused]] const auto* const planQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace
