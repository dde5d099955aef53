/*
 * Works out the value a parameter has once modulation is applied, on a 0..1 scale, and whether
 * anything modulates it at all. A request starts from the parameter source's plain value, is
 * shifted or scaled by the first tap aimed at that parameter, then passes through the curve routes
 * listed for its index. Unit speeds take a separate path that gathers every matching tap and skips
 * the curve routes. Tap values and controller state are read live while other code may change
 * them, so two calls in a row can differ. Without a processor the plain value comes back
 * unmodulated.
 */
#include "ui/vortane/VortaneModulationSource.h"

#include "engine/ControlModulation.h"
#include "params/ModulationDestinationKeys.h"
#include "params/ParameterIds.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/MidiInputs.h"
#include "processor/ProcessorHelpers.h"
#include "ui/widgets/IParameterSource.h"
#include "processor/ModulationHub.h"

#include <algorithm>

namespace
{
constexpr float syncLow = 0.125f, syncHigh = 128.0f;
constexpr float freeLow = 0.01f, freeHigh = 300.0f;
constexpr float noteWithoutVoice = 60.0f / 127.0f;

/** The audio thread stores the tap values as plain floats; this read is at least untorn. */
float loadShared (const float& value) noexcept
{
    // Relaxed order gives no link between separate reads: two taps read one after the other may
    // stem from different updates.
    float result;
    __atomic_load (&value, &result, __ATOMIC_RELAXED);
    return result;
}

// These sources rest in the middle of 0..1, so callers stretch them with 2v - 1: 0.5 becomes 0,
// and 0.25 becomes -0.5.
bool isBipolarSource (int type) noexcept
{
    return type == CurveInputSourceType::pitchBend || type == CurveInputSourceType::note;
}

/** A "prefix_n" id with n a plain decimal 1..8 (the last "_" counts): "voice_" + prefix. */
juce::String voiceDestinationOfLayerId (const juce::String& id)
{
    const auto underscore = id.lastIndexOfChar ('_');
    if (underscore <= 0 || underscore == id.length() - 1)
        return {};

    const auto digits = id.substring (underscore + 1);
    if (! digits.containsOnly ("0123456789"))
        return {};

    // Leading zeros aside, a layer number is one digit; longer ones are never read as ints.
    const auto significant = digits.trimCharactersAtStart ("0");
    // "cutoff_03" leaves "3" and gives "voice_cutoff"; "cutoff_0" leaves nothing and "cutoff_10"
    // leaves two digits, so both are refused.
    if (significant.length() != 1 || significant[0] == '9')
        return {};

    return "voice_" + id.substring (0, underscore);
}

// Linear over the range that sync selects: 0.5 gives 64.0625 beats when synced, or 150.005 seconds
// when not. speedValue inverts this with the same bounds, so both must change together.
float vortaneSpeedFromNormalised (float normalised, bool sync) noexcept
{
    const auto t = std::clamp (normalised, 0.0f, 1.0f);
    return sync ? syncLow + (syncHigh - syncLow) * t : freeLow + (freeHigh - freeLow) * t;
}
} // namespace

// Any of the three pointers may be null, as the methods test before use. A non-null tap array must
// hold numUnits * tapsPerUnit floats, laid out unit by unit.
VortaneModulationSource::VortaneModulationSource (const float* tapValuesToUse, IParameterSource* source,
                                                  CorvaneAudioProcessor* processorToUse)
    : tapValues (tapValuesToUse), parameterSource (source), processor (processorToUse)
{
}

bool VortaneModulationSource::unitsAvailable() const noexcept
{
    return processor != nullptr;
}

float VortaneModulationSource::tapValue (int unit, int tap) const noexcept
{
    // 0.5 is the neutral value: the additive formula in getModulatedValue turns it into a shift of
    // zero.
    if (tapValues == nullptr || unit < 0 || unit >= numUnits || tap < 0 || tap >= tapsPerUnit)
        return 0.5f;

    return loadShared (tapValues[unit * tapsPerUnit + tap]);
}

float VortaneModulationSource::inputSourceValue (int type) const
{
    if (processor == nullptr)
        return 0.0f;

    const auto& state = processor->getMidiInputs().getControllerState();

    // No single note is at hand here, so velocity and note sources yield fixed values, and
    // polyphonic aftertouch reads the channel pressure instead.
    switch (type)
    {
        case CurveInputSourceType::modWheel: return state.controllers[1].load (std::memory_order_relaxed);
        case CurveInputSourceType::velocityNoteOn:
        case CurveInputSourceType::velocityNoteOff: return 0.5f;
        case CurveInputSourceType::channelAftertouch:
        case CurveInputSourceType::polyAftertouch: return state.channelPressure.load (std::memory_order_relaxed);
        case CurveInputSourceType::pitchBend: return state.pitchBend.load (std::memory_order_relaxed);
        case CurveInputSourceType::note: return noteWithoutVoice;
        default: break;
    }

    if (CurveInputSourceType::isController (type))
        return state.controllers[type - CurveInputSourceType::firstController].load (std::memory_order_relaxed);

    return 0.0f;
}

float VortaneModulationSource::curveOutput (int curve) const
{
    if (processor == nullptr || curve < 0 || curve >= numUnits)
        return 0.0f;

    const auto type = processor->getCurveInputSourceType (curve);
    const auto v = inputSourceValue (type);
    const auto& table = processor->getCurveTable (curve);

    // The table is read by the signed lookup for centred sources and by the plain one for the
    // rest; mixing them up would misplace the resting point.
    return isBipolarSource (type) ? table.lookupBipolar (2.0f * v - 1.0f) : table.lookup (v);
}

std::optional<VortaneModulationSource::TapMatch> VortaneModulationSource::findTapForParameter (
    const juce::String& parameterId) const
{
    if (! unitsAvailable())
        return std::nullopt;

    const auto& units = processor->getModulationHub().getVortaneDefinitions();

    // Stops at the first match, lowest unit first and then lowest tap, so further taps on the same
    // destination have no effect through this search.
    const auto search = [&units] (const juce::String& wanted) -> std::optional<TapMatch>
    {
        for (int u = 0; u < numUnits; ++u)
        {
            const auto& taps = units[u].getTaps();

            for (int t = 0; t < (int) taps.size(); ++t)
                if (parameterIdFromModulationDestinationKey (taps[(size_t) t].destinationHandle) == wanted)
                    return TapMatch { u, t, taps[(size_t) t].depth, taps[(size_t) t].mode, taps[(size_t) t].sourceSlot };
        }

        return std::nullopt;
    };

    if (auto direct = search (parameterId))
        return direct;

    // Tried only after the exact id found nothing, so a tap on one layer's parameter wins over a
    // tap on the shared voice destination.
    if (const auto voiceId = voiceDestinationOfLayerId (parameterId); voiceId.isNotEmpty())
        return search (voiceId);

    return std::nullopt;
}

// Needs a non-null parameterSource, which getModulatedValue checks before calling.
float VortaneModulationSource::speedValue (const juce::String& parameterId, const juce::String& unitText) const
{
    const auto base = "vortane_" + unitText;
    const bool sync = parameterSource->getValue (base + "_sync") >= 0.5f;
    auto v = vortaneSpeedFromNormalised (parameterSource->getValue (base + (sync ? "_beats" : "_time")), sync);

    if (tapValues != nullptr && unitsAvailable())
    {
        const auto& units = processor->getModulationHub().getVortaneDefinitions();

        for (int u = 0; u < numUnits; ++u)
        {
            const auto& taps = units[u].getTaps();

            // Unlike findTapForParameter, this applies each matching tap in turn to the result of
            // the one before. Tap mode and source slot play no part here.
            for (int t = 0; t < (int) taps.size(); ++t)
                if (parameterIdFromModulationDestinationKey (taps[(size_t) t].destinationHandle) == parameterId)
                    v = modulateSkewedRateValue (v, tapValue (u, t), taps[(size_t) t].depth, sync);
        }
    }

    const auto low = sync ? syncLow : freeLow;
    const auto high = sync ? syncHigh : freeHigh;
    return std::clamp ((v - low) / (high - low), 0.0f, 1.0f);
}

float VortaneModulationSource::getModulatedValue (const juce::String& parameterId) const
{
    if (parameterSource == nullptr)
        return 0.0f;

    if (parameterId.startsWith ("vortane_") && parameterId.endsWith ("_speed"))
    {
        // "vortane_3_speed" yields "3". "vortane_speed" passes both tests by sharing one
        // underscore, but yields empty text and goes on as an ordinary parameter.
        const auto unitText = parameterId.substring (8, parameterId.length() - 6);
        if (unitText.isNotEmpty())
            return speedValue (parameterId, unitText);
    }

    auto r = parameterSource->getValue (parameterId);

    if (tapValues != nullptr)
    {
        if (const auto match = findTapForParameter (parameterId))
        {
            const auto w = tapValue (match->unit, match->tap);
            auto h = 1.0f;

            // Source slots count from 1: slot 3 reads curve 2. With slot 0 or an invalid table h
            // stays 1, leaving the tap at full strength.
            if (match->sourceSlot >= 1 && match->sourceSlot - 1 < numUnits && processor != nullptr)
            {
                const auto curve = match->sourceSlot - 1;
                if (processor->getCurveTable (curve).isValid())
                    h = curveOutput (curve);
            }

            // Mode 1 multiplies: 0.8 with tap 0.5 and depth 1 gives 0.4. Other modes add around
            // the centre: 0.5 with tap 0.75 and depth 0.4 gives 0.7.
            r = match->mode == 1 ? r * w * match->depth * h : r + (w - 0.5f) * 2.0f * match->depth * h;
            r = std::clamp (r, 0.0f, 1.0f);
        }
    }

    if (processor == nullptr)
        return r;

    const auto index = parameterIndexFromId (parameterId);
    if (index < 0 || index >= parameterids::numModulationIndices)
        return r;

    // The routes are copied so that the routing is held only for this short read.
    int slots[CurveTargetList::maxSlots];
    CurveOutputRoute routes[CurveTargetList::maxSlots];
    int count = 0;
    {
        const auto routing = processor->getModulationHub().readCurveRouting();
        const auto& list = routing->byIndex[index];
        const auto n = std::min<int> (list.count, CurveTargetList::maxSlots);

        for (int k = 0; k < n; ++k)
        {
            const auto code = list.slots[k];
            if (code < 0 || curveOfSlot (code) >= numUnits)
                continue;

            // count advances only for accepted codes, so slots and routes stay aligned without
            // gaps.
            slots[count] = code;
            routes[count] = routing->routes[curveOfSlot (code)][outputOfSlot (code)];
            ++count;
        }
    }

    for (int k = 0; k < count; ++k)
    {
        const auto& route = routes[k];
        auto y = curveOutput (curveOfSlot (slots[k]));
        const auto d = clampedCurveOutputAmount (route.amount, route.fineAmount);

        // Zero means no extra source. A centred one can flip the sign: pitch bend at 0.25
        // multiplies y by -0.5.
        if (route.extraInputSource != 0)
        {
            const auto e = inputSourceValue (route.extraInputSource);
            y *= isBipolarSource (route.extraInputSource) ? 2.0f * e - 1.0f : e;
        }

        // Routes apply in list order, each working on the result so far.
        r = combineModulationValue (r, d * y, route.outputMode);
    }

    return r;
}

// Tests for assignments, not for effect: a tap with depth 0 still counts.
bool VortaneModulationSource::hasModulation (const juce::String& parameterId) const
{
    if (findTapForParameter (parameterId))
        return true;

    if (processor == nullptr)
        return false;

    const auto index = parameterIndexFromId (parameterId);
    return index >= 0 && index < parameterids::numModulationIndices
           && processor->getCurveSlotCountForIndex (index) > 0;
}
