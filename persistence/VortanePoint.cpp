/*
 * Converts between a point's square coordinates and its polar form, wraps angles and stores points
 * in value trees. The constructor clamps and then fills the cache through updatePolar.
 */
#include "persistence/VortanePoint.h"

#include "common/FiniteNumber.h"

#include <cmath>

namespace vortane
{
    void wrapAngle (float angle, float& result) noexcept
    {
        if (! std::isfinite (angle))
        {
            result = 0.0f;
            return;
        }

        // Far outside the range, repeated steps would take too long or stop moving.
        if (std::abs (angle) > 64.0f * twoPi)
            angle = std::fmod (angle, twoPi);

        while (angle < 0.0f)
            angle += twoPi;

        // Has to run second: a tiny negative angle plus twoPi can round to twoPi itself, which
        // this turns into 0.
        while (angle >= twoPi)
            angle -= twoPi;

        result = angle;
    }

    void wrapAngle (float& angle) noexcept
    {
        // The input is passed by value, so using one variable for both is fine.
        wrapAngle (angle, angle);
    }
}

namespace
{
    const juce::Identifier pointType ("VortanePoint");
    const juce::Identifier xId ("x");
    const juce::Identifier yId ("y");
}

VortanePoint::VortanePoint (float xToUse, float yToUse) noexcept
    : x (juce::jlimit (0.0f, 1.0f, xToUse)),
      y (juce::jlimit (0.0f, 1.0f, yToUse))
{
    updatePolar();
}

VortanePoint VortanePoint::fromPolar (float r, float a) noexcept
{
    VortanePoint p (0.5f + std::sin (a) * r * 0.5f, 0.5f - std::cos (a) * r * 0.5f);
    // Replaces what the constructor cached from the clamped point. For r = 1.4 and a = 0, y is
    // clamped to 0 and radius() gives 1, while the cache keeps 1.4.
    p.cachedRadius = r;
    p.cachedAngle = a;
    return p;
}

void VortanePoint::updatePolar() noexcept
{
    cachedRadius = radius (*this);
    cachedAngle = angle (*this);
}

float VortanePoint::radius (const VortanePoint& p) noexcept
{
    const float dx = p.x - 0.5f;
    const float dy = p.y - 0.5f;
    return 2.0f * std::sqrt (dx * dx + dy * dy);
}

float VortanePoint::angle (const VortanePoint& p) noexcept
{
    float a = std::atan2 (p.x - 0.5f, -(p.y - 0.5f));

    if (a < 0.0f)
        a += vortane::twoPi;

    return a;
}

juce::ValueTree VortanePoint::toValueTree() const
{
    juce::ValueTree tree (pointType);
    tree.setProperty (xId, (double) x, nullptr);
    tree.setProperty (yId, (double) y, nullptr);
    return tree;
}

VortanePoint VortanePoint::fromValueTree (const juce::ValueTree& tree)
{
    // A tree of another type gives the corner point, not an error.
    if (! tree.hasType (pointType))
        return VortanePoint (0.0f, 0.0f);

    return VortanePoint (finiteFloatOr (tree.getProperty (xId), 0.0f), finiteFloatOr (tree.getProperty (yId), 0.0f));
}
