/*
 * Checks a delay line that fades between delay times, and the sizing and clearing of the record
 * input buffers. Most of the delay tests start from a ramp whose value equals its age in samples,
 * so a read returns the delay actually heard. While a fade runs, each read also moves it one step
 * on, so the number and order of reads matter.
 */
#include "engine/DelayBuffer.h"
#include "engine/RecordInputBuffers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** A buffer at 44100 Hz holding a ramp: the sample written t steps ago is t, up to 20000. */
DelayBuffer rampBuffer (float delayMs)
{
    DelayBuffer buffer;
    // Set before prepare, so the buffer starts at this delay and no fade is running when a test
    // receives it.
    buffer.setDelayMs (delayMs);
    buffer.prepare (44100.0, 3000.0f);

    // Counts down so that the newest sample is 0 and the one written t steps earlier is t.
    for (int i = 20000; i >= 0; --i)
        buffer.write ((float) i);

    return buffer;
}
} // namespace

TEST (DelayBuffer, SizeCrossfadeLengthAndInvalidPreparations)
{
    DelayBuffer buffer;
    buffer.prepare (44100.0, 3000.0f);
    // Three seconds at 44100 Hz are 132300 samples, plus one so that the full delay can still be
    // read. The fade of 882 samples lasts 20 ms.
    EXPECT_EQ (buffer.getSize(), 132301);
    EXPECT_EQ (buffer.getCrossfadeLength(), 882);
    EXPECT_TRUE (buffer.isValid());

    // A zero rate, a zero length and NaN must each leave a one-sample buffer that reads silence,
    // and setting a delay afterwards must not make it valid.
    for (const auto [rate, ms] : { std::pair { 0.0, 3000.0f }, { 44100.0, 0.0f }, { 44100.0, std::nanf ("") } })
    {
        DelayBuffer invalid;
        invalid.prepare (rate, ms);
        EXPECT_FALSE (invalid.isValid());
        invalid.setDelayMs (10.0f);
        EXPECT_FALSE (invalid.isValid());
        EXPECT_EQ (invalid.getSize(), 1);
        EXPECT_EQ (invalid.read(), 0.0f);
    }
}

TEST (DelayBuffer, ReadsTheDelayedSampleInterpolated)
{
    auto buffer = rampBuffer (0.0f);
    EXPECT_EQ (buffer.read(), 0.0f);
    EXPECT_FLOAT_EQ (buffer.readAt (10.25f), 10.25f);

    buffer.setDelayMs (-5.0f);
    EXPECT_EQ (buffer.read(), 0.0f);
    EXPECT_FALSE (buffer.isCrossfading());

    // Far beyond the memory reads its oldest sample.
    buffer.setDelayMs (1.0e9f);
    // The longest delay is the size less one: 132301 - 1.
    EXPECT_FLOAT_EQ (buffer.getTargetDelay(), 132300.0f);
}

TEST (DelayBuffer, DelayChangesCrossfadeWithARaisedCosine)
{
    auto buffer = rampBuffer (100.0f);
    EXPECT_FLOAT_EQ (buffer.getCurrentDelay(), 4410.0f);

    buffer.setDelayMs (200.0f);
    ASSERT_TRUE (buffer.isCrossfading());

    // The ramp stands still while nothing is written, so each read shows the fade's weight.
    for (int i = 0; i < 882; ++i)
    {
        // The weight of the new delay is 0 at the first read and 0.5 at read 441, so the fade
        // begins without a jump. After 882 reads it is over and the new delay is heard alone.
        const auto w = (1.0 - std::cos (3.141592653589793 * i / 882.0)) * 0.5;
        ASSERT_NEAR (buffer.read(), 4410.0 * (1.0 - w) + 8820.0 * w, 0.05) << i;
    }

    EXPECT_FALSE (buffer.isCrossfading());
    EXPECT_FLOAT_EQ (buffer.read(), 8820.0f);

    // A change in mid-fade starts from the delay heard at that moment.
    buffer.setDelayMs (100.0f);
    for (int i = 0; i < 441; ++i)
        buffer.read();
    buffer.setDelayMs (300.0f);
    // After 441 reads the weight is one half, so the heard delay is 6615 samples. The new fade
    // must begin at that value and not at 8820 or 4410.
    EXPECT_NEAR (buffer.read(), 0.5 * 8820.0 + 0.5 * 4410.0, 0.05);

    // A change below a thousandth of a sample starts nothing.
    auto steady = rampBuffer (100.0f);
    // One millisecond is 44.1 samples, so this adds 0.0005 of a sample, half the threshold.
    steady.setDelayMs (100.0f + 0.5e-3f / 44.1f);
    EXPECT_FALSE (steady.isCrossfading());
}

TEST (DelayBuffer, ResetMakesTheNextDelayImmediate)
{
    auto buffer = rampBuffer (100.0f);
    // Clears the memory and also drops the fade, so the next delay of 50 ms is in effect at once
    // as 2205 samples.
    buffer.reset();
    EXPECT_EQ (buffer.readAt (20.0f), 0.0f);
    buffer.setDelayMs (50.0f);
    EXPECT_FALSE (buffer.isCrossfading());
    EXPECT_FLOAT_EQ (buffer.getCurrentDelay(), 2205.0f);
}

TEST (RecordInputBuffers, SizedByRateAndCleared)
{
    sablor::RecordInputBuffers buffers;
    buffers.allocateRecordInputBuffers (48000.0, sablor::recordInputBufferLengths[0]);
    const int expected48k[] = { 58, 77, 106, 143 };

    for (int b = 0; b < 4; ++b)
    {
        EXPECT_EQ (buffers[b].size, expected48k[b]);
        // Reads the last element to show that the storage really reaches the stated size.
        EXPECT_EQ (buffers[b].data[(size_t) buffers[b].size - 1], 0.0f);
    }

    // A rate of 0 must still give usable buffers, not empty ones.
    buffers.allocateRecordInputBuffers (0.0, sablor::recordInputBufferLengths[4]);
    EXPECT_EQ (buffers[2].size, 101);

    buffers[1].data[3] = 0.5f;
    buffers[1].writeIndex = 9;
    // The write position must return to 0 together with the samples.
    buffers.clearRecordInputBuffers();
    EXPECT_EQ (buffers[1].data[3], 0.0f);
    EXPECT_EQ (buffers[1].writeIndex, 0);
}
