#pragma once

#include "ui/curves/CurveEditor.h"

#include <functional>

/** A curve thumbnail (a read-only editor owned elsewhere) with a text line under it; a
    double click asks to open the curve. */
class CurveOverviewCell : public juce::Component
{
public:
    static constexpr int labelHeight = 18;

    explicit CurveOverviewCell (CurveEditor& thumbnail);

    /** Copies the style into the cell and its thumbnail and repaints both. */
    void setStyle (const CurveEditor::Style& newStyle);
    const CurveEditor::Style& getStyle() const noexcept { return style; }

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    std::function<void()> onDoubleClick;
    std::function<juce::String()> labelProvider;

private:
    CurveEditor& thumbnail;
    CurveEditor::Style style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveOverviewCell)
};
