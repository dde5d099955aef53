#pragma once

#include <memory>

/** What widgets use of a parameter source so far: the token that tells a holder whether the
    source still exists. */
class IParameterSource
{
public:
    virtual ~IParameterSource() = default;

    /** Expires when the source is destroyed. */
    virtual std::weak_ptr<int> getLifetimeToken() const = 0;
};
