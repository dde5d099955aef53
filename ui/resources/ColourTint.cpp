/*
 * Shifts colours towards a tint in hue, saturation and lightness, and remembers recent results.
 * tintColour searches a small ring of entries by key and generation, and on a miss calls
 * computeTintedColour and overwrites the next slot. Invalidation only moves the generation on, so
 * old entries stop matching without being touched.
 */
#include "ui/resources/ColourTint.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace
{
constexpr float epsilon = 0.000001f;
constexpr float amountThreshold = 0.0001f;
constexpr int cacheSize = 64;

struct TintCacheEntry
{
    uint64_t key = 0;
    uint32_t argb = 0;
    int32_t generation = 0; // 0 never matches: generations start at 1
};

TintCacheEntry tintCache[cacheSize];
std::atomic<int32_t> currentGeneration { 1 };
std::atomic<int32_t> nextSlot { 0 };

uint64_t cacheKey (juce::Colour colour, juce::Colour tint, float amount)
{
    // The amount quantised to 0..255 for amounts in -1..1; only its low byte reaches the key.
    // Limited first so that a wild or NaN amount cannot overflow the conversion.
    const auto scaled = (amount + 1.0f) * 127.5f;
    const auto q = std::isfinite (scaled) ? (uint32_t) (int64_t) juce::jlimit (-1.0e9f, 1.0e9f, scaled) : 0u;
    // Amounts within one step share an entry: 0 and 0.003 both scale to 127, so the second gets
    // the colour computed for the first.
    const auto low = tint.getARGB() ^ (q << 24);
    return ((uint64_t) colour.getARGB() << 32) | (uint64_t) low;
}

Hsl hslOf (juce::Colour c)
{
    return rgbToHsl (c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue());
}
} // namespace

Hsl rgbToHsl (float r, float g, float b)
{
    const auto maxValue = juce::jmax (r, g, b);
    const auto minValue = juce::jmin (r, g, b);
    const auto delta = maxValue - minValue;

    Hsl hsl;
    hsl.lightness = (maxValue + minValue) * 0.5f;

    if (delta < epsilon)
        return hsl;

    const auto denominator = 1.0f - std::abs (2.0f * hsl.lightness - 1.0f);
    hsl.saturation = denominator < epsilon ? 0.0f : delta / denominator;

    // Counted in sixths of the circle from the strongest channel. Red 1, green 0, blue 0.5 gives
    // -0.5, then -0.083 after the division, and wraps to 0.917.
    float hue;
    if (maxValue == r)
        hue = std::fmod ((g - b) / delta, 6.0f);
    else if (maxValue == g)
        hue = (b - r) / delta + 2.0f;
    else
        hue = (r - g) / delta + 4.0f;

    hue /= 6.0f;
    if (hue < 0.0f)
        hue += 1.0f;

    hsl.hue = hue;
    return hsl;
}

juce::Colour computeTintedColour (juce::Colour colour, juce::Colour tint, float amount)
{
    if (colour.getAlpha() == 0)
        return colour;

    const auto tintHsl = hslOf (tint);
    const bool tintHasColour = tintHsl.saturation >= epsilon;
    const bool changesLightness = std::abs (amount) > amountThreshold;

    if (! tintHasColour && ! changesLightness)
        return colour;

    auto hsl = hslOf (colour);

    if (tintHasColour)
    {
        // The shorter way round the hue circle.
        auto d = tintHsl.hue - hsl.hue;
        // From hue 0.9 to 0.1 the difference of -0.8 becomes 0.2; a fully saturated tint then
        // reaches 1.1, which wraps to 0.1.
        if (d > 0.5f)
            d -= 1.0f;
        else if (d < -0.5f)
            d += 1.0f;

        auto hue = hsl.hue + d * tintHsl.saturation;
        if (hue < 0.0f)
            hue += 1.0f;
        else if (hue >= 1.0f)
            hue -= 1.0f;

        if (hsl.saturation < epsilon)
            hsl.saturation = tintHsl.saturation * 0.3f; // greys take on the tint's colour

        hsl.hue = hue;
    }

    // Moves a share of the way to white or black, so lightness stays in range for amounts within
    // -1..1: 0.4 becomes 0.7 at 0.5 and 0.2 at -0.5.
    if (changesLightness)
        hsl.lightness += amount > 0.0f ? (1.0f - hsl.lightness) * amount : hsl.lightness * amount;

    return juce::Colour::fromHSL (hsl.hue, hsl.saturation, hsl.lightness, colour.getFloatAlpha());
}

juce::Colour tintColour (juce::Colour colour, juce::Colour tint, float amount)
{
    const auto key = cacheKey (colour, tint, amount);
    // Read once, before computing: if an invalidation arrives meanwhile, the result is stored
    // under the old generation and is not found again.
    const auto generation = currentGeneration.load (std::memory_order_relaxed);

    for (const auto& entry : tintCache)
        if (entry.generation == generation && entry.key == key)
            return juce::Colour (entry.argb);

    const auto result = computeTintedColour (colour, tint, amount);

    const auto slot = nextSlot.load (std::memory_order_relaxed);
    tintCache[slot] = { key, result.getARGB(), generation };
    nextSlot.store ((slot + 1) % cacheSize, std::memory_order_relaxed);

    return result;
}

void invalidateTintCache()
{
    currentGeneration.fetch_add (1, std::memory_order_relaxed);
    nextSlot.store (0, std::memory_order_relaxed);
}
