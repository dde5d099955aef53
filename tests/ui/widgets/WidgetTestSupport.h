#pragma once

#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/TemplateRegistry.h"
#include "ui/widgets/ValueDisplayOverlay.h"
#include "../resources/YamlText.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{
inline std::unique_ptr<PropertyResolver> makeWidgetResolver (const char* tokens = "{}")
{
    return std::make_unique<PropertyResolver> (yamlTree (tokens), yamlTree (R"(
defaults:
  value_display: {background: "#112233", text: "#ffeedd", stroke: transparent, stroke_width: "0"}
typography: {default_weight: regular}
accent: "#3366cc"
)"),
                                               yamlTree ("{}"));
}

/** Templates from a YAML mapping of name to node. */
inline void registerTemplates (TemplateRegistry& registry, const char* yaml)
{
    const auto tree = yamlTree (yaml);
    for (const auto& property : tree.getDynamicObject()->getProperties())
        registry.registerTemplate (property.name.toString(), property.value);
}

/** A mouse event on the component at the position, as the framework would deliver it. */
inline juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &component, &component, now, position, now, 1, false);
}

/** An overlay whose clock the test moves. */
class ManualClockOverlay : public ValueDisplayOverlay
{
public:
    juce::int64 getCurrentTimeMs() const override { return now; }
    juce::int64 now = 1000;
};

/** The font scale for one test. */
class ScopedFontScale
{
public:
    explicit ScopedFontScale (float scale) { setFontScale (scale); }
    ~ScopedFontScale() { setFontScale (1.0f); }
};
} // namespace testsupport
