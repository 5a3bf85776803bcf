// The main of every test program.
#include <gtest/gtest.h>

#include "tests/support/PooledThreads.h"

int main(int argc, char** argv) {
    KeepPooledThreads();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
