/*
 * Describes speaker layouts and matches them to JUCE channel sets. Two constant tables carry the
 * data: layoutDefs gives the name, counts and speaker positions of a layout, and tableRows pairs a
 * channel set factory with a layout type. A channel set is looked up in tableRows, or by its width
 * if no row matches, and the resulting type indexes layoutDefs to build a ChannelLayoutInfo by
 * value. The surround standard is a separate step that a caller applies to the finished
 * description. The tables are never written, so the functions share no changing state.
 */
#include "engine/ChannelLayouts.h"

#include <cstring>

namespace sablor
{
namespace
{
    // Positions in the listener's frame (x right, y front, z up); see ChannelLayoutInfo.
    struct SpeakerDef
    {
        const char* label;
        float x, y, z;
    };

    // One row of layoutDefs. The counts are typed in by hand and not derived from the speaker
    // list, so they have to be kept in step with it.
    struct LayoutDef
    {
        const char* name;
        // Also the channel number of the LFE, since speaker i is channel i: 3 in "5.1", but 2 in
        // "6.1 Music", which has no centre.
        int lfeIndex; // -1: none
        // How many of the listed speakers have z = 1; they need not come last, as "7.1.4" shows.
        int numHeight;
        int numSpeakers;
        // Entries past numSpeakers are zero-filled, so their label is a null pointer and must not
        // be read as a string.
        SpeakerDef speakers[maxLayoutSpeakers];
    };

    // At ear level x is the sine and y the cosine of the angle from the front: 30 degrees to the
    // left gives -0.5 and 0.866. Moving a speaker means changing both, or it leaves the unit
    // circle.
    constexpr SpeakerDef L     { "L", -0.5f, 0.866f, 0.0f };
    constexpr SpeakerDef R     { "R", 0.5f, 0.866f, 0.0f };
    constexpr SpeakerDef C     { "C", 0.0f, 1.0f, 0.0f };
    // Same place as C, but with a label of its own, so a search by label tells the two apart.
    constexpr SpeakerDef M     { "M", 0.0f, 1.0f, 0.0f };
    constexpr SpeakerDef LFE   { "LFE", 0.0f, 0.5f, 0.0f };
    constexpr SpeakerDef Cs    { "Cs", 0.0f, -1.0f, 0.0f };
    // Surround pairs differ between layouts; the name says where they sit.
    constexpr SpeakerDef LS94  { "LS", -0.94f, -0.342f, 0.0f };
    constexpr SpeakerDef RS94  { "RS", 0.94f, -0.342f, 0.0f };
    // These sit at 120 degrees from the front, where the pair above sits at 110. Both pairs carry
    // the labels "LS" and "RS", so a label alone does not give a position.
    constexpr SpeakerDef LS86  { "LS", -0.866f, -0.5f, 0.0f };
    constexpr SpeakerDef RS86  { "RS", 0.866f, -0.5f, 0.0f };
    constexpr SpeakerDef LSq   { "LS", -0.707f, -0.707f, 0.0f };
    constexpr SpeakerDef RSq   { "RS", 0.707f, -0.707f, 0.0f };
    constexpr SpeakerDef Lq    { "L", -0.707f, 0.707f, 0.0f };
    constexpr SpeakerDef Rq    { "R", 0.707f, 0.707f, 0.0f };
    // Same place as LS94 and RS94. The different label matters, because applySurroundStandard
    // finds the speakers it moves by label.
    constexpr SpeakerDef Lss94 { "Lss", -0.94f, -0.342f, 0.0f };
    constexpr SpeakerDef Rss94 { "Rss", 0.94f, -0.342f, 0.0f };
    constexpr SpeakerDef Lss1  { "Lss", -1.0f, 0.0f, 0.0f };
    constexpr SpeakerDef Rss1  { "Rss", 1.0f, 0.0f, 0.0f };
    constexpr SpeakerDef Lrs5  { "Lrs", -0.5f, -0.866f, 0.0f };
    constexpr SpeakerDef Rrs5  { "Rrs", 0.5f, -0.866f, 0.0f };
    // At 144 degrees, two fifths of a circle from the front, which spaces the rear pair of the
    // pentagon evenly with C.
    constexpr SpeakerDef Lrs58 { "Lrs", -0.588f, -0.809f, 0.0f };
    constexpr SpeakerDef Rrs58 { "Rrs", 0.588f, -0.809f, 0.0f };
    constexpr SpeakerDef Lrs86 { "Lrs", -0.866f, -0.5f, 0.0f };
    constexpr SpeakerDef Rrs86 { "Rrs", 0.866f, -0.5f, 0.0f };
    constexpr SpeakerDef Lc    { "Lc", -0.383f, 0.924f, 0.0f };
    constexpr SpeakerDef Rc    { "Rc", 0.383f, 0.924f, 0.0f };
    constexpr SpeakerDef Wl    { "Wl", -0.866f, 0.5f, 0.0f };
    constexpr SpeakerDef Wr    { "Wr", 0.866f, 0.5f, 0.0f };
    constexpr SpeakerDef TSL   { "TSL", -0.707f, 0.0f, 1.0f };
    constexpr SpeakerDef TSR   { "TSR", 0.707f, 0.0f, 1.0f };
    constexpr SpeakerDef TFL   { "TFL", -0.5f, 0.866f, 1.0f };
    constexpr SpeakerDef TFR   { "TFR", 0.5f, 0.866f, 1.0f };
    constexpr SpeakerDef TRL   { "TRL", -0.5f, -0.866f, 1.0f };
    constexpr SpeakerDef TRR   { "TRR", 0.5f, -0.866f, 1.0f };

    // Rows in enum order; speakers in JUCE's channel order for the row's set.
    constexpr LayoutDef layoutDefs[numChannelLayoutTypes] = {
        { "Mono", -1, 0, 1, { M } },
        { "Stereo", -1, 0, 2, { L, R } },
        { "LCR", -1, 0, 3, { L, R, C } },
        { "LRS", -1, 0, 3, { L, R, Cs } },
        { "LCRS", -1, 0, 4, { L, R, C, Cs } },
        { "Quad", -1, 0, 4, { Lq, Rq, LSq, RSq } },
        { "5.0", -1, 0, 5, { L, R, C, LS94, RS94 } },
        { "Pentagonal", -1, 0, 5, { L, R, C, Lrs58, Rrs58 } },
        { "5.1", 3, 0, 6, { L, R, C, LFE, LS86, RS86 } },
        { "6.0", -1, 0, 6, { L, R, C, LS94, RS94, Cs } },
        { "6.0 Music", -1, 0, 6, { L, R, LS94, RS94, Lss1, Rss1 } },
        { "Hexagonal", -1, 0, 6, { L, R, C, Cs, Lrs86, Rrs86 } },
        { "6.1", 3, 0, 7, { L, R, C, LFE, LS94, RS94, Cs } },
        { "6.1 Music", 2, 0, 7, { L, R, LFE, LS94, RS94, Lss1, Rss1 } },
        { "7.0", -1, 0, 7, { L, R, C, Lss94, Rss94, Lrs5, Rrs5 } },
        { "7.0 SDDS", -1, 0, 7, { L, R, C, LS94, RS94, Lc, Rc } },
        { "5.0.2", -1, 2, 7, { L, R, C, LS94, RS94, TSL, TSR } },
        { "7.1", 3, 0, 8, { L, R, C, LFE, Lss94, Rss94, Lrs5, Rrs5 } },
        { "7.1 SDDS", 3, 0, 8, { L, R, C, LFE, LS94, RS94, Lc, Rc } },
        { "5.1.2", 3, 2, 8, { L, R, C, LFE, LS86, RS86, TSL, TSR } },
        { "Octagonal", -1, 0, 8, { L, R, C, LS94, RS94, Cs, Wl, Wr } },
        { "5.0.4", -1, 4, 9, { L, R, C, LS94, RS94, TFL, TFR, TRL, TRR } },
        { "7.0.2", -1, 2, 9, { L, R, C, Lss94, Rss94, Lrs5, Rrs5, TSL, TSR } },
        { "5.1.4", 3, 4, 10, { L, R, C, LFE, LS94, RS94, TFL, TFR, TRL, TRR } },
        { "7.1.2", 3, 2, 10, { L, R, C, LFE, Lss94, Rss94, Lrs5, Rrs5, TSL, TSR } },
        { "7.0.4", -1, 4, 11, { L, R, C, Lss94, Rss94, TFL, TFR, TRL, TRR, Lrs5, Rrs5 } },
        { "7.1.4", 3, 4, 12, { L, R, C, LFE, Lss94, Rss94, TFL, TFR, TRL, TRR, Lrs5, Rrs5 } },
    };

    // A new layout needs an enum value, a higher numChannelLayoutTypes and a row in both tables.
    // Leaving out a row still compiles: the array is zero-filled at its end, and
    // findChannelLayoutType would then call a null factory.
    const ChannelLayoutTableRow tableRows[numChannelLayoutTypes] = {
        { &juce::AudioChannelSet::mono, ChannelLayoutType::mono },
        { &juce::AudioChannelSet::stereo, ChannelLayoutType::stereo },
        { &juce::AudioChannelSet::createLCR, ChannelLayoutType::lcr },
        { &juce::AudioChannelSet::createLRS, ChannelLayoutType::lrs },
        { &juce::AudioChannelSet::createLCRS, ChannelLayoutType::lcrs },
        { &juce::AudioChannelSet::quadraphonic, ChannelLayoutType::quad },
        { &juce::AudioChannelSet::create5point0, ChannelLayoutType::surround50 },
        { &juce::AudioChannelSet::pentagonal, ChannelLayoutType::pentagonal },
        { &juce::AudioChannelSet::create5point1, ChannelLayoutType::surround51 },
        { &juce::AudioChannelSet::create6point0, ChannelLayoutType::surround60 },
        { &juce::AudioChannelSet::create6point0Music, ChannelLayoutType::surround60Music },
        { &juce::AudioChannelSet::hexagonal, ChannelLayoutType::hexagonal },
        { &juce::AudioChannelSet::create6point1, ChannelLayoutType::surround61 },
        { &juce::AudioChannelSet::create6point1Music, ChannelLayoutType::surround61Music },
        { &juce::AudioChannelSet::create7point0, ChannelLayoutType::surround70 },
        { &juce::AudioChannelSet::create7point0SDDS, ChannelLayoutType::surround70SDDS },
        { &createChannelSet5point0point2, ChannelLayoutType::surround502 },
        { &juce::AudioChannelSet::create7point1, ChannelLayoutType::surround71 },
        { &juce::AudioChannelSet::create7point1SDDS, ChannelLayoutType::surround71SDDS },
        { &juce::AudioChannelSet::create5point1point2, ChannelLayoutType::surround512 },
        { &juce::AudioChannelSet::octagonal, ChannelLayoutType::octagonal },
        { &createChannelSet5point0point4, ChannelLayoutType::surround504 },
        { &juce::AudioChannelSet::create7point0point2, ChannelLayoutType::surround702 },
        { &juce::AudioChannelSet::create5point1point4, ChannelLayoutType::surround514 },
        { &juce::AudioChannelSet::create7point1point2, ChannelLayoutType::surround712 },
        { &juce::AudioChannelSet::create7point0point4, ChannelLayoutType::surround704 },
        { &juce::AudioChannelSet::create7point1point4, ChannelLayoutType::surround714 },
    };

    // Guards each index into layoutDefs, since a value cast to the enum can hold a number that has
    // no row.
    bool isValidType (int value) noexcept { return value >= 0 && value < numChannelLayoutTypes; }

    // Returns a pointer into the caller's info, so writing through it changes that description.
    // All twelve entries are searched; those not in use have an empty label and are skipped.
    ChannelLayoutInfo::Speaker* findSpeaker (ChannelLayoutInfo& info, const char* label) noexcept
    {
        for (auto& speaker : info.speakers)
            if (speaker.label[0] != '\0' && std::strcmp (speaker.label, label) == 0)
                return &speaker;

        return nullptr;
    }
} // namespace

int ChannelLayoutInfo::countMainSpeakers() const noexcept
{
    // The indices are needed only as scratch space; sharing the loop keeps the count and the list
    // in agreement.
    int indices[maxLayoutSpeakers];
    return getMainSpeakerIndices (indices);
}

// Fills indices with channel numbers in rising order and returns how many were written; the
// entries after that are left as they were. For "5.1" it writes 0, 1, 2, 4, 5 and returns 5, so
// bit 3 of a speaker mask stands for channel 4.
int ChannelLayoutInfo::getMainSpeakerIndices (int (&indices)[maxLayoutSpeakers]) const noexcept
{
    int count = 0;
    // The struct's fields are public, so the count is limited here to keep the loop inside the
    // array.
    const auto n = juce::jlimit (0, maxLayoutSpeakers, (int) numSpeakers);

    for (int i = 0; i < n; ++i)
    {
        // lfeIndex counts only together with hasLfe: in a cleared description it is 0, which would
        // otherwise drop the first speaker.
        if (speakers[i].label[0] == '\0' || (hasLfe && i == lfeIndex))
            continue;

        indices[count++] = i;
    }

    return count;
}

ChannelMap ChannelMap::setIdentity (int n) noexcept
{
    ChannelMap map;
    // All twelve slots are filled whatever n is, so raising numChannels later still finds an
    // identity entry.
    for (int i = 0; i < maxLayoutSpeakers; ++i)
        map.channels[i] = i;
    map.numChannels = juce::jlimit (1, maxLayoutSpeakers, n);
    return map;
}

ChannelLayoutInfo makeChannelLayoutInfo (ChannelLayoutType type) noexcept
{
    ChannelLayoutInfo info;
    // Stored before the check, so an unknown value stays visible to the caller in the otherwise
    // cleared description.
    info.layoutType = (int32_t) type;

    if (! isValidType ((int) type))
        return info;

    const auto& def = layoutDefs[(int) type];
    info.numSpeakers = def.numSpeakers;
    info.numChannels = def.numSpeakers;
    info.hasLfe = def.lfeIndex >= 0;
    info.lfeIndex = def.lfeIndex;
    info.numHeightSpeakers = def.numHeight;
    info.hasHeight = def.numHeight != 0;

    // Stops at numSpeakers so that the entries after it keep their empty label instead of taking
    // over a null pointer from the table. The labels copied here are string literals and stay
    // valid for the whole run.
    for (int i = 0; i < def.numSpeakers; ++i)
    {
        const auto& s = def.speakers[i];
        info.speakers[i] = { s.x, s.y, s.z, s.label };
    }

    return info;
}

void applySurroundStandard (ChannelLayoutInfo& info, int surroundStandard) noexcept
{
    auto* lss = findSpeaker (info, "Lss");
    auto* rss = findSpeaker (info, "Rss");
    auto* lrs = findSpeaker (info, "Lrs");
    auto* rrs = findSpeaker (info, "Rrs");

    // All four are looked up before any is moved, so a layout is never changed halfway. "6.0
    // Music" has the side pair but no rear pair and is therefore left alone.
    if (lss == nullptr || rss == nullptr || lrs == nullptr || rrs == nullptr)
        return;

    auto place = [] (ChannelLayoutInfo::Speaker* s, float x, float y)
    {
        s->x = x;
        s->y = y;
        s->z = 0.0f;
    };

    // These are the positions layoutDefs already holds for the 7.x rows, so this branch matters
    // when a description was moved to the other standard before.
    if (surroundStandard == 0) // ITU
    {
        place (lss, -0.94f, -0.342f);
        place (rss, 0.94f, -0.342f);
        place (lrs, -0.5f, -0.866f);
        place (rrs, 0.5f, -0.866f);
    }
    else // SMPTE
    {
        place (lss, -1.0f, 0.0f);
        place (rss, 1.0f, 0.0f);
        place (lrs, -0.707f, -0.707f);
        place (rrs, 0.707f, -0.707f);
    }
}

// The rows are static data: the pointer stays valid and the caller must not free it.
ChannelLayoutTable getChannelLayoutTable() noexcept
{
    return { tableRows, numChannelLayoutTypes };
}

juce::AudioChannelSet createChannelSet5point0point2()
{
    using CT = juce::AudioChannelSet::ChannelType;
    // Holds the same seven speakers as the "5.0.2" row in layoutDefs. JUCE orders the channels by
    // their type, not by their place in this list.
    return juce::AudioChannelSet::channelSetWithChannels (
        { CT::left, CT::right, CT::centre, CT::leftSurround, CT::rightSurround, CT::topSideLeft,
          CT::topSideRight });
}

juce::AudioChannelSet createChannelSet5point0point4()
{
    using CT = juce::AudioChannelSet::ChannelType;
    return juce::AudioChannelSet::channelSetWithChannels (
        { CT::left, CT::right, CT::centre, CT::leftSurround, CT::rightSurround, CT::topFrontLeft,
          CT::topFrontRight, CT::topRearLeft, CT::topRearRight });
}

bool findChannelLayoutType (const juce::AudioChannelSet& set, ChannelLayoutType& type)
{
    for (const auto& row : tableRows)
    {
        // Each call builds the sets again, row by row, until one is equal.
        if (row.makeChannelSet() == set)
        {
            type = row.type;
            return true;
        }
    }

    return false;
}

// Picks one layout where several share a width: six channels give 5.1, not 6.0 or Hexagonal. Two
// channels, zero, negative counts and anything above twelve end in the default case.
ChannelLayoutType defaultChannelLayoutTypeForChannelCount (int numChannels) noexcept
{
    switch (numChannels)
    {
        case 1:  return ChannelLayoutType::mono;
        case 3:  return ChannelLayoutType::lcr;
        case 4:  return ChannelLayoutType::quad;
        case 5:  return ChannelLayoutType::surround50;
        case 6:  return ChannelLayoutType::surround51;
        case 7:  return ChannelLayoutType::surround61;
        case 8:  return ChannelLayoutType::surround71;
        case 9:  return ChannelLayoutType::surround504;
        case 10: return ChannelLayoutType::surround514;
        case 11: return ChannelLayoutType::surround704;
        case 12: return ChannelLayoutType::surround714;
        default: return ChannelLayoutType::stereo;
    }
}

ChannelLayoutInfo channelLayoutInfoForChannelSet (const juce::AudioChannelSet& set)
{
    auto type = ChannelLayoutType::stereo;

    // An empty set skips the search and keeps stereo. An unmatched set of more than twelve
    // channels also becomes stereo, so the description can be narrower than the set.
    if (set.size() > 0 && ! findChannelLayoutType (set, type))
        type = defaultChannelLayoutTypeForChannelCount (set.size());

    return makeChannelLayoutInfo (type);
}

// Returns the number of entries written and leaves the rest of out untouched. A limit of 3 gives
// mono, stereo, lcr and lrs, so 4; a limit of 0 gives none.
int listChannelLayoutTypes (int maxChannels, ChannelLayoutType (&out)[32]) noexcept
{
    int count = 0;

    for (int i = 0; i < numChannelLayoutTypes && count < 32; ++i)
    {
        const auto type = (ChannelLayoutType) i;
        if (makeChannelLayoutInfo (type).numChannels <= maxChannels)
            out[count++] = type;
    }

    return count;
}

int countChannelLayoutsOfWidth (int width) noexcept
{
    ChannelLayoutType types[32];
    const auto n = listChannelLayoutTypes (width, types);

    int count = 0;
    // The list also holds narrower layouts, so the exact width is tested here. Width 5 counts 5.0
    // and Pentagonal and gives 2.
    for (int i = 0; i < n; ++i)
        if (makeChannelLayoutInfo (types[i]).numChannels == width)
            ++count;

    return count;
}

const char* channelLayoutDisplayName (ChannelLayoutType type) noexcept
{
    return isValidType ((int) type) ? layoutDefs[(int) type].name : "Unknown";
}

} // namespace sablor
