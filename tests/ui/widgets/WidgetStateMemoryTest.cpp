/*
 * Checks that the values of unbound controls survive a rebuild of the interface. A process-wide
 * store keeps floats, bools, ints and strings under text keys; controls read their start value
 * from it and leave their last value there when destroyed. The first test covers the store and the
 * making of keys, the second the round trip through sliders and dials.
 */
#include "ui/widgets/DialWidget.h"
#include "ui/widgets/SliderWidget.h"
#include "ui/widgets/WidgetFactory.h"
#include "ui/widgets/WidgetStateMemory.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace widgetstatememorytest
{
using testsupport::yamlTree;

TEST (WidgetStateMemory, KeysDefaultsAndEveryMap)
{
    // The store is one shared instance that outlives a test, so the keys carry a prefix to keep
    // them apart from other entries.
    auto& memory = WidgetStateMemory::instance();
    EXPECT_EQ (&memory, &WidgetStateMemory::instance());
    EXPECT_EQ (memory.readFloat ("memory_test.never", 0.3f), 0.3f);
    EXPECT_TRUE (memory.readBool ("memory_test.never", true));
    EXPECT_EQ (memory.readInt ("memory_test.never", 7), 7);
    EXPECT_EQ (memory.readString ("memory_test.never", "x"), "x");

    // A second write replaces the first, and the same key is then used with the other three types
    // to show that they don't overwrite one another.
    memory.writeFloat ("memory_test.k", 0.5f);
    memory.writeFloat ("memory_test.k", 0.6f);
    memory.writeBool ("memory_test.k", true);
    memory.writeInt ("memory_test.k", 4);
    memory.writeString ("memory_test.k", "text");
    EXPECT_EQ (memory.readFloat ("memory_test.k", 0.0f), 0.6f);
    EXPECT_TRUE (memory.readBool ("memory_test.k", false)) << "each map is its own";
    EXPECT_EQ (memory.readInt ("memory_test.k", 0), 4);
    EXPECT_EQ (memory.readString ("memory_test.k", {}), "text");

    struct Case
    {
        const char* ownId;
        const char* node;
        const char* key;
    };
    // The key is the first of these that isn't empty: the context's ownId, the node's id, its
    // template name, and last the fallback passed in.
    for (const auto& c : { Case { "tab.gain", "{id: g, template: t}", "tab.gain" }, Case { "", "{id: g, template: t}", "g" },
                           Case { "", "{template: t}", "t" }, Case { "", "{}", "slider" } })
        EXPECT_EQ (WidgetStateMemory::makeStateKey (c.ownId, yamlTree (c.node), "slider"), c.key) << c.node;
}

TEST (WidgetStateMemory, UnboundControlsComeBackAfterARebuildAndSharedKeysShareOneEntry)
{
    registerBuiltinWidgetTypes();
    auto resolver = testsupport::makeWidgetResolver();
    TemplateRegistry templates;
    WidgetCreationContext context;
    context.ownId = "memory_test.fader";
    const auto node = yamlTree ("{template: slider, default_value: 0.2}");

    {
        // The inner block ends this slider's life before the next one is built, so 0.7 can reach
        // the second slider only through the store.
        SliderWidget slider (node, *resolver, templates, context);
        EXPECT_FLOAT_EQ (slider.getValue(), 0.2f) << "a key never stored reads the default";
        slider.setValue (0.7f);
    }
    {
        SliderWidget rebuilt (node, *resolver, templates, context);
        EXPECT_FLOAT_EQ (rebuilt.getValue(), 0.7f);
    }

    WidgetCreationContext anonymous;
    anonymous.ownId = "";
    // With no ownId, id or template, both dials fall back to the same key. The maximum of 10
    // leaves room for the values 3 and 8.
    const auto dialNode = yamlTree ("{max_value: 10}");
    {
        auto first = std::make_unique<DialWidget> (dialNode, *resolver, templates, anonymous);
        auto second = std::make_unique<DialWidget> (dialNode, *resolver, templates, anonymous);
        EXPECT_EQ (first->getStateKey(), "dial");
        first->setValue (3.0f);
        second->setValue (8.0f);
        // The order of destruction decides the result: 8 is stored first and then overwritten by
        // 3, although 8 was the value set last.
        second.reset();
        first.reset(); // destroyed last: wins
    }
    // Reading doesn't use up the entry, so two dials alive together both start from 3.
    DialWidget a (dialNode, *resolver, templates, anonymous), b (dialNode, *resolver, templates, anonymous);
    EXPECT_FLOAT_EQ (a.getValue(), 3.0f);
    EXPECT_FLOAT_EQ (b.getValue(), 3.0f);
}
} // namespace
