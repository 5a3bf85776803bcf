#pragma once
// Included by one file of a test program whose tests draw or make widgets:
// the application object lives for the whole run. It is never deleted: deleting it
// ends Qt's threads, and a detached thread still ending when the leak checker stops
// the program at exit can crash the checker.
#include <gtest/gtest.h>

#include "tests/support/OffscreenApp.h"

class OffscreenAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { OffscreenApp(); }
};

inline const auto* const offscreenAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new OffscreenAppEnvironment);
