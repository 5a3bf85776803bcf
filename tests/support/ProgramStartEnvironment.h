#pragma once
// Included by one file of a test program whose tests draw or make widgets: the program is started,
// off-screen, before the first test.
#include <gtest/gtest.h>

#include "tests/support/ProgramStart.h"

class ProgramStartEnvironment : public ::testing::Environment {
public:
    void SetUp() override { StartProgramOffscreen(); }
};

inline const auto* const programStartEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProgramStartEnvironment);
