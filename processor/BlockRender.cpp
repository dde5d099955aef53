// The ordered stages of one block and the MIDI intake.

#include "processor/BlockRender.h"

#include "processor/AtomicParameterReads.h"

#include "persistence/ModulationMapping.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/DelayOutputStage.h"
#include "processor/MidiInputs.h"
#include "processor/ModulationHub.h"
#include "processor/OutputBusLayout.h"
#include "processor/SurroundScene.h"
#include "processor/ProcessorStateStore.h"

#include <algorithm>
#include <cmath>

namespace
{
using atomicparameterreads::isOn;
using atomicparameterreads::load;

using renderscratch::clearSamples;

/** Appends when the event fits the byte budget; never grows the buffer past it. */
bool appendWithinBudget (juce::MidiBuffer& buffer, const juce::uint8* data, int size, int position, int budget) noexcept
{
    // A MidiBuffer stores six bytes ahead of an event's data, four for its sample position and two
    // for its length, so a three-byte note-on costs nine. Counting them here keeps addEvent inside
    // the reserved storage and the audio thread free of allocation. A budget of 0 refuses every
    // event.
    if (buffer.data.size() + 6 + size > budget)
        return false;

    // addEvent inserts by sample position, behind events already at that position, so callers may
    // append from several sources and the buffer stays in time order.
    buffer.addEvent (data, size, position);
    return true;
}

/** Leaves a block's rebuilt MIDI in the host's buffer. A host may hand a new buffer every
    block: swapping would give it the reserved storage and leave the scratch to grow again, so
    what fits in the room the host's buffer already had is copied; only a longer result is
    swapped in, and the scratch then grows back once. */
void handToHost (juce::MidiBuffer& host, juce::MidiBuffer& built, int budget) noexcept
{
    // The host buffer's current byte count is a lower bound of its allocated room, so a result no
    // longer than that can be copied without allocating.
    if (built.data.size() <= host.data.size())
    {
        // clearQuick drops the events but keeps the storage, which the copy below relies on.
        host.data.clearQuick();
        host.data.addArray (built.data.begin(), built.data.size());
        return;
    }

    // After the swap the scratch holds the host's old events. Both callers clear their scratch
    // before filling it, so those events are not replayed.
    host.swapWith (built);
    built.ensureSize ((size_t) budget);
}
} // namespace

//==============================================================================
void BlockRender::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Before a preparation has set a size there is nothing to split by, and the block goes through
    // whole; the check also keeps a piece length of 0 out of the loop in processInPieces, which
    // would never advance.
    const int prepared = processor.getPreparedBlockSize();
    if (prepared > 0 && buffer.getNumSamples() > prepared)
        processInPieces (buffer, midi, prepared);
    else
        processPiece (buffer, midi);
}

// Some hosts pass more samples than they prepared for (offline renders, a changed buffer size
// before the next prepare); every buffer of the render is sized for the prepared block.
void BlockRender::processInPieces (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int pieceLength)
{
    const int total = buffer.getNumSamples();

    // With 1200 samples and a prepared size of 512 the pieces are 512, 512 and 176 long. Each is a
    // complete block to processPiece, with its own tempo read, MIDI merge and layer sync.
    for (int start = 0; start < total; start += pieceLength)
    {
        const int length = std::min (pieceLength, total - start);
        // Refers to the host's channels; up to 32 channels need no allocation.
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);

        pieceMidi.clear();
        for (auto it = midi.findNextSamplePosition (start); it != midi.cend(); ++it)
        {
            // Events are sorted by position, so the first one at or past the end of the piece ends
            // the search. Positions become relative to the piece: with a start of 512, an event at
            // 600 is passed on at 88.
            const auto event = *it;
            if (event.samplePosition >= start + length)
                break;
            appendWithinBudget (pieceMidi, event.data, event.numBytes, event.samplePosition - start, midiReserveBytes);
        }

        processPiece (piece, pieceMidi);
    }
}

// The engine is not touched here. The call leaves a request that the next processPiece carries
// out, so a long run of bypassed blocks costs one reset.
void BlockRender::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    resetPending.store (true);
    buffer.clear();
    midi.clear();
}

void BlockRender::processPiece (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Denormal inputs and results count as zero for the whole block; restored on return.
    juce::ScopedNoDenormals noDenormals;

    // Retired routings are freed at once while the audio thread is outside a block.
    processor.getModulationHub().enterRoutingBlock();

    // The exchange takes and clears the request in one step, before the reset runs. A request made
    // while the reset is under way therefore stays set and is honoured by the following block.
    if (resetPending.exchange (false))
        resetEngineState();

    // Layer clears come after the reset and before renderBlock, so the captures and voices of this
    // block already see the cleared layers.
    layers->carryOutLayerClears();

    renderBlock (buffer, midi);
    processor.getModulationHub().leaveRoutingBlock();

    // The editor sees the last started voice only through these copies.
    processor.getModulationHub().serviceVoiceExchange();
}

void BlockRender::resetEngineState() noexcept
{
    voices.resetVoices();

    processor.getDelayOutputStage().reset();

    for (auto& phase : processor.getModulationHub().getVortaneGlobalPhases())
        phase.phase = 0.0f;

    // updateRuntimeVortaneUnits reads the modulation taps left by earlier rendering before this
    // block's voices run. Without this step the first block after a reset would bend unit rates
    // with values from before it.
    initNeutralTapValues (processor.getModulationHub().getModulationTapValues());
    initNeutralTapValues (processor.getModulationHub().getGlobalTapValues());
}

// The order of the stages matters because the same buffer is first input and then output: layers
// capture from it, it is cleared, the voices write to it, and the layer sources, delays and master
// gain follow. Tempo comes before the Vortane units, and the MIDI merge before the channel filter.
void BlockRender::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();
    auto& delayOutputStage = processor.getDelayOutputStage();
    auto& synth = voices.getSynthesiser();
    profiler.beginBlock();
    const ScopedCurrentProfiler currentProfiler (&profiler);

    ProfiledBlockInfo info;
    info.numSamples = n;

    {
        ProfilerRegionScope region (&profiler, profilerregion::layoutAndPendingState);

        // The layout is settled before the rest of the block reads the output channel count, which
        // decides the path taken and the channels written.
        if (processor.getOutputBusLayout().followHostChannelCount (processor.getMainBusNumOutputChannels()))
            info.layoutChanged = true;

        if (processor.getOutputBusLayout().takeSurroundStandardChanged())
        {
            processor.getOutputBusLayout().applySurroundStandardChange();
            info.surroundStandardDirty = true;
        }

        processor.getStateStore().takePendingVortanePhases();
    }

    // The input bus shares the buffer's first channels with the output bus.
    const int inputChannels = std::min (processor.getTotalNumInputChannels(), buffer.getNumChannels());
    // This runs ahead of the capture and the voices, so both work with this block's level,
    // transport, mode, start position and filter values.
    syncLayersToEngine();

    {
        ProfilerRegionScope region (&profiler, profilerregion::recordSourcePreparation);
        // Source preparation and the capture below read the input from the buffer's first
        // channels. Both have to stay ahead of the clear, or the layers would record silence.
        layers->prepareRecordSources (buffer, inputChannels, n);
    }

    {
        ProfilerRegionScope region (&profiler, profilerregion::masterBlurRecord);
        layers->captureLayers (buffer, inputChannels, n);
    }

    bool surroundPath = false;
    // The pointer may be null, which updateRuntimeVortaneUnits handles. It must not be used after
    // finishRoutingBlock near the end of this method, nor kept for a later block.
    const auto* routing = processor.getModulationHub().getCurrentRouting();

    {
        ProfilerRegionScope region (&profiler, profilerregion::midiMergeFilter);

        {
            // The input has been consumed: from here on the buffer holds output only.
            ProfilerRegionScope clear (&profiler, profilerregion::midiBufferClear);
            buffer.clear();
        }

        {
            ProfilerRegionScope r (&profiler, profilerregion::midiGlobalParameterUpdate);
            voices.syncVoiceLayerFlags();
        }

        {
            ProfilerRegionScope r (&profiler, profilerregion::midiBaseParameterCache);
            processor.getModulationHub().refreshVoiceBaseParameters();
        }

        {
            ProfilerRegionScope r (&profiler, profilerregion::midiBpmPlayheadUpdate);
            // The tempo is stored in the modulation hub here and read back by
            // updateRuntimeVortaneUnits, so swapping the two steps would advance the global phases
            // at the previous block's tempo.
            updateTempo (info);
        }

        {
            ProfilerRegionScope r (&profiler, profilerregion::midiGlobalVortaneAdvance);
            updateRuntimeVortaneUnits (routing, n);
        }

        mergeBlockMidi (midi);

        {
            ProfilerRegionScope r (&profiler, profilerregion::midiRecordingState);
            info.anyLayerRecording = layers->isAnyLayerRecording();
        }

        // The surround path needs at least two output channels and a panner. Otherwise the voices
        // render as one mix straight into the buffer, and the layers share that mix.
        surroundPath = processor.getOutputBusLayout().getCurrentOutputChannelCount() >= 2
                    && processor.getSurroundScene().getPanner() != nullptr;
    }

    {
        ProfilerRegionScope region (&profiler, profilerregion::midiMergeFilter);
        ProfilerRegionScope filter (&profiler, profilerregion::midiChannelFilter);
        // Filtering follows the merge, so notes from the editor's keyboard queue obey the channel
        // switches just as host notes do.
        filterMidiChannels (midi);
    }

    {
        ProfilerRegionScope region (&profiler, profilerregion::voiceRender);

        if (surroundPath)
        {
            {
                ProfilerRegionScope r (&profiler, profilerregion::voiceRenderSetup);
                // Clearing first means a layer no voice writes to in this block contributes
                // silence instead of the previous block's audio.
                for (auto& target : scratch.layerVoice)
                    clearSamples (target, n);
            }
            {
                ProfilerRegionScope r (&profiler, profilerregion::voiceRenderPerLayerToggle);
                // Per-layer mode is on just for the dispatch below and is switched off right after
                // it, so the synthesiser is not left set to write into these scratch buffers.
                synth.setPerLayerMode (true, scratch.layerVoice);
            }
            {
                ProfilerRegionScope r (&profiler, profilerregion::voiceRenderSynthDispatch);
                synth.renderNextBlock (buffer, midi, 0, n);
            }
            {
                ProfilerRegionScope r (&profiler, profilerregion::voiceRenderPerLayerToggle);
                synth.setPerLayerMode (false, nullptr);
            }
        }
        else
        {
            ProfilerRegionScope r (&profiler, profilerregion::voiceRenderSynthDispatch);
            synth.renderNextBlock (buffer, midi, 0, n);
        }
    }

    RoutingSnapshot snapshot;
    {
        ProfilerRegionScope region (&profiler, profilerregion::routingSnapshot);
        // One snapshot serves the layer sources, the delays and the surround mix, so a gate or
        // placement that changes in the middle of the block cannot reach some of these stages and
        // miss others.
        snapshot = buildRoutingSnapshot();
    }

    if (! surroundPath)
    {
        // Every non-recording layer sends the whole voice mix on this path.
        for (int i = 0; i < numLayers; ++i)
        {
            // These copies are taken before prepareLayerSources mixes monitoring into the buffer,
            // so they hold the voices alone. A recording layer's copy stays silent, as does one
            // for which the buffer has no channel to copy from.
            auto& out = scratch.layerMono[i];
            clearSamples (out, n);

            if (! layers->isLayerRecording (i) && buffer.getNumChannels() > 0
                && out.getNumChannels() > 0)
                out.copyFrom (0, 0, buffer, 0, 0, std::min (n, out.getNumSamples()));
        }
    }

    {
        ProfilerRegionScope region (&profiler, profilerregion::layerSourcePreparation);
        prepareLayerSources (buffer, snapshot, surroundPath, n);
    }

    {
        ProfilerRegionScope region (&profiler, profilerregion::delayParameterSnapshot);
        delayOutputStage.snapshotParameters (snapshot, n);
    }

    {
        ProfilerRegionScope region (&profiler, profilerregion::delaySourcePreparation);
        delayOutputStage.prepareSources (n);
    }

    {
        ProfilerRegionScope region (&profiler, profilerregion::delayProcessAndIntersend);
        delayOutputStage.process (buffer, surroundPath, n);
    }

    if (surroundPath)
    {
        ProfilerRegionScope region (&profiler, profilerregion::surroundOutput);
        delayOutputStage.mixSurroundOutput (buffer, snapshot, layerSourceSet, layerSourceGains, n);
    }

    {
        ProfilerRegionScope region (&profiler, profilerregion::finalGainMeterUi);
        // The routing read in this block may be freed once the counter has passed it.
        processor.getModulationHub().finishRoutingBlock();
        delayOutputStage.applyMasterGainAndMeters (buffer, n);
    }

    info.numInputChannels = inputChannels;
    info.numOutputChannels = processor.getOutputBusLayout().getCurrentOutputChannelCount();
    info.activeVoices = voices.getActiveVoiceCount();
    info.surroundActive = surroundPath;
    fillBlockCounts (info);
    profiler.setBlockInfo (info);
    profiler.endBlock();
}

//==============================================================================
void BlockRender::updateTempo (ProfiledBlockInfo& info) noexcept
{
    // The tempo falls back in steps: a usable host tempo wins, then the standalone parameter, then
    // 120 if that parameter is absent. The parameter is read first, so a play head without a
    // position or tempo leaves it in force.
    auto bpm = load (raw.standaloneBpm, 120.0f);

    if (auto* playHead = processor.getPlayHead())
    {
        info.hostPlayHeadPresent = true;

        if (const auto position = playHead->getPosition())
        {
            info.hostIsPlaying = position->getIsPlaying();
            info.ppqPositionValid = position->getPpqPosition().hasValue();

            // A host tempo that is not a usable number counts as no tempo.
            if (const auto hostBpm = position->getBpm(); hostBpm.hasValue() && std::isfinite (*hostBpm) && *hostBpm > 0.0)
                bpm = (float) *hostBpm;
        }
    }

    tempoBpm.exchange (bpm);
    processor.getModulationHub().setCurrentTempo (bpm);
    lastBlockTimeMs.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
}

void BlockRender::updateRuntimeVortaneUnits (const ModulationRoutingSnapshot* routing, int n) noexcept
{
    if (routing == nullptr)
    {
        // With no routing, all nine units run on defaults. The private copies are overwritten
        // here, so their serials go back to 0; otherwise a later routing with a matching serial
        // would be taken as already copied.
        for (int u = 0; u < 9; ++u)
        {
            audioVortaneUnits[u].assignDefaults();
            processor.getModulationHub().setRuntimeUnit (u, &audioVortaneUnits[u].unit);
            localVortaneSerials[u] = 0;
        }
        return;
    }

    const auto bpm = processor.getModulationHub().getCurrentTempo();

    for (int u = 0; u < 9; ++u)
    {
        const VortaneData* runtime = nullptr;

        {
            ProfilerRegionScope r (&profiler, profilerregion::midiRuntimeVortaneCache);
            const auto& rec = routing->units[u];
            // A live parameter overrides the value in the routing's record; the record's value is
            // used where the parameter is missing.
            const auto sync = raw.vortaneSync[u] != nullptr ? isOn (raw.vortaneSync[u]) : rec.sync;
            const auto beats = load (raw.vortaneBeats[u], rec.beats);
            const auto time = load (raw.vortaneTime[u], rec.timeSeconds);
            // Other units' taps on this unit's beats or time, from the latest tap values.
            const auto y = applyVortaneRateLinks (routing, processor.getModulationHub().getModulationTapValues(), u, sync ? beats : time, sync);
            const auto recY = sync ? rec.beats : rec.timeSeconds;

            // If the effective sync and rate match the record exactly, the record itself is used
            // and nothing is copied. The serial of 0 makes the next departure start from a fresh
            // copy of the record.
            if (sync == rec.sync && y == recY && ! std::isnan (y))
            {
                runtime = &rec;
                localVortaneSerials[u] = 0;
            }
            else
            {
                auto& copy = audioVortaneUnits[u].unit;
                // The whole unit is copied once per routing, and blocks with the same serial
                // rewrite just the sync flag and the rate. For example, while a tap keeps moving a
                // unit's beats, the first block copies the taps and later ones call setBeats
                // alone.
                if (localVortaneSerials[u] != routing->serial)
                {
                    copy = rec; // taps fit the storage reserved at construction
                    localVortaneSerials[u] = routing->serial;
                }

                copy.sync = sync;
                if (sync)
                    copy.setBeats (y);
                else
                    copy.setTimeSeconds (y);

                runtime = &copy;
            }

            // The hub is given a pointer, not a copy. It leads either into the current routing or
            // into audioVortaneUnits, and is set again for each unit in every rendered block.
            processor.getModulationHub().setRuntimeUnit (u, runtime);
        }

        // A unit of scope 1 has one phase shared by the whole instrument. It is advanced here once
        // by the block's length, so its global tap values hold still for the block.
        if (runtime->scope == 1)
        {
            ProfilerRegionScope r (&profiler, profilerregion::midiGlobalVortaneTapCalculation);
            auto& phase = processor.getModulationHub().getVortaneGlobalPhases()[u];
            phase.advance (n, processor.getPreparedSampleRate(), bpm, *runtime);
            processor.getModulationHub().publishGlobalPhase (u, phase.phase);

            auto& globalTapValues = processor.getModulationHub().getGlobalTapValues();
            // Slots past the unit's last tap are filled with 0.5, so no value from an earlier,
            // longer tap list remains. With three taps, slots 0 to 2 are evaluated and the rest
            // get 0.5.
            const auto taps = std::min (runtime->getNumTaps(), VortaneData::maxTaps);
            for (int t = 0; t < VortaneData::maxTaps; ++t)
                globalTapValues[u][t] = t < taps ? VortaneData::evaluateTapGlobal (*runtime, phase.phase, t) : 0.5f;
        }
    }
}

//==============================================================================
void BlockRender::mergeBlockMidi (juce::MidiBuffer& midi) noexcept
{
    auto& injected = midiScratch[0];
    const auto budget = midiReserveBytes;

    {
        ProfilerRegionScope r (&profiler, profilerregion::midiHostMergeAndCcTracking);
        injected.clear();

        for (const auto event : midi)
        {
            const auto* data = event.data;
            const auto size = event.numBytes;
            if (size <= 0)
                continue;

            // Masking off the low four bits drops the channel, so 0x93 is handled as 0x90.
            // Controllers, pressure and bend are therefore tracked on any channel, including those
            // filterMidiChannels blocks later.
            const int type = data[0] & 0xF0;

            if (type == 0xB0 && size >= 3)
            {
                const auto value = (float) data[2] / 127.0f;
                processor.getMidiInputs().takeHostController (data[1] & 0x7F, value);
            }
            else if (type == 0xD0 && size >= 2)
            {
                processor.getMidiInputs().getControllerState().channelPressure.exchange ((float) data[1] / 127.0f);
            }
            else if (type == 0xE0 && size >= 3)
            {
                // The two seven-bit halves form a 14-bit value, high half second, scaled to 0..1.
                // The wheel's centre, bytes 0 and 64, gives 8192 / 16383, or just over 0.5.
                processor.getMidiInputs().getControllerState().pitchBend.exchange ((float) (data[2] * 128 + data[1]) / 16383.0f);
            }
            else if ((type == 0x80 || type == 0x90) && size <= 3)
            {
                // Just the host's notes are echoed to the on-screen keyboard. Those drained from
                // the editor's own queue below are not sent back to it.
                keyboardFeedbackQueue->push (juce::MidiMessage (data, size, 0.0), 0);
            }

            appendWithinBudget (injected, data, size, event.samplePosition, budget);
        }
    }

    {
        ProfilerRegionScope r (&profiler, profilerregion::midiEditorMerge);

        // Host events were added first and so have first claim on the byte budget. A queued
        // message that no longer fits is dropped, not held for the next block.
        processor.getMidiInputs().getKeyboardMidiQueue().drain ([&] (const juce::MidiMessage& message, int position)
                                 { appendWithinBudget (injected, message.getRawData(), message.getRawDataSize(), position, budget); });

        handToHost (midi, injected, budget);
    }
}

void BlockRender::filterMidiChannels (juce::MidiBuffer& midi) noexcept
{
    auto& filtered = midiScratch[1];
    const auto budget = midiReserveBytes;
    bool enabled[16];

    // A channel whose parameter is missing counts as enabled.
    for (int c = 0; c < 16; ++c)
        enabled[c] = raw.midiChannel[c] == nullptr || isOn (raw.midiChannel[c]);

    filtered.clear();

    for (const auto event : midi)
    {
        const auto* data = event.data;
        if (event.numBytes <= 0)
            continue;

        // System messages carry no channel: the low four bits of 0xF8, for instance, are part of
        // the message type. They pass before the channel test and leave the activity flags alone.
        if (data[0] >= 0xF0)
        {
            appendWithinBudget (filtered, data, event.numBytes, event.samplePosition, budget);
        }
        else if (enabled[data[0] & 0x0F])
        {
            // Flag 0 marks a channel message that was let through, flag 1 below one that was
            // blocked.
            processor.getDisplayFields().midiActivity[0].store (1, std::memory_order_relaxed);
            appendWithinBudget (filtered, data, event.numBytes, event.samplePosition, budget);
        }
        else
        {
            processor.getDisplayFields().midiActivity[1].store (1, std::memory_order_relaxed);
        }
    }

    handToHost (midi, filtered, budget);
}

//==============================================================================
void BlockRender::syncLayersToEngine() noexcept
{
    if (! processor.isPrepared())
        return;


    for (int i = 0; i < numLayers; ++i)
    {
        auto& slot = layers->slot (i);
        auto& layer = slot.getLayer();
        // The parameter is a percentage, so 75 becomes 0.75, and a missing one gives full level.
        layer.setLevel (load (raw.level[i], 100.0f) / 100.0f);
        layer.setTransportMode (layers->isLayerRecording (i) ? 0.0f : 1.0f);
        layer.setLayerMode (isOn (raw.contentMode[i]) ? 1 : 0);
        layer.setStartPosition (load (raw.impactStartPosition[i]));

        // The value is truncated to an integer, and anything but 1 or 2 selects mode 0.
        const auto mode = (int) load (raw.filterMode[i]);
        slot.setChannelFilterParameters (mode == 1 || mode == 2 ? mode : 0, load (raw.filterCutoff[i], 10000.0f),
                                         load (raw.filterResonance[i]), isOn (raw.filterEnabled[i]) ? 1 : 0);
        slot.updateTrimTarget();
    }
}

//==============================================================================
void BlockRender::prepareLayerSources (juce::AudioBuffer<float>& buffer, const RoutingSnapshot& snapshot,
                                                 bool surroundPath, int n) noexcept
{
    if (! surroundPath)
    {
        layers->mixRecordingMonitor (buffer, n);

        const auto monitorLayer = layers->getMonitorLayer();
        if (layers->isMonitorSignal() && monitorLayer >= 0)
        {
            // The monitored input replaces the voices on this path.
            const auto outputs = std::min (processor.getOutputBusLayout().getCurrentOutputChannelCount(), buffer.getNumChannels());
            const auto m = std::min (n, scratch.monitor.getNumSamples());
            // The trim gain is fetched once, ahead of the channel loop, so all outputs get the
            // same value and the layer's trim is asked for one step of n samples, not one per
            // channel.
            const auto gain = layers->slot (monitorLayer).nextTrimGain (n);

            for (int ch = 0; ch < outputs; ++ch)
            {
                buffer.clear (ch, 0, n);
                buffer.copyFrom (ch, 0, scratch.monitor, 0, 0, m);
                if (gain != 1.0f)
                    buffer.applyGain (ch, 0, n, gain);
            }
        }
        return;
    }

    bool recording[numLayers];
    juce::AudioBuffer<float>*captured[numLayers], *voices[numLayers];

    for (int i = 0; i < numLayers; ++i)
    {
        // A recording layer is heard through its live capture output. Both sources carry the
        // level already (the voices its modulated value, the capture the layer's own), so here
        // only mute, solo and trim apply.
        recording[i] = layers->isLayerRecording (i);
        // nextTrimGain is called for a silenced layer too, since the gate is a factor and not a
        // branch. The trim thus keeps pace with the blocks while the layer is muted.
        layerSourceGains[i] = (snapshot.layerGates[i].silenced ? 0.0f : 1.0f) * layers->slot (i).nextTrimGain (n);
        captured[i] = &scratch.layerOutput[i];
        voices[i] = &scratch.layerVoice[i];
        layerSourceSet.outputs[i] = &scratch.layerMono[i];
    }

    // The monitor was prepared from the input before the voices wrote the buffer; keep it.
    layerSourceSet.monitor = nullptr;
    // Both variants take the same inputs and fill the same outputs, the layerMono buffers set
    // above, so the later stages do not depend on which one ran.
    if (switches.disableSampleAccurateLayerSourcePreparation)
        sablor::prepareLayerSourcesInOnePass (n, recording, layerSourceGains, captured, voices, layerSourceSet);
    else
        sablor::prepareLayerSources (n, recording, layerSourceGains, captured, voices, layerSourceSet);

    if (switches.compareSampleAccurateLayerSourcePreparation)
    {
        // The alternative runs as well, into buffers nobody reads.
        sablor::LayerSourceSet comparison;
        for (int i = 0; i < numLayers; ++i)
            comparison.outputs[i] = &scratch.compareLayerMono[i];
        // It gets the same recording flags, gains and sources as the real run. The gains must not
        // be fetched again here, as that would call nextTrimGain twice in one block.
        sablor::prepareLayerSourcesInOnePass (n, recording, layerSourceGains, captured, voices, comparison);
    }

    const auto monitorSignal = layers->isMonitorSignal();
    // The monitor fields are filled in after the preparation calls, for mixSurroundOutput to read.
    // With no monitor signal the layer is -1 and the mode 0.
    layerSourceSet.monitor = &scratch.monitor;
    layerSourceSet.monitorSignal = monitorSignal;
    layerSourceSet.monitorLayer = monitorSignal ? layers->getMonitorLayer() : -1;
    layerSourceSet.monitorMode = monitorSignal ? 1 : 0;
}

