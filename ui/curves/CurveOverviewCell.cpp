/*
 * Shows a borrowed curve editor with a caption strip beneath it. The thumbnail is a child
 * component but is not owned, so it must outlive the cell. The caption is asked for at each paint,
 * so a changed text appears with the next repaint.
 */
#include "ui/curves/CurveOverviewCell.h"

#include "ui/resources/ApplicationFonts.h"

CurveOverviewCell::CurveOverviewCell (CurveEditor& thumbnailToShow) : thumbnail (thumbnailToShow)
{
    addAndMakeVisible (thumbnail);
}

void CurveOverviewCell::setStyle (const CurveEditor::Style& newStyle)
{
    style = newStyle;
    thumbnail.style = newStyle;
    thumbnail.repaint();
    repaint();
}

void CurveOverviewCell::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

void CurveOverviewCell::resized()
{
    // A cell 100 high gives the thumbnail 82 and the caption 18; below 18 the thumbnail has no
    // height and the caption takes what there is.
    thumbnail.setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - labelHeight));
}

void CurveOverviewCell::paintOverChildren (juce::Graphics& g)
{
    if (! labelProvider)
        return;

    const auto text = labelProvider();
    if (text.isEmpty())
        return;

    // A curve without an input source reads "(...)": set apart in italics.
    g.setFont (makeApplicationFont (12.0f * getFontScale(), text.contains ("(") ? juce::Font::italic : juce::Font::plain));
    g.setColour (style.curveLabel);

    const int top = thumbnail.getBottom();
    g.drawText (text, 5, top, juce::jmax (0, getWidth() - 10), juce::jmax (0, getHeight() - top),
                juce::Justification::centred, true);
}
