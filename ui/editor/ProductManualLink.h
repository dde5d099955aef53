#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class ResourceManager;

/** The Help entry's manual address, from the theme value "$semantics.product.manual_url".
    Message thread only. */

/** True when the text starts with "https://" or "http://", ignoring letter case. */
bool isWebUrl (const juce::String& text);

/** The manual's address, empty when there is none. A web address gains "/" and the interface
    language as a last path segment when that language is installed and is not "en-uk"
    (trailing slashes dropped first). Without a web address, a value naming a page inside the
    resources folder (a relative path, no "..") that exists gives that page's file address. */
juce::String getProductManualUrl (const ResourceManager& resources);

/** Hands the manual's address to the opener (the desktop's browser by default); nothing
    when there is none. Nothing is shown when the opener fails. */
void openProductManual (const ResourceManager& resources,
                        const std::function<bool (const juce::String&)>& open = {});
