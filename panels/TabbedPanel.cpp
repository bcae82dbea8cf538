/*
 * Builds the tab row, parameter-bound dials and choice menus of an editor panel, and keeps menus
 * and parameters in step. A user's menu choice goes through menuChanged, which writes the
 * parameter as a host edit; in the other direction syncMenus reads cached parameter values and
 * updates the boxes silently, so the two paths cannot feed each other. Target menus replace the
 * popup with a DropdownPanel placed in the panel's parent, whose callbacks lead back to
 * closeTargetMenu and, after a deferred selection, to menuChanged. Subclasses add their controls
 * first; selecting a tab then calls their updateVisibility. Colours are copied into the controls,
 * so lookAndFeelChanged applies them again.
 */
#include "panels/TabbedPanel.h"

#include "editor/DropdownPanel.h"
#include "editor/FaceplateLayout.h"
#include "editor/TabButton.h"
#include "editor/TessavinLookAndFeel.h"
#include "editor/HelpTexts.h"
#include "plugin/ParameterLayout.h"
#include "plugin/TessavinAudioProcessor.h"

#include <cmath>

namespace
{
    const juce::Identifier printedLegendProperty ("printedLegend");

    constexpr int tabHeight = 26;
    constexpr int tabGap = 4;
    constexpr int pageTop = 32;              // the frame starts below the tab row
    constexpr int listMinimumWidth = 180;
    constexpr int listMargin = 8;
    constexpr int defaultBottomMargin = 48;  // above the message strip when the layout gives no limit

    // Positions 1, 3, 9, 13, 18, 21 and 26 of the target list start a group.
    constexpr juce::uint32 targetGroupMask = 0x0424220A;
    // The highest bit set in the mask; a new group start beyond it needs both constants changed,
    // and positions must stay below 32.
    constexpr int lastGroupedPosition = 26;

    // These kinds also serve as help keys in addMenu, so a new target kind has to be added here to
    // get separators and the drop-down list.
    bool isTargetKind (const juce::String& kind)
    {
        return kind == "lfoTarget" || kind == "envTarget" || kind == "performanceTarget";
    }

    /** The index a menu shows: id − 1 for a target menu (which has separators), else the item index. */
    int getMenuIndex (const TabbedPanel::Menu& menu)
    {
        // With nothing selected both branches give -1, because a combo box without a selection
        // reports id 0 and item index -1.
        return menu.targetMenu ? menu.box.getSelectedId() - 1 : menu.box.getSelectedItemIndex();
    }

    // Selects without notification: onChange would otherwise run menuChanged and write back to the
    // parameter a value that was just read from it.
    void showMenuIndex (TabbedPanel::Menu& menu, int index)
    {
        if (menu.targetMenu)
            menu.box.setSelectedId (index + 1, juce::dontSendNotification);
        else
            menu.box.setSelectedItemIndex (index, juce::dontSendNotification);
    }
}

//==============================================================================
bool isTargetGroupStart (int position) noexcept
{
    // The range test comes first because shifting by a negative amount or by 32 and more is
    // undefined. Position 9 moves bit 9 of the mask to bit 0 and gives true; position 10 gives
    // false.
    return juce::isPositiveAndNotGreaterThan (position, lastGroupedPosition)
        && ((targetGroupMask >> position) & 1u) != 0;
}

juce::String getTargetDisplayName (const juce::String& targetName)
{
    // The menus are narrow: the master LFO is the first of the four LFOs.
    const juce::String master ("Master LFO ");

    // The trailing space is part of the match and of the cut, so "Master LFO Speed" becomes "LFO 1
    // Speed".
    if (targetName.startsWith (master))
        return "LFO 1 " + targetName.substring (master.length());

    return targetName;
}

juce::String getSelectedTargetName (const TabbedPanel::Menu& menu)
{
    // Looks the name up by id instead of reading the box's text, which holds the shortened "LFO 1"
    // form that other users of target names do not expect.
    return getModTargetNames()[menu.box.getSelectedId() - 1];
}

bool usesPrintedLegend (const juce::Component& component)
{
    // True for a hardware scheme, except while a look with a faceplate layout is showing its
    // settings. The scheme pointer is read unchecked, so the look-and-feel must have one set.
    // Under another look-and-feel class the answer is false.
    if (auto* laf = dynamic_cast<const TessavinLookAndFeel*> (&component.getLookAndFeel()))
        return laf->scheme->hardware && ! (laf->faceplateLayout && laf->showingSettings);

    return false;
}

void drawPrintedLegend (juce::Graphics& g, const juce::Component& panel, const juce::String& tabName)
{
    // Finds the table row by exact, case-sensitive name. A tab renamed without its row simply
    // draws no lit picture.
    for (const auto& row : Faceplate::printedTabs)
    {
        if (tabName != row.name)
            continue;

        // Without a menu parent the rectangle is empty and nothing shows.
        const auto area = faceplateRectToLocal (panel, (float) row.x, (float) row.y,
                                                (float) row.width, (float) row.height);

        if (area.isEmpty())
            return;

        // A picture that cannot be loaded is skipped, which leaves the printed, unlit tab visible.
        if (const auto picture = getEmbeddedImage (row.picture); picture.isValid())
            g.drawImage (picture, area, juce::RectanglePlacement::stretchToFit, false);

        return;
    }
}

//==============================================================================
TabbedPanel::DialSlider::DialSlider()
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
    // Lets paint draw outside the bounds; with normal clipping the knob picture would be cut off
    // at the dial's edge.
    setPaintingIsUnclipped (true);
}

TabbedPanel::DialSlider::~DialSlider()
{
    // The attachment refers to this slider: it goes first.
    attachment.reset();
}

void TabbedPanel::DialSlider::visibilityChanged()
{
    // The knob pictures reach 28 px beyond the dial's bounds.
    if (auto* parent = getParentComponent())
        parent->repaint (getBounds().expanded (28));
}

//==============================================================================
TabbedPanel::TabbedPanel (TessavinAudioProcessor& owner, const juce::String& panelTitle,
                          const juce::String& statusKey, int accentIndex)
    : processor (owner), title (panelTitle), key (statusKey), accent (accentIndex)
{
}

TabbedPanel::~TabbedPanel()
{
    // Subclasses drive syncMenus from this timer, so it stops before the menus it walks through
    // are destroyed.
    stopTimer();

    // The open list first, then the controls, newest first; the tabs last.
    openTargetList.reset();

    // Popping from the back fixes the order as the reverse of creation, which clearing the vector
    // would not promise.
    while (! menus.empty())
        menus.pop_back();

    while (! dials.empty())
        dials.pop_back();

    tabs.clear();
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. This relies on nothing having
// changed the thread's rounding mode.
int TabbedPanel::roundToEven (double value) noexcept
{
    // The default floating-point rounding mode is to nearest, ties to even.
    return (int) std::nearbyint (value);
}

//==============================================================================
void TabbedPanel::addTab (const juce::String& name)
{
    // Taken before the button is appended, so it equals the button's position in the row and the
    // index setCurrentTab expects.
    const auto index = (int) tabs.size();
    auto& tab = *tabs.emplace_back (std::make_unique<TabButton> (name));

    // The faceplate prints the tab's legend; the look-and-feel then draws none.
    tab.getProperties().set (printedLegendProperty, name);
    // The name is captured by value, since the handler outlives the reference passed in.
    tab.onClick = [this, index, name] { tabClicked (index, name); };
    applyTabColours (tab);
    addAndMakeVisible (tab);
}

TabbedPanel::DialSlider* TabbedPanel::addDial (const juce::String& parameterId, const juce::String& labelText,
                                               const juce::String& description, int dialAccent,
                                               ValueFormatter formatter, const juce::String& helpKey)
{
    // The knob pictures reach beyond the dial: every dial lies below the
    // panel's other children (labels, menus, displays), which paint over them.
    auto& dial = *dials.emplace_back (std::make_unique<DialSlider>());
    dial.accent = dialAccent;
    // Z-order 0 is the back of the child list. The dial stays hidden until updateVisibility shows
    // it.
    addChildComponent (dial, 0);

    // The attachment gives the slider the parameter's range and current value. It refers to the
    // slider by address, which holds because the dial lives on the heap and the vector moves only
    // its pointer.
    dial.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.parameters, parameterId, dial);

    dial.nameLabel.setText (labelText, juce::dontSendNotification);
    dial.nameLabel.setJustificationType (juce::Justification::centred);
    addChildComponent (dial.nameLabel);

    dial.description = description;
    dial.helpKey = helpKey.isNotEmpty() ? helpKey : parameterId;
    dial.formatValue = std::move (formatter);

    applyDialColours (dial);
    return &dial;
}

TabbedPanel::Menu* TabbedPanel::addMenu (const juce::String& parameterId, const juce::StringArray& choices,
                                         const juce::String& labelText, const juce::String& description,
                                         const juce::String& kind, MenuCallback onChange)
{
    auto& menu = *menus.emplace_back (std::make_unique<Menu>());
    menu.paramId = parameterId;
    // The pointer is kept for syncMenus. It is null for an unknown ID, and the menu then counts as
    // having value 0.
    menu.value = processor.parameters.getRawParameterValue (parameterId);
    menu.description = description;
    menu.helpKey = kind.isNotEmpty() ? kind : parameterId;
    menu.targetMenu = isTargetKind (kind);

    // Parameter values are floats, so the index is rounded, not truncated: 2.9999 selects item 3,
    // not item 2.
    const auto current = roundToEven (getParameterValue (parameterId));

    if (menu.targetMenu)
    {
        for (int i = 0; i < choices.size(); ++i)
        {
            // The separator goes in before the item that starts the group, so position 3 gets a
            // line above it.
            if (isTargetGroupStart (i))
                menu.box.addSeparator();

            menu.box.addItem (getTargetDisplayName (choices[i]), i + 1);
        }

        menu.box.setSelectedId (current + 1, juce::dontSendNotification);

        auto* m = &menu;
        // The menu is captured by pointer; its address stays the same while later menus are added,
        // and it lives as long as the panel.
        menu.box.showPopupReplacement = [this, m] { showTargetMenu (*m); };
    }
    else
    {
        for (int i = 0; i < choices.size(); ++i)
            menu.box.addItem (choices[i], i + 1);

        menu.box.setSelectedItemIndex (current, juce::dontSendNotification);
    }

    auto* m = &menu;
    // Set after the initial selection, so building the menu never writes to the parameter. The
    // callback may be empty, in which case menuChanged posts the standard message.
    menu.box.onChange = [this, m, callback = std::move (onChange)] { menuChanged (*m, callback); };
    addChildComponent (menu.box);

    menu.nameLabel.setText (labelText, juce::dontSendNotification);
    menu.nameLabel.setJustificationType (juce::Justification::centred);
    addChildComponent (menu.nameLabel);

    return &menu;
}

void TabbedPanel::registerExtraControls (ControlRegistrar, LabelLinker)
{
}

void TabbedPanel::registerControls (ControlRegistrar registrar, LabelLinker linker)
{
    // Debug builds stop here on a missing callback; release builds return without registering
    // anything.
    jassert (registrar != nullptr && linker != nullptr);

    if (registrar == nullptr || linker == nullptr)
        return;

    for (auto& dial : dials)
    {
        registrar (*dial, dial->description, dial->helpKey, dial->formatValue);
        // A dial's label is linked to its dial, whereas a menu's label is registered as a control
        // of its own with the menu's texts.
        linker (dial->nameLabel, *dial);
    }

    for (auto& menu : menus)
    {
        registrar (menu->box, menu->description, menu->helpKey, {});
        registrar (menu->nameLabel, menu->description, menu->helpKey, {});
    }

    // Tabs have no parameter, so they share the panel's own help key.
    for (auto& tab : tabs)
        registrar (*tab, title + ": " + tab->getButtonText(), key, {});

    registerExtraControls (registrar, linker);
}

//==============================================================================
void TabbedPanel::tabClicked (int index, const juce::String& name)
{
    // A click on the tab already shown still tells what it is.
    setCurrentTab (index);
    postStatus (title + ": " + name, key);
}

void TabbedPanel::setCurrentTab (int index)
{
    // Stored first because updateVisibility decides by the current tab. That call is pure virtual
    // here, so setCurrentTab must not run from this base class's constructor.
    currentTab = index;

    // Exactly the button at index is lit; an index outside the row turns all of them off. Without
    // notification the change does not count as a click and cannot lead back into tabClicked.
    for (size_t i = 0; i < tabs.size(); ++i)
        tabs[i]->setToggleState ((int) i == index, juce::dontSendNotification);

    updateVisibility();
    repaint();
}

void TabbedPanel::layoutTabs()
{
    const auto n = juce::jmax (1, (int) tabs.size());
    // n tabs have n - 1 gaps between them. At width 300 with three tabs this is (300 - 12 + 4) / 3
    // = 97, so tabs start at 0, 101 and 202 and the last ends at 299; the division's remainder
    // stays free on the right. The minimum of 1 for n avoids dividing by zero.
    const auto w = (getWidth() - tabGap * n + tabGap) / n;

    for (size_t i = 0; i < tabs.size(); ++i)
        tabs[i]->setBounds ((w + tabGap) * (int) i, 0, w, tabHeight);
}

float TabbedPanel::getParameterValue (const juce::String& parameterId) const
{
    if (auto* value = processor.parameters.getRawParameterValue (parameterId))
        return value->load();

    return 0.0f;
}

void TabbedPanel::postStatus (const juce::String& text, const juce::String& helpKey) const
{
    if (onStatus)
        onStatus (text, helpKey);
}

//==============================================================================
void TabbedPanel::menuChanged (Menu& menu, const MenuCallback& callback)
{
    // An index of -1 means nothing is selected: the parameter is then left alone, but the callback
    // or message below still follows.
    const auto index = getMenuIndex (menu);

    if (auto* parameter = processor.parameters.getParameter (menu.paramId); parameter != nullptr && index >= 0)
    {
        // One gesture per choice, so a host records it as one edit.
        parameter->beginChangeGesture();
        // The host works with normalised values: on a linear range from 0 to 4, index 2 is sent as
        // 0.5.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
        parameter->endChangeGesture();
    }

    if (callback)
    {
        // A menu with its own callback is responsible for its own status message; the standard one
        // below is skipped. The parameter has already been written at this point.
        callback (menu);
        return;
    }

    // Target menus report the full target name and that target's help, so the text matches what
    // the open list showed while highlighting.
    const auto item = menu.targetMenu ? getSelectedTargetName (menu) : menu.box.getText();
    const auto helpKey = menu.targetMenu ? modTargetHelpKey (item) : menu.helpKey;
    postStatus (menu.description + ": " + item, helpKey);
}

bool TabbedPanel::syncMenus()
{
    auto changed = false;

    for (auto& menu : menus)
    {
        // Looked up once: a lookup by name on every tick of every panel adds up.
        const auto wanted = roundToEven (menu->value != nullptr ? menu->value->load() : 0.0f);

        // Comparing first avoids touching boxes that are already right on every tick, and makes
        // the result true only when something was updated.
        if (getMenuIndex (*menu) != wanted)
        {
            showMenuIndex (*menu, wanted);
            changed = true;
        }
    }

    return changed;
}

//==============================================================================
void TabbedPanel::showTargetMenu (Menu& menu)
{
    // The list becomes a child of the panel's parent so that it can extend beyond the panel.
    // Without a parent, or with a list already open, the request is ignored.
    auto* parent = getParentComponent();

    if (openTargetList != nullptr || parent == nullptr)
        return;

    // The list shows the full names ("Master LFO Speed"); the menu the short ones.
    std::vector<DropdownPanel::Entry> rows;
    const auto& names = getModTargetNames();

    // Separators do not count as items, so i is the target's position and id - 1 is the same
    // number; the group lines fall in the same places as in the menu.
    for (int i = 0; i < menu.box.getNumItems(); ++i)
    {
        const auto id = menu.box.getItemId (i);
        rows.push_back ({ names[id - 1], id, isTargetGroupStart (i) });
    }

    openTargetList = std::make_unique<DropdownPanel> (std::move (rows), std::vector<DropdownPanel::Entry>(),
                                                      menu.box.getSelectedId(), false, false);
    auto& list = *openTargetList;
    auto* m = &menu;
    list.onHighlight = [this, m] (int id) { targetHighlighted (*m, id); };
    list.onSelect = [this, m] (int id) { closeTargetMenu (*m, id); };
    list.onDismiss = [this, m] { closeTargetMenu (*m, -1); };

    // Called by hand so the status strip shows the current target at once. openTargetList must
    // already be set, because targetHighlighted writes its text into it; an id of 0 does nothing.
    list.onHighlight (menu.box.getSelectedId());

    parent->addAndMakeVisible (list);

    // The menu's bounds are converted to the parent's coordinates, then widened to at least 180
    // and kept 8 pixels from both sides. In a parent 800 wide, a menu 100 wide at x 700 gives a
    // list at x 612.
    auto anchor = parent->getLocalArea (this, menu.box.getBounds());
    const auto width = juce::jmax (listMinimumWidth, anchor.getWidth());
    const auto x = anchor.getX() < listMargin ? listMargin
                                              : juce::jmin (parent->getWidth() - width - listMargin, anchor.getX());
    anchor = anchor.withX (x).withWidth (width);

    // Without a limit from the layout, a parent 600 high lets the list reach down to y 552.
    const auto bottom = menuBottomLimit > 0 ? menuBottomLimit : parent->getHeight() - defaultBottomMargin;
    list.showAt (anchor, listMargin, bottom);
    list.grabKeyboardFocus();
}

void TabbedPanel::targetHighlighted (Menu& menu, int id)
{
    // Ids start at 1; 0 or less stands for no row and would index before the first name.
    if (id <= 0)
        return;

    const auto name = getModTargetNames()[id - 1];
    const auto text = menu.description + ": " + name;
    const auto helpKey = modTargetHelpKey (name);

    if (openTargetList != nullptr)
    {
        // The list carries the help text along with the name, while the strip gets the name and
        // the key separately.
        const auto help = helpTextFor (helpKey);
        openTargetList->statusText = help.isNotEmpty() ? text + " - " + help : text;
    }

    postStatus (text, helpKey);
}

void TabbedPanel::closeTargetMenu (Menu& menu, int id)
{
    // Releasing the pointer below also makes this the guard against a second call: if hiding the
    // list triggers its dismissal, that call finds nothing open and returns.
    if (openTargetList == nullptr)
        return;

    // This runs inside the list's own event handling: the list leaves the
    // screen now but is deleted only after the deferred step has run.
    std::shared_ptr<DropdownPanel> list (openTargetList.release());
    list->setVisible (false);

    if (auto* parent = list->getParentComponent())
        parent->removeChildComponent (list.get());

    // The shared pointer makes the lambda copyable, as std::function requires, and keeps the list
    // alive until the step runs. The raw menu pointer is used only if the panel still exists,
    // since the panel owns the menu; otherwise only the list is deleted.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<TabbedPanel> (this),
                                      m = &menu, id, list]() mutable
    {
        if (safeThis != nullptr)
        {
            // A dismissal passes -1 and keeps the old selection. A new choice notifies the box,
            // whose onChange then writes the parameter through menuChanged.
            if (id > 0)
                m->box.setSelectedId (id, juce::sendNotificationAsync);

            m->box.grabKeyboardFocus();
        }

        list.reset();
    });
}

//==============================================================================
void TabbedPanel::paint (juce::Graphics& g)
{
    const auto& scheme = Palette::getActiveScheme (*this);
    auto* laf = dynamic_cast<TessavinLookAndFeel*> (&getLookAndFeel());

    // On the faceplate the frame and tabs are printed: only the lit tab shows.
    if (laf != nullptr && laf->isFaceplateLook())
    {
        // currentTab is not range-checked when set, and a panel may have no tabs yet.
        if (juce::isPositiveAndBelow (currentTab, (int) tabs.size()))
            drawPrintedLegend (g, *this, tabs[(size_t) currentTab]->getButtonText());

        return;
    }

    // The half-pixel offset puts the 1-pixel outline on whole pixels. A panel of 300 by 200 gets a
    // frame from 0.5 to 299.5 across and 32.5 to 199.5 down; the clamps keep the size from going
    // negative in a very small panel.
    const juce::Rectangle<float> frame (0.5f, (float) pageTop + 0.5f,
                                        (float) juce::jmax (0, getWidth() - 1),
                                        (float) juce::jmax (0, juce::jmax (0, getHeight() - pageTop) - 1));

    // With printed legends the background stays visible through the frame; the outline below is
    // drawn in either case.
    if (! usesPrintedLegend (*this))
    {
        g.setColour (scheme.get (Palette::Role::panel));
        g.fillRoundedRectangle (frame, 6.0f);
    }

    g.setColour (scheme.get (Palette::Role::panelOutline));
    g.drawRoundedRectangle (frame, 6.0f, 1.0f);
}

void TabbedPanel::applyTabColours (juce::TextButton& tab) const
{
    // The current tab is lit in the panel's accent, as the faceplate lights its printed tab.
    using Role = Palette::Role;
    const auto& scheme = Palette::getActiveScheme (*this);
    // The lit text colour is derived from this same accent, so both have to be set together to
    // stay readable.
    const auto on = Palette::getAccentColour (scheme, accent);

    tab.setColour (juce::TextButton::buttonColourId, scheme.get (Role::control));
    tab.setColour (juce::TextButton::buttonOnColourId, on);
    tab.setColour (juce::TextButton::textColourOffId, scheme.get (Role::buttonText));
    tab.setColour (juce::TextButton::textColourOnId, Palette::getTextOnAccent (scheme, on));
}

void TabbedPanel::applyDialColours (DialSlider& dial) const
{
    // Uses the dial's own accent, which can differ from the panel's, so one page can mix colours.
    const auto fill = Palette::getAccentColour (Palette::getActiveScheme (*this), dial.accent);
    dial.setColour (juce::Slider::rotarySliderFillColourId, fill);
    dial.setColour (juce::Slider::thumbColourId, fill.brighter (0.4f));
}

void TabbedPanel::lookAndFeelChanged()
{
    // The controls hold copies of the old scheme's colours, so a repaint alone would not bring in
    // the new ones.
    for (auto& tab : tabs)
        applyTabColours (*tab);

    for (auto& dial : dials)
        applyDialColours (*dial);

    repaint();
}
