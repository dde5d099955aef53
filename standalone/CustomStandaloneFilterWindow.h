#pragma once

#include "standalone/StandaloneJuce.h"

namespace juce
{

/** The main window: JUCE's standalone window without its "Options" button, whose close
    button starts one orderly quit through the application. */
class CustomStandaloneFilterWindow : public StandaloneFilterWindow
{
public:
    using StandaloneFilterWindow::StandaloneFilterWindow;

    void resized() override;
    /** The first press hides the window and asks the application to quit; later presses
        do nothing for the rest of the process. */
    void closeButtonPressed() override;

    /** Whether close was pressed in this process. */
    static bool hasCloseBeenRequested() noexcept;
    /** Lets a test process press close again. */
    static void resetCloseRequestForTests() noexcept;
};

/** Picks the "Direct2D" renderer for the component's peer where it has one. */
void setPreferredRenderingEngine (Component& component);

} // namespace juce
