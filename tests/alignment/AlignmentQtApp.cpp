#include <gtest/gtest.h>

#include "tests/support/OffscreenApp.h"

namespace {

// Text on the plan canvas needs fonts, and fonts an application object.
class AlignmentQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { OffscreenApp(); }
    void TearDown() override { EndOffscreenApp(); }
};

[[maybe_unused]] const auto* const alignmentQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new AlignmentQtEnvironment);

} // namespace
