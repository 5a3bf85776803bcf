// The main of every test program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/PooledThreads.h"

int main(int argc, char** argv) {
    KeepPooledThreads();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // ctest runs a suite per process: one whose every test skipped is reported skipped, not passed.
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (const char* status = std::getenv("KAVRO_ALL_SKIPPED_STATUS");
        status && result == 0 && run.test_to_run_count() > 0 &&
        run.skipped_test_count() == run.test_to_run_count())
        return std::atoi(status);
    return result;
}
