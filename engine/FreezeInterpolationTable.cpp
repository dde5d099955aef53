/*
 * Builds the interpolation rows once during static initialisation, one windowed sinc per
 * sub-sample offset, and exposes the private storage through a read-only reference.
 */
#include "engine/FreezeInterpolationTable.h"

#include <algorithm>
#include <cmath>

namespace sablor
{

namespace
{
// Sums the power series, each term made from the last by (x / 2k) squared, until a term is too
// small to matter.
double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;

    for (int k = 1; k < 50; ++k)
    {
        const auto t = x / (2.0 * k);
        term *= t * t;
        sum += term;

        if (term < sum * 1e-17)
            break;
    }

    return sum;
}

alignas (64) float tableStorage[freezeTableRows][freezeTableTaps];

bool fillTable() noexcept
{
    constexpr double beta = 8.0;
    const auto pi = std::acos (-1.0);

    for (int r = 0; r < freezeTableRows; ++r)
    {
        // Runs from 0.5 at row 0 through 0 at row 32 to -0.484375 at row 63.
        const auto mu = 0.5 - r / 64.0;
        double coefficients[freezeTableTaps];
        double sum = 0.0;

        for (int k = 0; k < freezeTableTaps; ++k)
        {
            const auto x = k - 15 - mu;
            // Whole-sample offsets are exact, so the middle row is the identity.
            const auto nearest = std::round (x);
            const auto sinc = std::abs (x - nearest) < 1e-9 ? (nearest == 0.0 ? 1.0 : 0.0)
                                                           : std::sin (pi * x) / (pi * x);
            const auto w = (2.0 * k - 31.0) / 31.0;
            // The max stops rounding from handing sqrt a negative number at the edges, where w is
            // -1 or 1.
            const auto window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - w * w))) / besselI0 (beta);
            coefficients[k] = sinc * window;
            sum += coefficients[k];
        }

        for (int k = 0; k < freezeTableTaps; ++k)
            tableStorage[r][k] = (float) (coefficients[k] / sum);
    }

    return true;
}

// This initialiser is what runs fillTable; without it the rows stay zero.
[[maybe_unused]] const bool tableFilled = fillTable();
} // namespace

const float (&freezeInterpolationTable)[freezeTableRows][freezeTableTaps] = tableStorage;

} // namespace sablor
