/*
 * The row height is rounded to whole pixels at each call: 42 at scale 1.5.
 */
#include "ui/widgets/PopupMenuOptions.h"

#include "ui/resources/ApplicationFonts.h"

juce::PopupMenu::Options makePopupMenuOptions (juce::Component* target)
{
    return juce::PopupMenu::Options()
        .withTargetComponent (target)
        .withStandardItemHeight (juce::roundToInt (28.0f * getFontScale()));
}
