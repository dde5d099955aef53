// The curve the audio plays. This file is built with -ffp-contract=off (see
// cmake/FellmoorLibraries.cmake): every operation is rounded to float in the written order,
// so the sampled tables are the same on every machine and compiler.

#include "ui/curves/CurveEditor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Below this width evaluateSmooth holds the left point's y, and secant divides by this width
// instead of the real one, so neither divides by zero.
constexpr float minimumWidth = 0.000001f;
}

float CurveEditor::evaluate (float x) const
{
    // A NaN also ends up as 1: both comparisons with it are false, so std::min returns its first
    // argument.
    x = x < 0.0f ? 0.0f : std::min (1.0f, x);
    return interpolationMode == Linear ? evaluateLinear (x) : evaluateSmooth (x);
}

float CurveEditor::evaluateLinear (float x) const noexcept
{
    const auto n = points.size();
    if (n < 2)
        return x;

    for (size_t i = 0; i + 1 < n; ++i)
    {
        const auto& a = points[i];
        const auto& b = points[i + 1];

        // At an inner point both neighbouring segments match and the left one wins. Halfway
        // between y 0.2 and y 0.6, q is 0.5 and the result 0.4.
        if (a.x <= x && x <= b.x)
        {
            const float width = b.x - a.x;
            // Equal x only comes from loaded trees; the left point's value avoids 0/0.
            if (width <= 0.0f)
                return a.y;

            const float q = (x - a.x) / width;
            const float p = q * (b.y - a.y);
            return p + a.y;
        }
    }

    return x < points.front().x ? points.front().y : points.back().y;
}

float CurveEditor::evaluateSmooth (float x) const
{
    const auto n = points.size();
    if (n < 2)
        return x;
    if (n == 2)
        return evaluateLinear (x);

    // Tangents are rebuilt on demand inside a const method, so code that moves a point must set
    // tangentsDirty; the size test only catches a changed point count.
    if (tangentsDirty || tangents.size() != n)
    {
        updateTangents();
        tangentsDirty = false;
    }

    if (x <= points.front().x)
        return points.front().y;
    if (x >= points.back().x)
        return points.back().y;

    size_t k = n - 2;
    for (size_t i = 0; i + 1 < n; ++i)
    {
        if (points[i].x <= x && x < points[i + 1].x)
        {
            k = i;
            break;
        }
    }

    const auto& p0 = points[k];
    const auto& p1 = points[k + 1];
    const float h = p1.x - p0.x;
    if (h < minimumWidth)
        return p0.y;

    const float t = (x - p0.x) / h;
    const float t2 = t * t;
    const float t3 = t2 * t;

    // Cubic Hermite basis: h00 and h01 weight the end values, h10 and h11 the tangents, which are
    // scaled by h because t runs from 0 to 1.
    const float h00 = (1.0f - t2 * 3.0f) + (t3 + t3);
    const float h01 = t2 * 3.0f - (t3 + t3);
    const float h10 = (t - (t2 + t2)) + t3;
    const float h11 = t3 - t2;

    const float a = h01 * p1.y;
    const float b = h00 * p0.y;
    const float c = (h10 * h) * tangents[k];
    const float d = (h11 * h) * tangents[k + 1];
    const float v = ((a + b) + c) + d;

    return v < 0.0f ? 0.0f : std::min (1.0f, v);
}

void CurveEditor::updateTangents() const
{
    const auto n = points.size();
    tangents.assign (n, 0.0f);
    if (n < 2)
        return;

    auto secant = [this] (size_t i)
    {
        const float dy = points[i + 1].y - points[i].y;
        const float dx = std::max (points[i + 1].x - points[i].x, minimumWidth);
        return dy / dx;
    };

    if (n == 2)
    {
        tangents[0] = tangents[1] = secant (0);
        return;
    }

    std::vector<float> delta (n - 1);
    for (size_t i = 0; i + 1 < n; ++i)
        delta[i] = secant (i);

    tangents[0] = delta[0];
    tangents[n - 1] = delta[n - 2];

    for (size_t j = 1; j + 1 < n; ++j)
    {
        const float a = delta[j - 1];
        const float b = delta[j];

        // The slope changes sign or is flat on one side, so a zero tangent keeps the curve from
        // overshooting this point.
        if (a * b <= 0.0f)
        {
            tangents[j] = 0.0f;
            continue;
        }

        // The mean slope is limited so that the curve stays monotone. Slopes 1 and 9 give s = 5, r
        // about 25.3 and a tangent near 2.98; slopes 1 and 4 give r about 6.6 and keep 2.5.
        const float s = (b + a) * 0.5f;
        const float qb = s / b;
        const float qa = s / a;
        const float r = qb * qb + qa * qa;
        tangents[j] = r > 9.0f ? (3.0f / std::sqrt (r)) * s : s;
    }
}
