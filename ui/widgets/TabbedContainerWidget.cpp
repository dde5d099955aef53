/*
 * Builds a row of buttons and a stack of content widgets from one node and keeps a single current
 * index that decides which button is latched and which content is visible. The constructor
 * restores that index, creates the buttons and contents and derives the minimum size from them;
 * the destructor stores the index again. A selection arrives either through setCurrentTab or from
 * a button through tabButtonLatched, and both set the index before they update latches and
 * visibility and tell the listener. That order matters because a latch change can call back into
 * tabButtonLatched, which judges it by the current index.
 */
#include "ui/widgets/TabbedContainerWidget.h"

#include "ui/resources/BindableProperty.h"
#include "ui/resources/TemplateRegistry.h"
#include "ui/resources/VarTrees.h"
#include "ui/widgets/WidgetFactory.h"
#include "ui/widgets/WidgetStateMemory.h"

namespace
{
// An absent key gives no value rather than 0, so the caller can tell an unset minimum from a
// minimum of zero.
std::optional<int> readTabMinimum (PropertyResolver& resolver, const juce::var& node, const char* key)
{
    auto* object = node.getDynamicObject();
    if (object == nullptr || ! object->hasProperty (key))
        return std::nullopt;
    return (int) readBindableProperty (resolver, node, key).asFloat();
}

/** The tab button's node: latching, with its "label" text replaced by the tab's label. */
juce::var makeButtonNode (const juce::var& templateNode, const juce::String& label)
{
    // The copy has to be deep: the label is written into a nested shape object, which a shallow
    // copy would share with the template, putting one tab's label on the others.
    auto copy = deepCopyVar (templateNode);
    auto* object = copy.getDynamicObject();
    if (object == nullptr)
        return copy;
    object->setProperty ("latching", true);

    const auto components = object->getProperty ("components");
    if (auto* list = components["default"].getArray(); components.isObject() && list != nullptr)
        for (auto& element : *list)
            if (auto* shape = element.getDynamicObject(); shape != nullptr && shape->getProperty ("id").toString() == "label")
                shape->setProperty ("text", label);
    return copy;
}

/** A layout minimum: the explicit minimum wins over the minimum, which wins over the cached intrinsic size. */
int minimumOf (Widget& widget, bool horizontal)
{
    // Later sources replace earlier ones even when they are smaller: intrinsic 80, minimum 60 and
    // explicit minimum 50 give 50.
    const auto& c = widget.getConstraints();
    const auto intrinsic = widget.getCachedIntrinsicSize();
    int v = horizontal ? intrinsic.getWidth() : intrinsic.getHeight();
    if (const auto& m = horizontal ? c.minWidth : c.minHeight)
        v = *m;
    if (const auto& m = horizontal ? c.explicitMinWidth : c.explicitMinHeight)
        v = *m;
    return v;
}

// Raises one axis so that value fits, without lowering anything. An unset preferred or maximum
// size stays unset. With minimum 100, maximum 250 and value 300, both become 300, which keeps the
// maximum from falling below the minimum.
void raiseAxis (std::optional<int>& minimum, std::optional<int>& preferred, std::optional<int>& maximum, int value)
{
    if (value <= 0)
        return;
    minimum = std::max (minimum.value_or (0), value);
    if (preferred && *preferred < value)
        preferred = value;
    if (maximum && *maximum < value)
        maximum = value;
}
} // namespace

TabbedContainerWidget::TabbedContainerWidget (const juce::var& nodeToUse, PropertyResolver& resolver,
                                              const TemplateRegistry& templates, const WidgetCreationContext& context)
    : Widget (nodeToUse, resolver, templates, true, context), stateKey (context.ownId), node (nodeToUse)
{
    // Read up front and put back after applyLayoutConstraints, so that these two minimums, set or
    // unset, are what deriveMinimumFromParts starts from.
    const auto heldMinWidth = readTabMinimum (resolver, node, "min_width");
    const auto heldMinHeight = readTabMinimum (resolver, node, "min_height");

    auto* object = node.getDynamicObject();
    if (object != nullptr && object->hasProperty ("tab_bar_height"))
        tabBarHeight = (int) object->getProperty ("tab_bar_height");
    if (object != nullptr && object->hasProperty ("tab_button_template"))
        buttonTemplate = object->getProperty ("tab_button_template").toString();

    const auto* tabList = object != nullptr ? object->getProperty ("tabs").getArray() : nullptr;
    if (tabList != nullptr)
        for (const auto& element : *tabList)
            if (auto* tab = element.getDynamicObject())
                tabs.push_back ({ tab->getProperty ("id").toString(), tab->getProperty ("label").toString(), nullptr });

    // The store holds floats, and -1 stands for nothing remembered. An index beyond the present
    // number of tabs is dropped too, leaving the first tab current.
    const auto remembered = WidgetStateMemory::instance().readFloat (stateKey, -1.0f);
    if (const auto index = (int) remembered; remembered >= 0.0f && index < (int) tabs.size())
        currentTab = index;

    for (int i = 0; i < (int) tabs.size(); ++i)
    {
        auto templateNode = templates.getTemplate (buttonTemplate);
        if (templateNode.isVoid())
            templateNode = templates.getTemplate ("button_standard");
        if (templateNode.isVoid())
            continue;

        WidgetCreationContext buttonContext;
        makeChildContext (*this, buttonContext, stateKey + ".tab_" + juce::String (i));
        auto button = std::make_unique<ButtonWidget> (makeButtonNode (templateNode, tabs[(size_t) i].label), resolver,
                                                      templates, buttonContext);
        button->onLatchChanged = [this, i] (bool latched) { tabButtonLatched (i, latched); };
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }
    // The callbacks are already connected and currentTab is final here, so a latch report from
    // this loop ends in the early returns of tabButtonLatched and announces no tab change.
    for (int j = 0; j < (int) buttons.size(); ++j)
        buttons[(size_t) j]->setLatched (j == currentTab);

    if (tabList != nullptr)
        for (int i = 0; i < (int) tabs.size() && i < tabList->size(); ++i)
        {
            auto* element = (*tabList)[i].getDynamicObject();
            if (element == nullptr || ! element->hasProperty ("content"))
                continue;
            auto contentNode = element->getProperty ("content");
            // A plain string names a template; it is wrapped in an object with a "template"
            // property to give the factory the node form that inline content has.
            if (contentNode.isString())
            {
                auto* wrapper = new juce::DynamicObject();
                wrapper->setProperty ("template", contentNode);
                contentNode = juce::var (wrapper);
            }

            WidgetCreationContext contentContext;
            // The id is built from the tab's own id instead of its index, so it stays the same
            // when tabs are reordered.
            makeChildContext (*this, contentContext, stateKey + ".content_" + tabs[(size_t) i].id);
            if (auto content = WidgetFactory::create (contentNode, resolver, templates, contentContext))
            {
                addAndMakeVisible (*content);
                // Has to follow addAndMakeVisible, which would show the content again.
                content->setVisible (i == currentTab);
                tabs[(size_t) i].content = std::move (content);
            }
        }

    applyLayoutConstraints (node);
    // Assigned even when unset, which clears a minimum left by the call above.
    editConstraints().minWidth = heldMinWidth;
    editConstraints().minHeight = heldMinHeight;
    deriveMinimumFromParts();

    updateContentVisibility();
    setInterceptsMouseClicks (true, true);
}

TabbedContainerWidget::~TabbedContainerWidget()
{
    // Read back by the constructor of the next widget with the same id.
    WidgetStateMemory::instance().writeFloat (stateKey, (float) currentTab);
    // The buttons call back into this widget; they go before the tabs.
    buttons.clear();
    tabs.clear();
}

// Buttons stand side by side, so their widths add up, while contents share one area, so the
// largest counts. Two buttons of 90 with contents 150 and 320 wide need 320; a bar of 40 with a
// button 44 high and content 200 high needs 244. Hidden tabs count as well, so switching tabs does
// not change the minimum.
void TabbedContainerWidget::deriveMinimumFromParts()
{
    int summedButtons = 0, buttonHeight = tabBarHeight;
    for (const auto& button : buttons)
    {
        summedButtons += minimumOf (*button, true);
        buttonHeight = std::max (buttonHeight, minimumOf (*button, false));
    }
    int contentWidth = 0, contentHeight = 0;
    for (const auto& tab : tabs)
        if (tab.content != nullptr)
        {
            contentWidth = std::max (contentWidth, minimumOf (*tab.content, true));
            contentHeight = std::max (contentHeight, minimumOf (*tab.content, false));
        }

    auto& c = editConstraints();
    raiseAxis (c.minWidth, c.preferredWidth, c.maxWidth, std::max (contentWidth, summedButtons));
    raiseAxis (c.minHeight, c.preferredHeight, c.maxHeight, buttonHeight + contentHeight);
}

void TabbedContainerWidget::setCurrentTab (int index)
{
    if (index < 0 || index >= (int) tabs.size())
        return;
    // Set before the latches, so that a callback from them sees the new tab as current and does
    // not select or announce anything itself.
    currentTab = index;
    updateButtonLatches();
    updateContentVisibility();
    if (onTabChanged)
        onTabChanged (currentTab);
}

void TabbedContainerWidget::tabButtonLatched (int index, bool latched)
{
    if (index < 0 || index >= (int) buttons.size())
        return;

    if (index == currentTab)
    {
        // A click on the current tab would unlatch its button; the shown tab stays marked.
        if (! latched)
            buttons[(size_t) index]->setLatchedSilently (true);
        return;
    }
    // Another button being released is only the side effect of a selection, not a selection of its
    // own.
    if (! latched)
        return;

    for (int j = 0; j < (int) buttons.size(); ++j)
        if (j != index)
            buttons[(size_t) j]->setLatched (false);
    if (index < (int) tabs.size())
    {
        currentTab = index;
        // Needed after the loop above: while currentTab still held the old index, a release
        // reported by the old button would have been undone by the branch for the current tab. Now
        // that the index has moved, the old button can be released for good.
        updateButtonLatches();
        updateContentVisibility();
        if (onTabChanged)
            onTabChanged (currentTab);
    }
}

void TabbedContainerWidget::updateButtonLatches()
{
    for (int j = 0; j < (int) buttons.size(); ++j)
        buttons[(size_t) j]->setLatched (j == currentTab);
}

void TabbedContainerWidget::updateContentVisibility()
{
    for (int j = 0; j < (int) tabs.size(); ++j)
        if (tabs[(size_t) j].content != nullptr)
            tabs[(size_t) j].content->setVisible (j == currentTab);
}

juce::String TabbedContainerWidget::getTabName (int index) const
{
    return index >= 0 && index < (int) tabs.size() ? tabs[(size_t) index].id : juce::String();
}

juce::String TabbedContainerWidget::getTabLabel (int index) const
{
    return index >= 0 && index < (int) tabs.size() ? tabs[(size_t) index].label : juce::String();
}

// Null for an index out of range and also for a tab without content. The tab keeps ownership.
Widget* TabbedContainerWidget::getTabContent (int index) const
{
    return index >= 0 && index < (int) tabs.size() ? tabs[(size_t) index].content.get() : nullptr;
}

void TabbedContainerWidget::resized()
{
    Widget::resized();
    const auto area = getLocalBounds();
    // Limited to the container's height, so the content height below cannot become negative.
    const auto bar = std::min (tabBarHeight, area.getHeight());
    if (! buttons.empty())
    {
        // Whole pixels only: a width of 400 with three buttons gives 133 each and leaves one pixel
        // free at the right.
        const auto q = area.getWidth() / (int) buttons.size();
        for (int k = 0; k < (int) buttons.size(); ++k)
            buttons[(size_t) k]->setBounds (area.getX() + k * q, area.getY(), q, bar);
    }
    // Hidden contents are placed too, so showing one later needs no new layout.
    for (auto& tab : tabs)
        if (tab.content != nullptr)
            tab.content->setBounds (area.getX(), area.getY() + bar, area.getWidth(), area.getHeight() - bar);
}

juce::Rectangle<int> TabbedContainerWidget::getIntrinsicSize()
{
    // The content area counts as at least 400 by 300, and the largest content of any tab can widen
    // it: contents of 500 by 250 and 350 by 420 with a bar of 40 give 500 by 460.
    int w = 400, h = 300;
    for (auto& tab : tabs)
        if (tab.content != nullptr)
        {
            const auto size = tab.content->getIntrinsicSize();
            w = std::max (w, size.getWidth());
            h = std::max (h, size.getHeight());
        }
    return { 0, 0, w, h + tabBarHeight };
}
