/*
 * Manages the storage, lengths and settings of one layer's blur nodes, which share a single float
 * block cut into consecutive slices. A new sample rate goes through makeAllocation(), which may
 * throw, then installAllocation(), which hands out the slices, then recomputeNodeLengths(), which
 * needs their capacities. setSampleRate() carries recorded material across by resampling it, while
 * prepare() starts with fresh storage. Once the layer has content, its multiplier and length row
 * are frozen until the content flag is cleared. Readers see the nodes end to end as one circular
 * run of samples.
 */
#include "engine/BlurLayer.h"

#include "engine/LoopResampling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

namespace sablor
{

namespace
{
constexpr int workScratchFloatsPerSample = 5;
constexpr int compareScratchFloatsPerSample = 4;

/** value within lo..hi; NaN gives lo, so a damaged value cannot reach an int conversion. */
float clampOrLower (float value, float lo, float hi) noexcept
{
    // The first comparison is false for NaN, which therefore takes the lower bound.
    return value >= lo ? (value <= hi ? value : hi) : lo;
}
} // namespace

BlurLayer::BlurLayer()
{
    installAllocation (makeAllocation (sampleRate));
    recomputeNodeLengths();
    applyTransportMode();
}

BlurLayer::~BlurLayer() = default;

//==============================================================================
void BlurLayer::setMaximumBlockSize (int n)
{
    n = std::max (0, n);
    // A block of 512 samples needs 2560 floats here and 2048 in the compare buffer. The maximum is
    // raised last, so a failed resize cannot leave it larger than the buffers.
    workScratch.resize ((size_t) n * workScratchFloatsPerSample);
    compareScratch.resize ((size_t) n * compareScratchFloatsPerSample);
    maximumBlockSize = n;
}

void BlurLayer::attachLevelSmoother (double rate, float rampSeconds, penfrid::IParameterSmoother* smoother)
{
    // Written as a negated range so that NaN is refused too. After a refusal the previously
    // attached smoother stays in use.
    if (! (rate > 0.0 && rate <= 192000.0))
        return;

    if (! (rampSeconds > 0.0f && rampSeconds <= 10.0f))
        rampSeconds = 0.05f;

    // setLevel() uses this pointer again later, so the smoother must outlive its attachment;
    // passing null detaches it.
    levelSmoother = smoother;

    if (levelSmoother != nullptr)
    {
        levelSmoother->reset (rate, rampSeconds);
        levelSmoother->setTargetValue (level);
    }
}

BlurLayer::Allocation BlurLayer::makeAllocation (double rate)
{
    Allocation allocation;
    int64_t total = 0;

    for (int k = 0; k < numBlurNodes; ++k)
    {
        // Takes the longest length over all table rows, so that changing the row or the multiplier
        // later fits in the same storage and needs no allocation.
        int32_t largest = 1;

        for (int row = 0; row < numBlurNodeLengthRows; ++row)
            largest = std::max (largest, blurNodeBaseLength (blurNodeLengthTable[row][k], rate));

        allocation.baseCapacity[(size_t) k] = largest;
        total += (int64_t) maximumLengthMultiplier * largest + BlurNode::guardTotal;
    }

    // Sizes are stored as 32-bit counts; a rate that large could never be allocated anyway.
    if (total > std::numeric_limits<int32_t>::max())
        throw std::bad_alloc();

    // The array starts zeroed, so fresh nodes are silent.
    allocation.storage = std::make_unique<float[]> ((size_t) total);
    allocation.storageSize = (int32_t) total;
    return allocation;
}

void BlurLayer::installAllocation (Allocation&& allocation) noexcept
{
    // Detached first, because the assignment below frees the old block that the nodes point into.
    for (auto& node : nodes)
        node.attachStorage (nullptr, 0);

    nodeStorage = std::move (allocation.storage);
    nodeStorageSize = allocation.storageSize;
    nodeBaseCapacity = allocation.baseCapacity;

    auto* slice = nodeStorage.get();

    for (int k = 0; k < numBlurNodes; ++k)
    {
        // Must stay the same formula as in makeAllocation(); a larger slice here would run past
        // the end of the block.
        const auto floats = maximumLengthMultiplier * nodeBaseCapacity[(size_t) k] + BlurNode::guardTotal;
        nodes[(size_t) k].attachStorage (slice, floats);
        nodes[(size_t) k].setLength (nodeBaseCapacity[(size_t) k]);
        slice += floats;
    }
}

void BlurLayer::recomputeNodeLengths() noexcept
{
    for (int k = 0; k < numBlurNodes; ++k)
    {
        auto& node = nodes[(size_t) k];
        nodeBaseLength[(size_t) k] = blurNodeBaseLength (blurNodeLengthTable[nodeLengthRow][k], sampleRate);

        // A base length of 1001 at multiplier 0.25 gives 250.25, rounded to 250. The capacity caps
        // the result so that a node cannot outgrow its slice.
        const auto scaled = std::round ((float) nodeBaseLength[(size_t) k] * lengthMultiplier);
        node.setLength ((int) std::min (scaled, (float) node.capacity));
    }

    const auto total = getTotalLength();
    // Keeps the capture position inside the new total: 1200 in a total of 1000 becomes 200. Adding
    // the total before the second remainder brings a negative position into range as well.
    capturePosition = total <= 0 ? 0 : ((capturePosition % total) + total) % total;
}

void BlurLayer::setSampleRate (double rate)
{
    if (! (rate > 0.0 && std::isfinite (rate)))
        return;

    // A difference below 1 Hz counts as the same rate, so 44100.5 after 44100 keeps the storage
    // and the material.
    if (std::abs (rate - sampleRate) < 1.0)
    {
        rateGiven = true;
        return;
    }

    // Everything that can throw happens before the layer is touched.
    const bool hadContent = hasContentFlag;
    // The material is copied out because installing the new storage frees the block that holds it.
    std::array<std::vector<float>, numBlurNodes> oldSamples;
    std::array<int32_t, numBlurNodes> oldPositions {};

    if (hadContent)
    {
        for (size_t k = 0; k < nodes.size(); ++k)
        {
            const auto& node = nodes[k];

            if (node.data != nullptr && node.length > 0)
                oldSamples[k].assign (node.data, node.data + node.length);

            oldPositions[k] = node.position;
        }
    }

    auto allocation = makeAllocation (rate);
    std::vector<float> scratch;

    if (hadContent)
        scratch.resize ((size_t) maximumLengthMultiplier
                        * *std::max_element (allocation.baseCapacity.begin(), allocation.baseCapacity.end()));

    // Taken before sampleRate is overwritten; going from 44100 to 88200 gives 2.
    const auto ratio = rate / sampleRate;
    sampleRate = rate;
    installAllocation (std::move (allocation));
    recomputeNodeLengths();
    // Must come before the resampled loops are put back: with a transport mode below 0.5 it calls
    // zero() on the nodes, which still count as having content.
    applyTransportMode();

    if (hadContent)
    {
        resampleContent (oldSamples, oldPositions, ratio, scratch);
        hasContentFlag = true;
    }

    rateGiven = true;
}

void BlurLayer::resampleContent (const std::array<std::vector<float>, numBlurNodes>& oldSamples,
                                 const std::array<int32_t, numBlurNodes>& oldPositions, double ratio,
                                 std::vector<float>& scratch) noexcept
{
    // Blur loops are circular; Impact material is one pass and ends in silence.
    const bool circular = layerMode != 1;

    for (size_t k = 0; k < nodes.size(); ++k)
    {
        const auto& old = oldSamples[k];
        const auto oldLength = (int64_t) old.size();

        if (oldLength == 0)
            continue;

        // A loop is stretched onto its new length exactly, so its seam stays one sample step
        // wide; the lengths come from the table, which may differ from the plain rate ratio
        // by a sample or two.
        const auto newLength = nodes[k].length;
        // A loop of 441 samples that becomes 481 is scaled by 1.0907, where the plain ratio of
        // 48000 to 44100 would be 1.0884. One-pass material uses the plain ratio and so keeps its
        // duration.
        const auto scale = circular ? (double) newLength / (double) oldLength : ratio;
        resampleLoop ([&old] (int64_t i) { return (double) old[(size_t) i]; }, oldLength, scale, circular,
                      scratch.data(), newLength);

        // The position keeps its fraction of the loop: 250 of 1000 becomes 500 of 2000.
        const auto position = (int) std::round ((double) oldPositions[k] / (double) oldLength * newLength);
        nodes[k].assign (scratch.data(), newLength, position);
    }
}

void BlurLayer::prepare (double rate)
{
    if (! (rate > 0.0 && std::isfinite (rate)))
        return;

    if (std::abs (rate - sampleRate) < 1.0 && nodeStorage != nullptr)
    {
        rateGiven = true;
        return;
    }

    // Allocated before any member changes, so if it throws the layer still matches its old rate.
    // Unlike setSampleRate(), nothing is copied over from the old storage.
    auto allocation = makeAllocation (rate);
    sampleRate = rate;
    installAllocation (std::move (allocation));
    recomputeNodeLengths();
    applyTransportMode();
    rateGiven = true;
}

float BlurLayer::applyTransportMode() noexcept
{
    // The content flag itself is left set.
    if (transportMode < 0.5f && hasContentFlag)
        for (auto& node : nodes)
            node.zero();

    return transportMode;
}

//==============================================================================
void BlurLayer::updateInputGain() noexcept
{
    // From 0.5 upwards no input reaches the layer; below it the recording gain applies.
    inputGain = transportMode >= 0.5f ? 0.0f : recordingInputGain;
}

void BlurLayer::setLevel (float newLevel) noexcept
{
    // Kept even without a smoother, so that attachLevelSmoother() can pass it on as the first
    // target.
    level = newLevel;

    if (levelSmoother != nullptr)
        levelSmoother->setTargetValue (newLevel);

    updateInputGain();
}

void BlurLayer::setTransportMode (float mode) noexcept
{
    // Changing the mode affects the input gain alone; zeroing the nodes is left to
    // applyTransportMode().
    transportMode = mode;
    updateInputGain();
}

void BlurLayer::setLayerMode (int mode) noexcept
{
    layerMode = mode;
}

void BlurLayer::setStartPosition (float position) noexcept
{
    startPosition = clampOrLower (position, 0.0f, 1.0f);
}

void BlurLayer::setTrimDecibels (float decibels) noexcept
{
    // 20 dB gives a factor of 10 and -20 dB a factor of 0.1.
    trimGain = std::pow (10.0f, decibels / 20.0f);
}

void BlurLayer::setLengthMultiplier (float multiplier) noexcept
{
    // The recorded loops fill the current lengths, so a change is dropped while there is content;
    // it is not remembered for later.
    if (hasContentFlag)
        return;

    lengthMultiplier = clampOrLower (multiplier, 0.25f, (float) maximumLengthMultiplier);
    recomputeNodeLengths();
}

void BlurLayer::setNodeLengthRow (int row) noexcept
{
    row = std::clamp (row, 0, numBlurNodeLengthRows - 1);

    if (row == nodeLengthRow || hasContentFlag)
        return;

    nodeLengthRow = row;
    recomputeNodeLengths();
}

void BlurLayer::setHasContent (int channel, bool hasContent) noexcept
{
    // The layer has one channel; other channel numbers are ignored.
    if (channel == 0)
        hasContentFlag = hasContent;
}

void BlurLayer::clear() noexcept
{
    for (auto& node : nodes)
        node.clear();

    // Also lets setLengthMultiplier() and setNodeLengthRow() take effect again.
    hasContentFlag = false;
    capturePosition = 0;
}

//==============================================================================
bool BlurLayer::hasContent (int channel) const noexcept
{
    return channel == 0 && hasContentFlag;
}

const BlurNode* BlurLayer::getNode (int channel, int index) const noexcept
{
    if (channel != 0 || index < 0 || index >= numBlurNodes)
        return nullptr;

    return &nodes[(size_t) index];
}

int BlurLayer::getTotalLength() const noexcept
{
    int total = 0;

    for (const auto& node : nodes)
        total += node.length;

    return total;
}

double BlurLayer::getImpactStartSample() const noexcept
{
    const auto total = getTotalLength();

    if (total <= 0)
        return 0.0;

    // A start position of 1 would land on the total itself, one past the last sample. With a total
    // of 1000 the result stays just under 1000, while 0.25 gives 250.
    const auto justBelowOne = std::nextafter (1.0, 0.0);
    return (double) total * std::min ((double) startPosition, justBelowOne);
}

float BlurLayer::getSampleAt (int index) const noexcept
{
    const auto total = getTotalLength();

    if (total <= 0)
        return 0.0f;

    // Wraps in both directions: with a total of 1000, index 1000 reads sample 0 and index -1 reads
    // sample 999.
    auto local = ((index % total) + total) % total;

    for (const auto& node : nodes)
    {
        // Walks the nodes until the index falls inside one: with lengths 300 and 500, index 350 is
        // sample 50 of the second node.
        if (local < node.length)
            return node.data != nullptr ? node.data[local] : 0.0f;

        local -= node.length;
    }

    return 0.0f;
}

} // namespace sablor
