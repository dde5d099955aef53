#pragma once

#include "support/TestSupport.h"

#include <juce_core/juce_core.h>

namespace testsupport
{
/** A small resource folder in a temporary folder: two themes over three namespaces, one
    component, and an "en-uk" locale. Tests rewrite files as they need. */
class ResourceFolderFixture
{
public:
    ResourceFolderFixture()
    {
        write ("tokens.yaml", "fonts:\n  scale: \"1.5\"\ncolors:\n  grey: \"#ff808080\"\n  white: \"#ffffffff\"\n");
        write ("semantics.yaml", R"(
themes:
  light: {label: "Light", namespaces: [light]}
  dark: {label: "Dark", namespaces: [dark-a, dark-b]}
background:
  default: "$tokens.colors.grey"
namespaces:
  dark-a:
    background: {default: "#ff202020"}
  dark-b:
    text: {primary: "$tokens.colors.white"}
)");
        write ("components.yaml", R"(
panel:
  template: box
  id: own_panel
  components:
    default:
      - {template: label, id: title}
)");
        write ("locales/en-uk.yaml", "greeting: \"Hello\"\n");
    }

    void write (const char* relativePath, const juce::String& text) const
    {
        auto file = folder[relativePath];
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    }

    const juce::File& get() const noexcept { return folder.get(); }

private:
    TempFolder folder;
};
} // namespace testsupport
