/*
 * Builds five controls from one YAML skin, drives them with direct mouse and key calls, and checks
 * both their state and the pixels of a single rendered image, which is also saved as a PNG. The
 * fixture registers the templates, creates the widgets and puts them on a shared surface; the test
 * then lays them out, operates them, waits for animations and renders. The combo box is bound to a
 * real parameter tree, so its choice can be followed through to the parameter value. Image
 * coordinates are the widget's position on the surface plus a point inside the widget.
 */
#include "support/MessagePump.h"
#include "support/StubAudioProcessor.h"
#include "ui/widgets/APVTSParameterSource.h"
#include "ui/widgets/ButtonWidget.h"
#include "ui/widgets/CircleShape.h"
#include "ui/widgets/ComboBoxWidget.h"
#include "ui/widgets/TabbedContainerWidget.h"
#include "ui/widgets/TextEditWidget.h"
#include "ui/widgets/TextShape.h"
#include "ui/widgets/ToggleWidget.h"
#include "ui/widgets/WidgetFactory.h"
#include "ControlTestSupport.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace controlspngtest
{
using testsupport::pointerAt;
using testsupport::yamlTree;

/** Just enough processor to own a parameter tree. */
class TreeHolder : public testsupport::ParameterTreeOwner
{
public:
    TreeHolder() : ParameterTreeOwner (makeLayout()) {}

    // Static because its result is an argument of the base class constructor, which runs before
    // the object exists.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // Three choices lie at 0, 0.5 and 1 on the normalised scale, and the parameter starts at
        // the first.
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                                  juce::StringArray { "Low", "Mid", "High" }, 0));
        return layout;
    }
};

// The entries under templates are registered by name, and each other top-level key describes one
// control. The tabs name page_one and page_two as content, and their bodies have different fills
// so that a pixel tells which page is showing. The third tab shares page_one with the first.
const char* const skin = R"(
templates:
  tab_button:
    template: button
    components:
      default:
        - {template: rectangle, id: background, x: 0, y: 0, width: 10, height: 10, fill: "#303030", h_growth: always, v_growth: always}
        - {template: text, id: label, text: "", x: 8, y: 6, font_size: 12, color: "#c0c0c0"}
      selected:
        background: {fill: "#2060c0"}
  page_one: {template: container, components: {default: [{template: rectangle, id: body, x: 0, y: 0, width: 10, height: 10, fill: "#802020", h_growth: always, v_growth: always}]}}
  page_two: {template: container, components: {default: [{template: rectangle, id: body, x: 0, y: 0, width: 10, height: 10, fill: "#208020", h_growth: always, v_growth: always}]}}
toggle:
  template: toggle
  id: power
  components:
    default:
      - {template: rectangle, id: track, x: 0, y: 0, width: 50, height: 14, fill: "#404040"}
      - {template: circle, id: thumb, x: 1, y: 2, width: 10, height: 10, fill: "#f0f0f0"}
button:
  template: button
  id: record
  latching: true
  components:
    default:
      - {template: rectangle, id: background, x: 0, y: 0, width: 80, height: 24, fill: "#303030"}
      - {template: text, id: label, text: "Record", x: 10, y: 5, font_size: 12, color: "#ffffff"}
combo:
  template: combobox
  id: mode_box
  param_id: mode
  choices: [Low, Mid, High]
  components:
    default:
      - {template: rectangle, id: background, x: 0, y: 0, width: 10, height: 10, fill: "#202020"}
      - {template: text, id: label, text: "", x: 0, y: 0, font_size: 14, color: "#ffffff"}
      - {template: triangle, id: chevron, direction: down, fill: "#c0c0c0"}
tabs:
  template: tabs
  id: pages
  tab_bar_height: 24
  tabs:
    - {id: one, label: One, content: page_one}
    - {id: two, label: Two, content: page_two}
    - {id: three, label: Three, content: page_one}
edit:
  template: textedit
  id: name_field
  components:
    default:
      - {template: rectangle, id: background, x: 0, y: 0, width: 200, height: 24, fill: "#181818"}
)";

const juce::Colour thumbColour (0xfff0f0f0), latchedColour (0xffe08020), tabSelected (0xff2060c0), pageTwo (0xff208020),
    textColour (0xffffffff), backdrop (0xff000000);

class Controls : public testing::Test
{
protected:
    Controls()
    {
        // Order matters here: widget types and templates have to be registered before the first
        // create call, since the tabs refer to page templates by name.
        registerBuiltinWidgetTypes();
        const auto tree = yamlTree (skin);
        for (const auto& t : tree["templates"].getDynamicObject()->getProperties())
            templates.registerTemplate (t.name.toString(), t.value);

        WidgetCreationContext context;
        context.parameterSource = &source;
        // Each result is cast to its concrete type. A control that could not be built, or came out
        // as another type, leaves its pointer null, which the test asserts on before using it.
        const auto build = [&] (const char* key) { return WidgetFactory::create (tree[key], *resolver, templates, context); };
        toggle.reset (dynamic_cast<ToggleWidget*> (build ("toggle").release()));
        button.reset (dynamic_cast<ButtonWidget*> (build ("button").release()));
        combo.reset (dynamic_cast<ComboBoxWidget*> (build ("combo").release()));
        tabs.reset (dynamic_cast<TabbedContainerWidget*> (build ("tabs").release()));
        edit.reset (dynamic_cast<TextEditWidget*> (build ("edit").release()));

        surface.setSize (420, 260);
        // Shown, as in a window: a hidden button's animations rest.
        surface.setVisible (true);
        // The casts give the list one element type. Null entries are skipped so that a failed
        // creation shows up as an assertion in the test and not as a crash in the fixture.
        for (juce::Component* c : { (juce::Component*) toggle.get(), (juce::Component*) button.get(), (juce::Component*) combo.get(),
                                    (juce::Component*) tabs.get(), (juce::Component*) edit.get() })
            if (c != nullptr)
                surface.addAndMakeVisible (c);
    }

    ~Controls() override
    {
        // Remembered state must not leak into other tests of this process.
        if (tabs != nullptr)
            tabs->setCurrentTab (0);
        if (button != nullptr)
            button->setLatchedSilently (false);
        if (toggle != nullptr)
            toggle->setToggleState (false);
        if (edit != nullptr)
            edit->setText ({});
    }

    // Paints the surface with all its visible children offscreen; no window is needed. The opaque
    // backdrop gives uncovered areas a known colour.
    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, surface.getWidth(), surface.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (backdrop);
        surface.paintEntireComponent (g, true);
        return image;
    }

    // Calls the handlers directly with a press and a release at the same point in the component's
    // own coordinates. No hit testing takes place, so the caller chooses the component that
    // receives the click.
    static void click (juce::Component& c, float x, float y)
    {
        auto* widget = dynamic_cast<juce::Component*> (&c);
        widget->mouseDown (pointerAt (c, x, y));
        widget->mouseUp (pointerAt (c, x, y));
    }

    // Members are destroyed in reverse order, so the widgets go first, then the surface, the
    // templates and the resolver, and last the parameter source and the tree it reads from. Keep
    // the widgets below everything they use.
    TreeHolder holder;
    APVTSParameterSource source { holder.tree };
    std::unique_ptr<PropertyResolver> resolver = std::make_unique<PropertyResolver> (
        yamlTree ("{}"), yamlTree ("{text: {primary: \"#ffffff\", placeholder: \"#808080\"}, typography: {default_weight: regular}}"), yamlTree ("{}"));
    TemplateRegistry templates;
    juce::Component surface;
    std::unique_ptr<ToggleWidget> toggle;
    std::unique_ptr<ButtonWidget> button;
    std::unique_ptr<ComboBoxWidget> combo;
    std::unique_ptr<TabbedContainerWidget> tabs;
    std::unique_ptr<TextEditWidget> edit;
};

// One long scenario on purpose of a single picture: all input comes first, then the waiting, then
// one render that every pixel check shares. State that must be seen in the image has to be set
// before that render.
TEST_F (Controls, ASkinDrivenByClicksAndTypingDrawsEveryControlsState)
{
    ASSERT_NE (toggle, nullptr);
    ASSERT_NE (button, nullptr);
    ASSERT_NE (combo, nullptr);
    ASSERT_NE (tabs, nullptr);
    ASSERT_NE (edit, nullptr);
    ASSERT_TRUE (combo->isParameterBound());

    // The bounds are set before any input because the clicks and the expected pixels below depend
    // on them.
    toggle->setBounds (10, 10, 50, 14);
    button->setBounds (80, 5, 80, 24);
    combo->setBounds (180, 5, 120, 24);
    tabs->setBounds (10, 40, 300, 150);
    edit->setBounds (10, 210, 200, 24);

    button->setLatchTransition (300, 0, juce::Colour (0xff303030), latchedColour, juce::Colours::white, juce::Colours::black);

    click (*toggle, 10, 7);
    click (*button, 20, 12);
    EXPECT_TRUE (button->isAnimating());

    // The menu a left click would show, read without showing it; "Mid" is picked from it.
    int picked = 0;
    // An id of 0 is what a JUCE menu reports when nothing was chosen, so a missing "Mid" entry
    // would leave picked at 0 and fail the selection checks later.
    const auto menu = combo->buildChoicesMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Mid")
            picked = it.getItem().itemID;
    combo->setInteractionState (2);
    combo->handleChoicesResult (picked);

    // Index 1 is the second tab. It is clicked twice to show that clicking the current tab does
    // not unlatch its button.
    auto& tabButton = *tabs->getTabButtons()[1];
    click (tabButton, 10, 10);
    click (tabButton, 10, 10);

    // The click starts editing and has to come before the keys. Each key press carries the
    // character both as key code and as text.
    click (*edit, 20, 12);
    for (const auto c : juce::String ("Hello"))
        edit->keyPressed (juce::KeyPress ((int) c, {}, c));

    // The order of the waits counts: the button's transition must have ended, and the caret must
    // be lit at the moment of rendering. The caret is therefore awaited last, with nothing but the
    // render after it.
    testsupport::pumpMessagesUntil ([&] { return ! button->isAnimating(); }, 2000);
    testsupport::pumpMessagesFor (30);
    testsupport::pumpMessagesUntil ([&] { return edit->isCaretVisible(); }, 1000); // the caret blinks

    const auto image = render();
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("widget_controls.png");
    // A JUCE file stream appends to an existing file, so an image left by an earlier run has to be
    // removed first. The scope below closes the stream before the path is printed.
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    std::cout << "saved " << file.getFullPathName() << std::endl;

    // Toggle: the thumb at x = w - 2r - 1 = 39, its centre 5 px further.
    EXPECT_FLOAT_EQ (dynamic_cast<CircleShape&> (*toggle->findShape ("thumb")).current().x, 39.0f);
    EXPECT_EQ (image.getPixelAt (10 + 39 + 5, 10 + 7), thumbColour);
    EXPECT_NE (image.getPixelAt (10 + 1 + 5, 10 + 7), thumbColour);

    // Button: the transition has reached the latched look.
    EXPECT_TRUE (button->isLatched());
    EXPECT_EQ (button->getTransitionProgress(), 1.0f);
    EXPECT_EQ (image.getPixelAt (80 + 75, 5 + 20), latchedColour);

    // Combo: the second choice, and the parameter half-way.
    EXPECT_EQ (combo->getSelectedIndex(), 1);
    EXPECT_EQ (dynamic_cast<TextShape&> (*combo->findShape ("label")).getText(), "Mid");
    // Index 1 of three choices is 1 / 2 on the normalised scale.
    EXPECT_FLOAT_EQ (source.getValue ("mode"), 0.5f);

    // Tabs: tab 2's page shows and its button stays latched after the second click.
    EXPECT_EQ (tabs->getCurrentTab(), 1);
    EXPECT_TRUE (tabButton.isLatched());
    EXPECT_FALSE (tabs->getTabButtons()[0]->isLatched());
    // The 300 px bar is shared by three tabs of 100 px, so the second spans 100 to 200 and is
    // probed at 150. The page probe at y 100 lies well below the 24 px bar.
    EXPECT_EQ (image.getPixelAt (10 + 100 + 50, 40 + 12 + 8), tabSelected);
    EXPECT_EQ (image.getPixelAt (10 + 150, 40 + 100), pageTwo);

    // Text edit: the typed text and the caret after it.
    EXPECT_EQ (edit->getText(), "Hello");
    EXPECT_TRUE (edit->isEditing());
    const auto caretX = 10 + edit->getCaretX();
    EXPECT_EQ (image.getPixelAt (caretX, 210 + 12), textColour);
    // Counts bright pixels between the start of the text and the caret. The range stops short of
    // caretX so that the caret itself cannot pass for text, and the low threshold of 10 leaves
    // room for differences between fonts.
    int lit = 0;
    for (int x = 20; x < caretX - 1; ++x)
        for (int y = 214; y < 230; ++y)
            lit += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
    EXPECT_GT (lit, 10) << "the typed text is drawn";
}
} // namespace
