#pragma once

#include <cstdint>
#include <memory>

namespace sablor
{

inline constexpr int numRecordInputBuffers = 4;

/** Base lengths at 44100 Hz of each layer's four record input buffers. */
extern const int recordInputBufferLengths[8][numRecordInputBuffers];

/** The four short circular buffers a layer's capture input runs through. Allocation replaces
    the memory and must not run during processing; clearing runs on the audio thread. */
class RecordInputBuffers
{
public:
    struct Buffer
    {
        std::unique_ptr<float[]> data;
        int32_t size = 1;
        int32_t writeIndex = 0;
    };

    /** Each buffer gets its base length scaled to the rate (rounded half away from zero, at
        least 1; a rate of exactly 44100 or not positive keeps the base), zeroed. Throws
        std::bad_alloc with the buffers unchanged. */
    void allocateRecordInputBuffers (double sampleRate, const int (&lengths)[numRecordInputBuffers]);

    /** Zeroes every buffer and rewinds it. */
    void clearRecordInputBuffers() noexcept;

    Buffer& operator[] (int index) noexcept                { return buffers[index]; }
    const Buffer& operator[] (int index) const noexcept    { return buffers[index]; }

private:
    Buffer buffers[numRecordInputBuffers];
};

} // namespace sablor
