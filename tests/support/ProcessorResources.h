#pragma once

#include "processor/CorvaneAudioProcessor.h"
#include "ui/resources/ResourceFolder.h"
#include "ui/resources/ResourceManager.h"

#include <stdexcept>

namespace testsupport
{
/** The processor's resource set. The processor looks for the shipped Resources folder in the
    folders above the running program, so a test program run from outside the build tree has
    none: the test fails with that said (GoogleTest reports the exception) instead of
    dereferencing nothing. */
inline ResourceManager& resourcesOf (const CorvaneAudioProcessor& processor)
{
    const auto& manager = processor.getEditorSide().getResourceManager();
    if (manager == nullptr)
        throw std::runtime_error ("the processor has no resources: no Resources folder in the folders above "
                                  + getRunningModuleFile().getFullPathName().toStdString()
                                  + " (run the test program where it was built)");
    return *manager;
}
} // namespace testsupport
