#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace sablor
{

/** The 27 known output layouts. The values are stored in state chunks and settings files:
    never reorder them. */
enum class ChannelLayoutType : int32_t
{
    mono = 0,
    stereo,
    lcr,
    lrs,
    lcrs,
    quad,
    surround50,
    pentagonal,
    surround51,
    surround60,
    surround60Music,
    hexagonal,
    surround61,
    surround61Music,
    surround70,
    surround70SDDS,
    surround502,
    surround71,
    surround71SDDS,
    surround512,
    octagonal,
    surround504,
    surround702,
    surround514,
    surround712,
    surround704,
    surround714
};

inline constexpr int numChannelLayoutTypes = 27;
inline constexpr int maxLayoutSpeakers = 12;

/** A description of one output layout, passed by value to every layout listener.

    Coordinates are in the listener's frame: x to the right, y to the front, z up. Ear-level
    speakers lie on the unit circle (front centre (0, 1)), height speakers at z = 1 and the
    LFE at (0, 0.5, 0). Speaker i is channel i of the layout's framework channel set. */
struct ChannelLayoutInfo
{
    struct Speaker
    {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        const char* label = ""; // never null; "" for an entry not in use
    };

    int32_t layoutType = 0;
    int32_t numSpeakers = 0;
    int32_t numChannels = 0;
    bool hasLfe = false;
    int32_t lfeIndex = 0;
    bool hasHeight = false;
    int32_t numHeightSpeakers = 0;
    Speaker speakers[maxLayoutSpeakers];

    /** The speakers that take positioned sound: all in use except the LFE. Their order
        numbers the bits of every speaker mask, so masks need at most 11 bits. */
    int countMainSpeakers() const noexcept;
    int getMainSpeakerIndices (int (&indices)[maxLayoutSpeakers]) const noexcept;
};

/** Which buffer channel each output slot of a voice writes to. */
struct ChannelMap
{
    int32_t channels[maxLayoutSpeakers] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    int32_t numChannels = 2;

    /** The identity map of n slots, n clamped to 1..12. */
    static ChannelMap setIdentity (int n) noexcept;
};

/** Builds a layout's description; a value outside 0..26 gives the cleared description
    with only layoutType set. Allocates nothing: usable on the audio thread. */
ChannelLayoutInfo makeChannelLayoutInfo (ChannelLayoutType type) noexcept;

/** Moves the side and rear speakers of the 7.x layouts to the "ITU" (0) or "SMPTE"
    (any other value) positions; layouts without all four are left as they are.
    Allocates nothing. */
void applySurroundStandard (ChannelLayoutInfo& info, int surroundStandard) noexcept;

struct ChannelLayoutTableRow
{
    juce::AudioChannelSet (*makeChannelSet)();
    ChannelLayoutType type;
};

struct ChannelLayoutTable
{
    const ChannelLayoutTableRow* rows;
    int numRows;
};

ChannelLayoutTable getChannelLayoutTable() noexcept;

/** JUCE 7 has no factories for these two; every user shares these definitions. */
juce::AudioChannelSet createChannelSet5point0point2();
juce::AudioChannelSet createChannelSet5point0point4();

/** The first table row whose set has the same channel types; false (and `type` untouched)
    when none matches. Builds channel sets, so it may allocate. */
bool findChannelLayoutType (const juce::AudioChannelSet& set, ChannelLayoutType& type);

ChannelLayoutType defaultChannelLayoutTypeForChannelCount (int numChannels) noexcept;

/** "Stereo" for an empty set, else the matching named layout, else the default layout for
    the set's width. No surround standard applied. May allocate. */
ChannelLayoutInfo channelLayoutInfoForChannelSet (const juce::AudioChannelSet& set);

/** Fills `out` with the types whose channel count is at most maxChannels, in enum order. */
int listChannelLayoutTypes (int maxChannels, ChannelLayoutType (&out)[32]) noexcept;

int countChannelLayoutsOfWidth (int width) noexcept;

/** "Mono" ... "7.1.4"; "Unknown" outside 0..26. */
const char* channelLayoutDisplayName (ChannelLayoutType type) noexcept;

} // namespace sablor
