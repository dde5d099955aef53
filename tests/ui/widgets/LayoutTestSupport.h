/*
 * Shared base for layout tests: it turns YAML text into widgets through the factory, with one
 * resolver, template registry and size-group manager per test. Widgets made by the helpers of one
 * test thus see the same size groups.
 */
#pragma once

#include "ui/widgets/SizeGroupManager.h"
#include "ui/widgets/WidgetFactory.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace testsupport
{
/** Builds widgets from YAML flow nodes with one resolver, template set and size-group manager. */
class LayoutFixture : public ::testing::Test
{
protected:
    void SetUp() override { registerBuiltinWidgetTypes(); }

    std::unique_ptr<Widget> make (const char* yaml)
    {
        WidgetCreationContext context;
        context.sizeGroups = &groups;
        return WidgetFactory::create (yamlTree (yaml), *resolver, templates, context);
    }

    template <typename T>
    std::unique_ptr<T> makeAs (const char* yaml)
    {
        auto widget = make (yaml);
        auto* typed = dynamic_cast<T*> (widget.get());
        EXPECT_NE (typed, nullptr) << yaml;
        if (typed == nullptr)
            return nullptr;
        // Ownership moves only after the cast has succeeded; on a mismatch the first pointer still
        // owns the widget and frees it.
        widget.release();
        return std::unique_ptr<T> (typed);
    }

    std::unique_ptr<PropertyResolver> resolver = makeWidgetResolver();
    TemplateRegistry templates;
    SizeGroupManager groups;
};

inline juce::Rectangle<int> rect (int x, int y, int w, int h) { return { x, y, w, h }; }
} // namespace testsupport
