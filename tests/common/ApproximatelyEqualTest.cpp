/*
 * Runs corvane::approximatelyEqual over a table of float pairs, each in both argument orders, so
 * the comparison has to be symmetric. The table covers closeness at ordinary size, closeness to
 * zero, and infinities and NaN.
 */
#include "common/ApproximatelyEqual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (ApproximatelyEqual, UsesAbsoluteAndRelativeTolerances)
{
    using L = std::numeric_limits<float>;
    const auto eps = L::epsilon();

    struct Case
    {
        float a, b;
        bool expected;
    };

    // Next to 1000 one float step is about 6.1e-5, far above epsilon, so that pair passes only by
    // a relative tolerance.
    const Case cases[] = {
        { 1.0f, 1.0f + eps, true },
        { 1.0f, 1.0f + 3.0f * eps, false },
        { -1.0f, -1.0f - eps, true }, // the framework's version calls these different
        { -1000.0f, std::nextafter (-1000.0f, -2000.0f), true },
        { -1000.0f, -1000.0f * (1.0f + 3.0f * eps), false },
        { 0.0f, L::min() * 0.5f, true },
        { 0.0f, L::min(), true },
        { 0.0f, 1.0e-30f, false },
        { 0.0f, -0.0f, true },
        { L::infinity(), L::infinity(), true },
        { L::infinity(), L::max(), false },
        { L::quiet_NaN(), L::quiet_NaN(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ (corvane::approximatelyEqual (c.a, c.b), c.expected);
        EXPECT_EQ (corvane::approximatelyEqual (c.b, c.a), c.expected);
    }

    // As doubles, 0.1 + 0.2 gives 0.30000000000000004, so == would fail here.
    EXPECT_TRUE (corvane::approximatelyEqual (0.1 + 0.2, 0.3));
}
