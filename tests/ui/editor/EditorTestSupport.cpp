#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Marks the program as an application before JUCE opens the display, so that JUCE installs
// its own X error handlers: without a window manager some window properties fail, and Xlib's
// default handler would end the process. Nothing ever calls the creator.
const bool usesTheFrameworksXErrorHandlers = []
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    return true;
}();
} // namespace
