#pragma once

namespace sablor
{

inline constexpr int freezeTableRows = 64;
inline constexpr int freezeTableTaps = 32;

/** Kaiser-windowed sinc rows (beta 8). Applied to a window whose tap 15 is the sample at
    position p, row r reads position p + 0.5 - r / 64; every row sums to 1, row 32 is the
    identity and row 0 the half-sample filter. 64-byte aligned for vector loads; filled
    before main runs. */
extern const float (&freezeInterpolationTable)[freezeTableRows][freezeTableTaps];

/** Where the freeze read takes its 32-sample window and which row it applies, for a read
    position floor + fraction. The row is the one whose offset matches the fraction
    quantised down to a 64th, so the read lands on floor + q / 64; fractions past one half
    read from the next sample back. */
struct FreezeRowChoice
{
    int row;
    int baseOffset; // 0: window around floor, 1: around floor + 1
};

inline FreezeRowChoice chooseFreezeRow (double fraction) noexcept
{
    auto q = (int) ((float) fraction * 64.0f);
    q = q < 0 ? 0 : (q > 63 ? 63 : q);

    if (q <= 32)
        return { 32 - q, 0 };

    return { 96 - q, 1 };
}

} // namespace sablor
