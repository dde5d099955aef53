#pragma once

#include "persistence/VortaneData.h"

#include <cmath>
#include <initializer_list>
#include <utility>

// Path builders shared by the Vortane tests. Radii are in the paths' own unit (twice the
// distance from the centre); angles follow the drawing's convention (0 towards smaller y).
namespace vortanetest
{
    inline constexpr float pi = 3.14159265f;

    inline float normalisedToRadius (float n) { return n * VortanePath::RADIUS_SPAN + VortanePath::INNER_RADIUS; }

    inline VortanePath pathOf (std::initializer_list<std::pair<float, float>> xy, int type = VortanePath::attack)
    {
        VortanePath path (type);

        for (auto [x, y] : xy)
            path.appendPoint (VortanePoint (x, y));

        return path;
    }

    /** count points at growing angles step apart, from angle start, radius r0 to r1. */
    inline VortanePath polarPath (int count, float start, float step, float r0, float r1)
    {
        VortanePath path;

        for (int i = 0; i < count; ++i)
        {
            const float f = count > 1 ? (float) i / (float) (count - 1) : 0.0f;
            path.appendPoint (VortanePoint::fromPolar (r0 + (r1 - r0) * f, start + step * (float) i));
        }

        return path;
    }

    /** A closed circle around the centre. */
    inline VortanePath circle (float radius, int count = 16)
    {
        auto path = polarPath (count, 0.0f, 2.0f * pi / (float) count, radius, radius);
        path.closeAt (-1);
        return path;
    }

    /** A loop of count points around (cx, cy) with distance rho, starting on its right side. */
    inline VortanePath loopBeside (float cx, float cy, float rho, bool closed, int count = 16)
    {
        VortanePath path;

        for (int i = 0; i < count; ++i)
        {
            const float phi = 2.0f * pi * (float) i / (float) count;
            path.appendPoint (VortanePoint (cx + rho * std::cos (phi), cy + rho * std::sin (phi)));
        }

        if (closed)
            path.closeAt (-1);

        return path;
    }
}
