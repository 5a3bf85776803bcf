#pragma once
// Included by one file of a test program whose tests draw or make widgets:
// the application object lives for the whole run.
#include <gtest/gtest.h>

#include "tests/support/OffscreenApp.h"

class OffscreenAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { OffscreenApp(); }
    void TearDown() override { EndOffscreenApp(); }
};

inline const auto* const offscreenAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new OffscreenAppEnvironment);
