#pragma once

#include <juce_core/juce_core.h>

/** The audition as the toolbar's strip sees it: the list to step through, the filter, the
    preset being edited, and a change notice. The preset-audition manager implements it.
    Message thread only. */
class IAuditionControl
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void auditionStateChanged() = 0;
    };

    virtual ~IAuditionControl() = default;

    virtual void addListener (Listener* listener) = 0;
    virtual void removeListener (Listener* listener) = 0;

    virtual bool canGoNext() const = 0;
    virtual bool hasFilter() const = 0;
    virtual bool isAuditioning() const noexcept = 0;
    /** Empty while idle. */
    virtual juce::File getCurrentAuditionFile() const = 0;
    virtual const juce::String& getEditingPresetName() const noexcept = 0;
    virtual bool isPresetModified() const noexcept = 0;

    virtual void next() = 0;
    virtual void previous() = 0;
    /** Returns exactly to the state from before the audition. */
    virtual void cancelAudition() = 0;
    virtual void clearFilter() = 0;
    /** Switches between the working state and the editing preset as last saved. */
    virtual void toggleCompareWithSaved() = 0;

    /** Before a load by other means, so its parameter changes do not mark the preset modified;
        presetLoaded ends it. */
    virtual void suppressModificationForLoad() = 0;
    /** A preset was loaded by other means (an empty file for a new one): any audition is
        dropped without restoring. */
    virtual void presetLoaded (const juce::File& file) = 0;
};
