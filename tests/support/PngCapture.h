#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <iostream>

namespace testsupport
{
/** The component painted whole, over an opaque background. */
inline juce::Image renderOver (juce::Component& component, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, true);
    return image;
}

/** Writes the image as a PNG into the working folder (the test binaries' folder under ctest),
    for a person to look at. */
inline void savePng (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);
    std::cout << "saved " << file.getFullPathName() << std::endl;
}
} // namespace testsupport
