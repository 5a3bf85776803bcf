#pragma once
// Checks shared by the curve tests.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "foundation/objectmodel/ZvPoint.h"
#include "platform/ZvAssert.h"

inline void ExpectNearPoint(const ZvPointType& a, const ZvPointType& b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// "message@source" of the assertion f raises; empty when it raises none.
inline std::string AssertionRaised(const std::function<void()>& f) {
    try {
        f();
    } catch (const EAssertionFailed& e) {
        return e.Message() + "@" + e.File();
    }
    return "";
}
