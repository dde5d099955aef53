#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{
/** The first component of the type in the tree under root (root included, depth first). */
template <typename T>
T* findChild (juce::Component& root)
{
    if (auto* found = dynamic_cast<T*> (&root))
        return found;
    for (auto* child : root.getChildren())
        if (auto* found = findChild<T> (*child))
            return found;
    return nullptr;
}
} // namespace testsupport
