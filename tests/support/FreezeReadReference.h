#pragma once

// The Blur layer's read in double precision, built from its rule rather than from the engine's
// table or kernels, for holding every read path (and the played instrument) against it.

#include <algorithm>
#include <cmath>
#include <vector>

namespace freezereference
{
/** Row r (0..63) of the 32-tap interpolator that reads at the window's tap 15 plus
    0.5 - r / 64: sinc times a Kaiser window (beta 8) over the 32 taps, normalised to unit sum. */
inline const std::vector<std::vector<double>>& rows()
{
    static const auto table = []
    {
        const auto pi = std::acos (-1.0);
        const auto besselI0 = [] (double x)
        {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 60; ++k)
            {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }
            return sum;
        };

        std::vector<std::vector<double>> result (64, std::vector<double> (32));

        for (int r = 0; r < 64; ++r)
        {
            const auto mu = 0.5 - r / 64.0;
            double sum = 0.0;

            for (int m = 0; m < 32; ++m)
            {
                const auto x = m - 15 - mu;
                const auto sinc = std::abs (x) < 1e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
                const auto w = (2.0 * m - 31.0) / 31.0;
                result[(size_t) r][(size_t) m] = sinc * besselI0 (8.0 * std::sqrt (std::max (0.0, 1.0 - w * w))) / besselI0 (8.0);
                sum += result[(size_t) r][(size_t) m];
            }

            for (auto& c : result[(size_t) r])
                c /= sum;
        }

        return result;
    }();

    return table;
}

/** The sum of the loops, each read at its own position quantised down to a 64th of a sample
    (the fraction taken in single precision, as the read does); positions advance by each
    sample's rate in double and wrap within their loops. `sample (k, i)` is loop k at index
    i, 0 <= i < lengths[k]. */
template <typename Sample>
std::vector<double> read (const Sample& sample, const std::vector<int>& lengths, std::vector<double> phases,
                          const std::vector<float>& rates)
{
    const auto& table = rows();
    std::vector<double> out;
    out.reserve (rates.size());

    for (size_t k = 0; k < phases.size(); ++k)
        phases[k] = std::fmod (std::fmod (phases[k], lengths[k]) + lengths[k], (double) lengths[k]);

    for (const auto rate : rates)
    {
        double value = 0.0;

        for (size_t k = 0; k < phases.size(); ++k)
        {
            const long length = lengths[k];
            const auto whole = std::floor (phases[k]);
            const auto q = std::min (63, (int) ((float) (phases[k] - whole) * 64.0f));
            // Tap 15 is the sample within half a sample below or at the read position's
            // half-sample point; the row is the one whose offset from it reaches the position.
            const auto t = whole + q / 64.0;
            const auto centreSample = std::ceil (t - 0.5);
            const auto centre = (long) centreSample;
            const auto& row = table[(size_t) std::lround ((0.5 - (t - centreSample)) * 64.0)];

            for (int m = 0; m < 32; ++m)
            {
                auto index = (centre - 15 + m) % length;
                value += row[(size_t) m] * (double) sample ((int) k, (int) (index < 0 ? index + length : index));
            }
        }

        out.push_back (value);

        for (size_t k = 0; k < phases.size(); ++k)
            phases[k] = std::fmod (std::fmod (phases[k] + rate, lengths[k]) + lengths[k], (double) lengths[k]);
    }

    return out;
}
} // namespace freezereference
