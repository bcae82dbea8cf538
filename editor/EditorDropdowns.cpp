// The band strip's two lists: the bands views and the shapes of the view
// shown. Both open as the program's own drop-down list over the main page.

#include "editor/TessavinAudioProcessorEditor.h"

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
    }

    // Filling the list never applies a shape.
    shapeBox.setSelectedId ((int) remembered, juce::dontSendNotification);
}

void TessavinAudioProcessorEditor::openDropdown (int kind)
{
    juce::ignoreUnused (kind);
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
            harmonicBank.applyShape (id - 1);
        else
            box.setSelectedId (id, juce::sendNotificationSync);
    }

    if (box.isShowing())
        box.grabKeyboardFocus();
}

void TessavinAudioProcessorEditor::bankViewHighlighted (DropdownPanel& panel, int id)
{
    juce::ignoreUnused (panel, id);
}
