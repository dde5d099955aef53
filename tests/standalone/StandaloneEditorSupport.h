#pragma once

#include "standalone/CustomStandaloneFilterApp.h"

#include "ui/editor/CorvaneAudioProcessorEditor.h"

namespace standalonetest
{

/** The program's application object, counting quits instead of ending the process. */
class QuitCountingApp : public juce::CustomStandaloneFilterApp
{
public:
    int quits = 0;

protected:
    void finishQuit() override
    {
        setApplicationReturnValue (0);
        ++quits;
    }
};

inline CorvaneAudioProcessorEditor* findEditor (juce::Component& root)
{
    if (auto* editor = dynamic_cast<CorvaneAudioProcessorEditor*> (&root))
        return editor;

    for (auto* child : root.getChildren())
        if (auto* editor = findEditor (*child))
            return editor;

    return nullptr;
}

/** Starts the program; its editor, null when it has no main window or no editor in it. */
inline CorvaneAudioProcessorEditor* startWithEditor (QuitCountingApp& app)
{
    app.initialise ({});
    auto* window = app.getMainWindow();
    return window != nullptr ? findEditor (*window) : nullptr;
}

/** The rows, counted from the editor's top, of the first run of `colour` in one pixel column. */
inline juce::Range<int> firstRunOf (const juce::Image& image, juce::Colour colour, int x, int editorTop)
{
    int start = -1;
    for (int y = editorTop; y < image.getHeight(); ++y)
    {
        const bool match = image.getPixelAt (x, y) == colour;
        if (match && start < 0)
            start = y;
        if (! match && start >= 0)
            return { start - editorTop, y - editorTop };
    }
    return start < 0 ? juce::Range<int>() : juce::Range<int> (start - editorTop, image.getHeight() - editorTop);
}

/** Writes the image as a PNG file; false when it could not. */
inline bool writePng (const juce::Image& image, const juce::File& png)
{
    png.deleteFile();
    juce::FileOutputStream out (png);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace standalonetest
