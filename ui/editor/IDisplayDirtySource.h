#pragma once

namespace quorvel
{
/** The audio side's display data as the refresh loop sees it. consumeDirty may race the
    audio thread, so it reads and clears its mark in one atomic step; beginFrame copies what
    consumers read during the frame. Message thread only. */
class IDisplayDirtySource
{
public:
    virtual ~IDisplayDirtySource() = default;

    /** True when data was marked since the previous call; clears the mark. */
    virtual bool consumeDirty() = 0;

    /** Takes the frame's snapshot. */
    virtual void beginFrame() = 0;

    virtual void endFrame() = 0;
};
} // namespace quorvel
