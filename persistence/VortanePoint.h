#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Shared geometry of the Vortane drawing: points live in the unit square around the centre
    (0.5, 0.5). A radius is twice the distance from the centre (the inscribed circle has radius
    1); an angle is 0 towards smaller y and pi/2 towards larger x, in [0, 2pi). */
namespace vortane
{
    inline constexpr float twoPi = 6.2831855f;

    /** Wraps into [0, 2pi). Non-finite angles give 0, so a bad value can never spin a loop. */
    void wrapAngle (float angle, float& result) noexcept;
    void wrapAngle (float& angle) noexcept;
}

/** One point of a Vortane path, with its polar form cached. A plain value. */
struct VortanePoint
{
    float x = 0.0f;
    float y = 0.0f;
    float cachedRadius = 1.4142135f; // the zero point's polar form, sqrt 2 and 7pi/4,
    float cachedAngle = 5.4977875f;  // as updatePolar computes it

    /** The zero point (0, 0) with its polar cache. Cheap: paths hold 512 of them. */
    VortanePoint() noexcept = default;

    /** Clamps both coordinates into 0..1 and caches the polar form. */
    VortanePoint (float xToUse, float yToUse) noexcept;

    /** The point at radius r and angle a, clamped into the square; the cache keeps r and a
        exactly as given. */
    static VortanePoint fromPolar (float r, float a) noexcept;

    void updatePolar() noexcept;

    /** The polar form computed from x and y, ignoring the cache. */
    static float radius (const VortanePoint& p) noexcept;
    static float angle (const VortanePoint& p) noexcept;

    juce::ValueTree toValueTree() const;
    static VortanePoint fromValueTree (const juce::ValueTree& tree);
};
