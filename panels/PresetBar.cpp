/*
 * Steps through, loads, saves and deletes presets, with the combo box selection linking the strip
 * to the library: an item's id is its library index plus one, and 0 means nothing is selected. The
 * arrows, the keys and the dropdown list change the selection with a synchronous notification,
 * which runs loadSelectedPreset; refreshPresetList changes it silently, so rebuilding the box does
 * not touch the sound. List and dialogs are children of the strip's parent but owned here. They
 * close from inside their own callbacks, so they are hidden at once and deleted later from the
 * message loop. The current preset's id and user flag are kept in the processor.
 */
#include "panels/PresetBar.h"

#include "editor/Palette.h"
#include "plugin/TessavinAudioProcessor.h"

#include <algorithm>

namespace
{
    // The empty factory preset: what the strip shows when the current preset is gone.
    const juce::String emptyPresetId ("9e65f3ac");

    constexpr int arrowButtonWidth = 26;
    constexpr int saveButtonWidth = 56;
    constexpr int arrowGap = 3;
    constexpr int saveGap = 8;

    juce::String quoted (const juce::String& name)
    {
        return "\"" + name + "\"";
    }

    /** Deletes a component from the message loop, after whatever is running now has returned. */
    template <typename ComponentType>
    void deleteLater (std::unique_ptr<ComponentType> component)
    {
        // A posted function has to be copyable, which a unique_ptr is not. The empty callback just
        // holds the last reference, and the component goes when the message loop drops it.
        std::shared_ptr<ComponentType> keep (std::move (component));
        juce::MessageManager::callAsync ([keep] {});
    }
}

//==============================================================================
PresetBar::PresetBar (TessavinAudioProcessor& owner)
    : processor (owner)
{
    comboBox.showPopupReplacement = [this] { showPresetList(); };
    comboBox.onChange = [this] { loadSelectedPreset(); };
    addAndMakeVisible (comboBox);

    // The faceplate prints these legends; a changed text ("Edit") gets a patch.
    for (auto* button : { &previousButton, &nextButton, &saveButton })
    {
        // Stores the text the button has at start-up, before refreshPresetList below can change
        // "Save" to "Edit".
        button->getProperties().set ("printedLegend", button->getButtonText());
        addAndMakeVisible (*button);
    }

    previousButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (1); };
    saveButton.onClick = [this] { showSaveDialog(); };

    // The strip keeps the keyboard focus for the arrow keys.
    setWantsKeyboardFocus (true);
    comboBox.setWantsKeyboardFocus (false);

    // A click on a button would otherwise take the focus from the strip, and the arrow keys would
    // stop working.
    for (auto* button : { &previousButton, &nextButton, &saveButton })
        button->setWantsKeyboardFocus (false);

    // Clicks outside the strip must be seen too, since they switch the arrow keys off. The
    // destructor has to remove the listener again.
    juce::Desktop::getInstance().addGlobalMouseListener (&clickWatcher);

    refreshPresetList();
}

PresetBar::~PresetBar()
{
    // Comes first so that no click can reach a strip that is half torn down.
    juce::Desktop::getInstance().removeGlobalMouseListener (&clickWatcher);

    // Nothing of the strip's may outlive it inside the editor.
    if (openDialog != nullptr)
    {
        // Deleted on the spot here, not through the message loop: a posted deletion could run
        // after the editor is gone.
        openDialog->setVisible (false);
        openDialog.reset();
    }

    if (openList != nullptr)
    {
        openList->setVisible (false);
        openList.reset();
    }

    comboBox.showPopupReplacement = nullptr;
    comboBox.onChange = nullptr;
}

//==============================================================================
void PresetBar::registerControls (ControlRegistrar registrar)
{
    if (! registrar)
        return;

    registrar (comboBox, "Preset", "action.preset", {});
    registrar (previousButton, "Previous preset", "action.presetPrevious", {});
    registrar (nextButton, "Next preset", "action.presetNext", {});
    registrar (saveButton, "Save", "action.presetSave", {});
}

void PresetBar::report (const juce::String& text)
{
    if (onStatus)
        onStatus (text, {});
}

// Adds a note to a status text when the library set a copy of an unreadable user file aside during
// its last change. Without such a copy the text comes back unchanged.
juce::String PresetBar::withKeptCopy (const juce::String& text) const
{
    const auto copy = processor.presetLibrary.getBackupOfLastChange();
    return copy.existsAsFile() ? text + " - the unreadable user presets are kept in " + copy.getFileName() : text;
}

// Reports a failed load once, not each time the list opens. A later successful load clears the
// flag, so a new failure is reported again.
void PresetBar::reportUnreadableUserFile()
{
    if (! processor.presetLibrary.userFileFailedToLoad())
    {
        unreadableFileReported = false;
        return;
    }

    if (unreadableFileReported)
        return;

    unreadableFileReported = true;
    report ("Could not read the user presets: " + PresetLibrary::getUserPresetsFile().getFileName() + " is kept as it is");
}

//==============================================================================
void PresetBar::resized()
{
    // The box gets what is left after both sides are cut off: a 300 px strip loses 29 on the left
    // and 93 on the right, leaving 178. When space runs out, previous is served first, then save,
    // then next.
    auto area = getLocalBounds();

    const auto take = [] (juce::Rectangle<int>& from, int width, bool fromRight)
    {
        // On a narrow strip the piece shrinks to what is left. At 20 px the previous button takes
        // it all and the others end up empty.
        width = juce::jmin (width, from.getWidth());
        return fromRight ? from.removeFromRight (width) : from.removeFromLeft (width);
    };

    previousButton.setBounds (take (area, arrowButtonWidth, false));
    take (area, arrowGap, false);
    saveButton.setBounds (take (area, saveButtonWidth, true));
    take (area, saveGap, true);
    nextButton.setBounds (take (area, arrowButtonWidth, true));
    take (area, arrowGap, true);
    comboBox.setBounds (area);
}

void PresetBar::lookAndFeelChanged()
{
    const auto& scheme = Palette::getActiveScheme (*this);

    comboBox.setColour (juce::ComboBox::backgroundColourId, scheme.get (Palette::Role::control));
    comboBox.setColour (juce::ComboBox::textColourId, scheme.get (Palette::Role::comboText));
    comboBox.setColour (juce::ComboBox::outlineColourId, scheme.get (Palette::Role::controlOutline));

    for (auto* button : { &previousButton, &nextButton, &saveButton })
    {
        button->setColour (juce::TextButton::buttonColourId, scheme.get (Palette::Role::control));
        button->setColour (juce::TextButton::textColourOffId, scheme.get (Palette::Role::buttonText));
    }
}

bool PresetBar::keyPressed (const juce::KeyPress& key)
{
    // Returning false passes the key on, so other components still get the arrows while the strip
    // was not the last thing clicked.
    if (! arrowKeysActive)
        return false;

    if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::upKey))
    {
        stepPreset (-1);
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::rightKey) || key.isKeyCode (juce::KeyPress::downKey))
    {
        stepPreset (1);
        return true;
    }

    return false;
}

void PresetBar::ClickWatcher::mouseDown (const juce::MouseEvent& e)
{
    // The component really under the pointer. It may be a child of the strip, such as a button, so
    // inside also accepts descendants.
    auto* pressed = e.originalComponent;
    const auto inside = [pressed] (const juce::Component* area)
    {
        return area != nullptr && pressed != nullptr && (pressed == area || area->isParentOf (pressed));
    };

    // The open list hangs on the strip's parent and is not a child of the strip, so it is asked
    // for separately. With no list open the test is simply false.
    strip.arrowKeysActive = inside (&strip) || inside (strip.openList.get());

    // An open list has the focus and hands it back when it closes.
    if (strip.arrowKeysActive && strip.openList == nullptr)
        strip.grabKeyboardFocus();
}

//==============================================================================
void PresetBar::stepPreset (int direction)
{
    // Signed on purpose: the backward step below takes a remainder of -1, which an unsigned count
    // would turn into a large number.
    const auto n = processor.presetLibrary.all.size();

    if (n == 0)
        return;

    const auto selected = comboBox.getSelectedId();
    int index;

    if (direction < 0)
    {
        // The id is one above the index, so the previous index is id - 2: id 3 gives index 1. The
        // first preset gives -1, and so does no selection; adding n wraps both to the last preset.
        index = (selected <= 0 ? -1 : selected - 2) % n;

        if (index < 0)
            index += n;
    }
    else
    {
        // The id already equals the next index. With five presets, id 5 wraps to 0; with nothing
        // selected the step starts at the first preset.
        index = (selected <= 0 ? 0 : selected) % n;
    }

    // The synchronous notification loads the preset before this call returns. With a single preset
    // already selected the id stays the same and nothing is loaded again.
    comboBox.setSelectedId (index + 1, juce::sendNotificationSync);
}

void PresetBar::loadSelectedPreset()
{
    auto& library = processor.presetLibrary;
    // Becomes -1 when nothing is selected, which the range check below turns away.
    const auto index = comboBox.getSelectedId() - 1;

    if (! juce::isPositiveAndBelow (index, library.all.size()))
        return;

    // A preset that could not be applied leaves the current one as it was.
    if (! library.applyByIndex (index))
        return;

    const auto& entry = library.all.getReference (index);
    // Factory presets fill the front of the library and user presets follow, so the index alone
    // tells them apart.
    processor.currentPresetIsUser = index >= library.factoryCount;
    processor.currentPresetId = entry.id;
    updateSaveButtonText();
    report ("Loaded preset: " + entry.name);
}

// Rebuilds the box from the library and selects the current preset by id, because indices shift
// when presets are added or removed. To show a different preset, set the processor's id before
// calling this.
void PresetBar::refreshPresetList()
{
    const auto& all = processor.presetLibrary.all;

    comboBox.clear (juce::dontSendNotification);

    for (int i = 0; i < all.size(); ++i)
        comboBox.addItem (all.getReference (i).name, i + 1);

    const auto findId = [&all] (const juce::String& id)
    {
        for (int i = 0; i < all.size(); ++i)
            if (all.getReference (i).id == id)
                return i;

        return -1;
    };

    auto index = findId (processor.currentPresetId);

    if (index < 0)
    {
        // The current preset is gone (deleted, or not in this library): show
        // the empty preset without applying it, so the sound stays as it is.
        index = findId (emptyPresetId);
        // If even the empty preset is missing, the id is cleared and the box stays without a
        // selection.
        processor.currentPresetId = index >= 0 ? emptyPresetId : juce::String();
    }

    if (index >= 0)
        comboBox.setSelectedId (index + 1, juce::dontSendNotification);

    // Comes last, as the button text depends on the selection just made.
    updateSaveButtonText();
}

// No selection counts as not a user preset, so the button then says "Save" and the dialog offers
// no Overwrite or Delete.
bool PresetBar::isUserPresetSelected() const
{
    const auto& library = processor.presetLibrary;
    const auto index = comboBox.getSelectedId() - 1;
    return juce::isPositiveAndBelow (index, library.all.size()) && ! library.all.getReference (index).isFactory;
}

void PresetBar::updateSaveButtonText()
{
    saveButton.setButtonText (isUserPresetSelected() ? "Edit" : "Save");
}

//==============================================================================
void PresetBar::dismissPresetList()
{
    // Cleared before closing, because the posted part of closePresetList reads this flag and would
    // take the keyboard focus back.
    arrowKeysActive = false;
    closePresetList (-1);
}

void PresetBar::showPresetList()
{
    auto* parent = getParentComponent();

    if (openList != nullptr || parent == nullptr)
        return;

    // Another instance may have saved or deleted presets since this list was built.
    auto& library = processor.presetLibrary;
    library.reload();
    // Has to follow the reload: the list below passes on library indices, and they must match the
    // ids in the box.
    refreshPresetList();
    reportUnreadableUserFile();

    std::vector<DropdownPanel::Entry> systemEntries, userEntries;

    // Entries carry their index in the whole library, not within their group. With 10 factory
    // presets the first user entry has index 10, so onSelect can hand it straight on.
    for (int i = 0; i < library.all.size(); ++i)
        (i < library.factoryCount ? systemEntries : userEntries).push_back ({ library.all.getReference (i).name, i, false });

    openList = std::make_unique<DropdownPanel> (std::move (systemEntries), std::move (userEntries),
                                                comboBox.getSelectedId() - 1, processor.currentPresetIsUser, true);

    openList->onSelect = [this] (int index) { closePresetList (index); };
    openList->onDismiss = [this] { closePresetList (-1); };
    // Remembers the tab the user left open, so the next list is created with it. Loading a preset
    // sets the same flag.
    openList->onTabChanged = [this] (bool showingUser) { processor.currentPresetIsUser = showingUser; };

    // The list spans the strip from "<" to ">", combo box included (an empty
    // button, on a very narrow strip, does not count).
    const auto anchor = previousButton.getBounds().getUnion (nextButton.getBounds());

    parent->addAndMakeVisible (*openList);
    // The anchor is in the strip's coordinates, but the list lives in the parent and needs the
    // parent's.
    openList->showAt (parent->getLocalArea (this, anchor), 0, listBottomLimit);
    openList->grabKeyboardFocus();
}

// Takes a library index, or -1 to close without choosing. The selection is made in the posted
// call, after the list's own callback has returned.
void PresetBar::closePresetList (int index)
{
    // Moving the list out below leaves openList null, so a second close, for instance from a
    // dismissal during this one, ends here.
    if (openList == nullptr)
        return;

    // Called from the list's own callbacks: it leaves the screen now, and is
    // deleted only after the posted call below has run.
    std::shared_ptr<DropdownPanel> list (std::move (openList));
    list->setVisible (false);

    if (auto* parent = list->getParentComponent())
        parent->removeChildComponent (list.get());

    // The strip may be deleted before the posted call runs; the pointer then reads null and only
    // the list is released.
    juce::Component::SafePointer<PresetBar> safeThis (this);

    juce::MessageManager::callAsync ([safeThis, list, index]
    {
        if (auto* strip = safeThis.getComponent())
        {
            // Choosing the preset already selected changes nothing: the box reports no change.
            if (index >= 0)
                strip->comboBox.setSelectedId (index + 1, juce::sendNotificationSync);

            // Checked when the call runs, not when it is posted, so a click elsewhere in between
            // keeps the focus where the user put it.
            if (strip->arrowKeysActive && strip->isShowing())
                strip->grabKeyboardFocus();
        }
    });
}

//==============================================================================
void PresetBar::openDialogWith (std::unique_ptr<InlineDialog> dialog)
{
    // Keeps at most one dialog open. Without a parent to show it in, the new dialog is dropped on
    // return.
    retireDialog();

    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    openDialog = std::move (dialog);
    parent->addAndMakeVisible (*openDialog);
}

// Can be called from the dialog's own callback, hence the late deletion. Afterwards openDialog is
// null, so a result still arriving from the old dialog no longer matches.
void PresetBar::retireDialog()
{
    if (openDialog == nullptr)
        return;

    openDialog->setVisible (false);

    if (auto* parent = openDialog->getParentComponent())
        parent->removeChildComponent (openDialog.get());

    deleteLater (std::move (openDialog));
}

void PresetBar::showSaveDialog()
{
    juce::String id, name;

    if (isUserPresetSelected())
    {
        // The index is valid here because isUserPresetSelected has just checked it.
        const auto& entry = processor.presetLibrary.all.getReference (comboBox.getSelectedId() - 1);
        id = entry.id;
        name = entry.name;
    }

    auto dialog = std::make_unique<InlineDialog> ("Save Preset", "Name for the preset:");
    dialog->addTextField ("name", name, "Preset name:");
    dialog->addButton ("Save As", 1);

    // The id is filled in for user presets only, so a factory preset can be saved under a new
    // entry but not overwritten or deleted.
    if (id.isNotEmpty())
    {
        dialog->addButton ("Overwrite", 2);
        dialog->addButton ("Delete", 3);
    }

    dialog->addButton ("Cancel", 0);

    juce::Component::SafePointer<PresetBar> safeThis (this);
    // The id and name are copied when the dialog opens. Overwrite and Delete then act on that
    // preset even if the selection changes meanwhile.
    dialog->onResult = [safeThis, id, name] (int code, InlineDialog* source)
    {
        if (auto* strip = safeThis.getComponent())
            strip->handleSaveResult (id, name, code, source);
    };

    openDialogWith (std::move (dialog));
}

void PresetBar::handleSaveResult (const juce::String& takenId, const juce::String& takenName,
                                  int code, InlineDialog* dialog)
{
    // A result that was already on its way when the dialog closed (a second
    // Return, say) belongs to no open dialog.
    if (dialog == nullptr || dialog != openDialog.get())
        return;

    // The id and name live in the dialog's callback, which is deleted with it.
    const auto id = takenId;
    const auto name = takenName;

    if (code == 1 || code == 2)
    {
        const auto typed = dialog->getText ("name").trim();

        // A name of blanks alone does nothing and leaves the dialog open for another try.
        if (typed.isEmpty())
            return;

        auto& library = processor.presetLibrary;
        juce::String newId;

        if (code == 1)
            newId = library.saveNew (typed);
        else if (library.overwrite (id, typed))
            newId = id;

        // Both ways of saving signal failure with an empty id. The dialog stays open, so the typed
        // name is not lost.
        if (newId.isEmpty())
        {
            report ("Could not write the preset file");
            return;
        }

        // Set before the refresh, which looks the preset up by this id. The user flag is set
        // separately because the refresh leaves it alone.
        processor.currentPresetId = newId;
        refreshPresetList();
        processor.currentPresetIsUser = true;
        report (withKeptCopy ((code == 1 ? "Saved preset: " : "Updated preset: ") + quoted (typed)));
        reportUnreadableUserFile();
        retireDialog();
        return;
    }

    // Cancel and Delete both close this dialog; for Delete the confirmation then opens in its
    // place.
    retireDialog();

    if (code == 3)
        confirmDelete (id, name);
}

void PresetBar::confirmDelete (const juce::String& id, const juce::String& name)
{
    auto dialog = std::make_unique<InlineDialog> ("Are you sure?", quoted (name) + " will be permanently deleted.");
    dialog->setDanger (true);
    dialog->addButton ("Delete", 1);
    dialog->setDangerButton (1);
    dialog->addButton ("Cancel", 0);

    juce::Component::SafePointer<PresetBar> safeThis (this);
    dialog->onResult = [safeThis, id, name] (int code, InlineDialog* source)
    {
        auto* strip = safeThis.getComponent();

        // Accepts an answer only from the dialog that is open now. A second click arriving after
        // the first was handled finds openDialog null.
        if (strip == nullptr || source == nullptr || source != strip->openDialog.get())
            return;

        // Copied before the dialog (and this callback with it) is let go.
        const auto presetId = id;
        const auto presetName = name;
        // Both answers close the question before the library is touched.
        strip->retireDialog();

        if (code != 1)
            return;

        auto& library = strip->processor.presetLibrary;

        if (library.removeById (presetId))
        {
            // If the deleted preset was the current one, its id is no longer found and the box
            // falls back to the empty preset while the sound stays.
            strip->refreshPresetList();
            strip->report (strip->withKeptCopy ("Deleted preset: " + quoted (presetName)));
            strip->reportUnreadableUserFile();
            return;
        }

        // The file could not be written: the preset is still there, and the
        // user must not be left believing it is gone.
        const auto stillThere = std::any_of (library.all.begin(), library.all.end(), [&presetId] (const PresetEntry& entry)
        {
            // A factory entry with the same id does not count. If the user preset is already gone,
            // the failed removal is passed over in silence.
            return ! entry.isFactory && entry.id == presetId;
        });

        if (stillThere)
            strip->report ("Could not write the preset file");
    };

    openDialogWith (std::move (dialog));
}
