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

private:
    /** Keys that reach the window itself go to the editor. The window keeps the keyboard focus
        for itself whenever it gets it back with nothing of its own to hand it to (at the
        start, after another window such as a file chooser closes), and the editor only
        hears keys from inside it. */
    struct EditorKeys : KeyListener
    {
        explicit EditorKeys (CustomStandaloneFilterWindow& w);
        ~EditorKeys() override;
        bool keyPressed (const KeyPress& key, Component* origin) override;
        bool keyStateChanged (bool isKeyDown, Component* origin) override;
        /** The editor's own key listener while the focus is on the window or on nothing. */
        KeyListener* target() const;

        CustomStandaloneFilterWindow& window;
    };

    EditorKeys editorKeys { *this };
};

/** Picks the "Direct2D" renderer for the component's peer where it has one. */
void setPreferredRenderingEngine (Component& component);

} // namespace juce
