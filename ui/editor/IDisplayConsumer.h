#pragma once

namespace quorvel
{
/** A view refreshed by the display-update kernel from the frame's snapshot. Message thread only. */
class IDisplayConsumer
{
public:
    virtual ~IDisplayConsumer() = default;

    /** Whether to refresh on this frame: as a rule, showing and with changed data. */
    virtual bool shouldUpdate() = 0;

    /** The highest rate this consumer wants, in Hz. */
    virtual int getMaxRefreshRateHz() const { return 30; }

    virtual void update() = 0;
};
} // namespace quorvel
