/*
 * Checks that the project class is registered in the test program.
 */
#include <gtest/gtest.h>
#include "foundation/objectmodel/Import.h"
TEST(Smoke, Registry) { EXPECT_NE(DBObjectClass::FindClass("projectclass"), nullptr); }
