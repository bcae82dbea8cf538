// The band strip's two lists: the bands views and the shapes of the view
// shown. Both open as the program's own drop-down list over the main page.

#include "editor/TessavinAudioProcessorEditor.h"

#include "editor/HelpTexts.h"
#include "plugin/HarmonicShapes.h"
#include "plugin/TessavinAudioProcessor.h"

void TessavinAudioProcessorEditor::fillShapeCombo()
{
    shapeBox.clear (juce::dontSendNotification);

    const auto view = bankViewBox.getSelectedId();

    if (! juce::isPositiveAndBelow (view, (int) rememberedShapeIds.size()))
        return;

    // Fixed shapes first, then those that vary on every pick.
    const auto& shapes = getShapesForView (view);

    for (const bool varying : { false, true })
        for (const auto shape : shapes)
            if (shapeHasRandomParameters (shape) == varying)
                shapeBox.addItem (getShapeName (shape), shape + 1);

    if (shapeBox.getNumItems() == 0)
        return;

    auto& remembered = rememberedShapeIds[(size_t) view];

    if (remembered == 0)
    {
        // The LFO Phase and Rate views start at the shape that leaves the
        // bands in step with the master LFO.
        const juce::String preferred = view == 4 ? "Sync" : view == 5 ? "Same" : "";
        remembered = (juce::uint32) shapeBox.getItemId (0);

        for (int i = 0; i < shapeBox.getNumItems(); ++i)
            if (preferred.isNotEmpty() && shapeBox.getItemText (i) == preferred)
                remembered = (juce::uint32) shapeBox.getItemId (i);

        keepShapeValues();
    }

    // Filling the list never applies a shape. The remembered shape shows while
    // the view still holds what it held when that shape was shown.
    const auto unchanged = harmonicBank.getStoredValues (view) == shapeValues[(size_t) view];
    shapeBox.setSelectedId (unchanged ? (int) remembered : 0, juce::dontSendNotification);
}

void TessavinAudioProcessorEditor::keepShapeValues()
{
    const auto view = bankViewBox.getSelectedId();

    if (juce::isPositiveAndBelow (view, (int) shapeValues.size()))
        shapeValues[(size_t) view] = harmonicBank.getStoredValues (view);
}

void TessavinAudioProcessorEditor::syncShapeBox()
{
    const auto view = bankViewBox.getSelectedId();

    if (shapeBox.getSelectedId() != 0 && juce::isPositiveAndBelow (view, (int) shapeValues.size())
        && harmonicBank.getStoredValues (view) != shapeValues[(size_t) view])
        shapeBox.setSelectedId (0, juce::dontSendNotification);
}

void TessavinAudioProcessorEditor::openDropdown (int kind)
{
    if (dropdown != nullptr)
        return;

    auto& box = kind == 0 ? bankViewBox : shapeBox;

    // In the shape list a divider sets off the shapes that vary on every pick.
    std::vector<DropdownPanel::Entry> entries;
    bool dividerPlaced = false;

    for (int i = 0; i < box.getNumItems(); ++i)
    {
        DropdownPanel::Entry entry { box.getItemText (i), box.getItemId (i), false };

        if (kind == 1 && ! dividerPlaced && shapeHasRandomParameters (entry.id - 1))
        {
            entry.separatorAbove = i > 0;
            dividerPlaced = true;
        }

        entries.push_back (entry);
    }

    dropdown = std::make_unique<DropdownPanel> (std::move (entries), std::vector<DropdownPanel::Entry>(),
                                                box.getSelectedId(), false, false);
    auto& panel = *dropdown;

    if (kind == 0)
    {
        // The strip describes the view under the pointer while the list is open,
        // starting with the one shown.
        juce::Component::SafePointer<TessavinAudioProcessorEditor> safeThis (this);
        panel.onHighlight = [safeThis, &panel] (int id)
        {
            if (safeThis != nullptr)
                safeThis->bankViewHighlighted (panel, id);
        };
        panel.onHighlight (box.getSelectedId());
    }

    panel.onSelect = [this, kind] (int id) { closeDropdown (kind, id); };
    panel.onDismiss = [this, kind] { closeDropdown (kind, -1); };

    mainPage.addAndMakeVisible (panel);

    // The views list is wider than its box; the shape list spans "<", the box and ">".
    juce::Rectangle<int> anchor;

    if (kind == 0)
    {
        anchor = box.getBounds().withWidth (170);
    }
    else
    {
        const auto previous = previousShapeButton.getBounds();
        const auto next = nextShapeButton.getBounds();

        if (previous.isEmpty())
            anchor = next;
        else if (next.isEmpty())
            anchor = previous;
        else
            anchor = previous.getUnion (next);
    }

    panel.showAt (anchor, 8, layout->dropdownBottom);
    panel.grabKeyboardFocus();
}

void TessavinAudioProcessorEditor::closeDropdown (int kind, int id)
{
    if (dropdown == nullptr)
        return;

    // The list is closed from inside its own callbacks, so it is deleted later,
    // from the message loop, once the posted call has run and let go of it.
    std::shared_ptr<DropdownPanel> holder (dropdown.release());
    holder->setVisible (false);
    mainPage.removeChildComponent (holder.get());

    juce::Component::SafePointer<TessavinAudioProcessorEditor> safeThis (this);

    juce::MessageManager::callAsync ([safeThis, kind, id, holder]() mutable
    {
        if (safeThis != nullptr)
            safeThis->finishDropdownClose (kind, id);

        holder.reset();
    });
}

void TessavinAudioProcessorEditor::finishDropdownClose (int kind, int id)
{
    auto& box = kind == 0 ? bankViewBox : shapeBox;

    if (id > 0)
    {
        // Picking the shape already shown applies it again: the shapes that
        // vary on every pick give a new variation.
        if (kind == 1 && box.getSelectedId() == id)
        {
            harmonicBank.applyShape (id - 1);
            keepShapeValues();
        }
        else
            box.setSelectedId (id, juce::sendNotificationSync);
    }

    if (box.isShowing())
        box.grabKeyboardFocus();
}

void TessavinAudioProcessorEditor::bankViewHighlighted (DropdownPanel& panel, int id)
{
    // A list that is already closing reports nothing.
    if (dropdown.get() != &panel || id <= 0)
        return;

    juce::String view;

    for (int i = 0; i < bankViewBox.getNumItems(); ++i)
        if (bankViewBox.getItemId (i) == id)
            view = bankViewBox.getItemText (i);

    const auto key = bankViewHelpKey (view);
    const auto help = helpTextFor (key);
    panel.statusText = "Bands view: " + view + (help.isNotEmpty() ? " - " + help : juce::String());
    announce ("Bands view: " + view, key);
}
