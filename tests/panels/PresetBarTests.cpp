#include <gtest/gtest.h>

#include "editor/HelpTexts.h"
#include "panels/PresetBar.h"
#include "plugin/JsonText.h"
#include "tests/editor/EditorOnScreen.h"
#include "tests/plugin/UserFolderFixture.h"

#include <optional>
#include <vector>

namespace
{
    using R = juce::Rectangle<int>;

    const juce::String emptyPresetId ("9e65f3ac");

    /** A press of the main mouse button that lands on a component. */
    juce::MouseEvent pressOn (juce::Component& component, std::optional<juce::Point<int>> at = {})
    {
        const auto now = juce::Time::getCurrentTime();
        const auto p = at.value_or (component.getLocalBounds().getCentre()).toFloat();
        return { juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, now, p, now, 1, false };
    }

    juce::String textOf (const juce::var& patch)
    {
        return juce::JSON::toString (patch, true);
    }

    /**
        An editor on a processor whose user folder is this test's own, with the
        strip's announcements recorded (and still passed on to the editor).
    */
    struct PresetStrip : public ::testing::Test
    {
        PresetStrip()
        {
            const auto toEditor = bar().onStatus;
            bar().onStatus = [this, toEditor] (const juce::String& text, const juce::String& key)
            {
                statuses.add (text);
                keys.add (key);
                if (toEditor)
                    toEditor (text, key);
            };
        }

        PresetBar& bar() { return test.editor->presetBar; }
        PresetLibrary& library() { return test.processor->presetLibrary; }
        TessavinAudioProcessor& processor() { return *test.processor; }
        juce::File userFile() const { return PresetLibrary::getUserPresetsFile(); }

        int count() { return library().all.size(); }

        int indexOf (const juce::String& id)
        {
            for (int i = 0; i < count(); ++i)
                if (library().all.getReference (i).id == id)
                    return i;
            return -1;
        }

        void click (juce::Button& button)
        {
            button.triggerClick();
            runPendingMessages();
        }

        /** The dialog among the strip's parent's children (the one on top when there are several). */
        InlineDialog* findDialog()
        {
            InlineDialog* found = nullptr;
            for (auto* child : bar().getParentComponent()->getChildren())
                if (auto* d = dynamic_cast<InlineDialog*> (child))
                    found = d;
            return found;
        }

        juce::TextButton* dialogButton (InlineDialog& dialog, const juce::String& text)
        {
            for (int i = 0; i < dialog.getNumButtons(); ++i)
                if (dialog.getButton (i)->getButtonText() == text)
                    return dialog.getButton (i);
            return nullptr;
        }

        juce::StringArray dialogButtonTexts (InlineDialog& dialog)
        {
            juce::StringArray texts;
            for (int i = 0; i < dialog.getNumButtons(); ++i)
                texts.add (dialog.getButton (i)->getButtonText());
            return texts;
        }

        /** Clicks a button of the open dialog. */
        void clickInDialog (const juce::String& text)
        {
            auto* dialog = findDialog();
            ASSERT_NE (dialog, nullptr) << text;
            auto* button = dialogButton (*dialog, text);
            ASSERT_NE (button, nullptr) << text;
            click (*button);
        }

        /** Opens the save dialog, types a name and clicks one of its buttons. */
        void saveWith (const juce::String& buttonText, const juce::String& name)
        {
            click (bar().saveButton);
            auto* dialog = findDialog();
            ASSERT_NE (dialog, nullptr);
            dialog->getEditor (0)->setText (name);
            auto* button = dialogButton (*dialog, buttonText);
            ASSERT_NE (button, nullptr) << buttonText;
            click (*button);
        }

        /** The presets in the user file: {id, name} in file order. */
        std::vector<std::pair<juce::String, juce::String>> filePresets()
        {
            std::vector<std::pair<juce::String, juce::String>> result;
            const auto root = juce::JSON::parse (userFile().loadFileAsString());
            if (auto* presets = root["presets"].getArray())
                for (const auto& preset : *presets)
                    result.emplace_back (preset["id"].toString(), preset["name"].toString());
            return result;
        }

        /** A slot where "UserPresets.json" should be that no write can replace. */
        void blockUserFile()
        {
            userFile().deleteFile();
            ASSERT_TRUE (userFile().createDirectory());
        }

        FreshUserFolder home;    // before the processor, which reads the user file
        EditorUnderTest test;
        juce::StringArray statuses, keys;
    };
}

//==============================================================================
TEST_F (PresetStrip, ControlsAreRegisteredPrintedAndLaidOut)
{
    auto& editor = *test.editor;
    const std::tuple<juce::Component*, const char*, const char*> controls[] = {
        { &bar().comboBox, "Preset", "action.preset" },
        { &bar().previousButton, "Previous preset", "action.presetPrevious" },
        { &bar().nextButton, "Next preset", "action.presetNext" },
        { &bar().saveButton, "Save", "action.presetSave" },
    };

    for (const auto& [control, label, key] : controls)
    {
        ASSERT_EQ (editor.helpRegistry.count (control), 1u) << key;
        EXPECT_EQ (editor.helpRegistry.at (control).label, label);
        EXPECT_EQ (editor.helpRegistry.at (control).key, key);
        EXPECT_FALSE (editor.helpRegistry.at (control).formatValue) << key;
        EXPECT_FALSE (control->getWantsKeyboardFocus()) << key;
    }

    EXPECT_TRUE (bar().getWantsKeyboardFocus());

    for (auto* button : { &bar().previousButton, &bar().nextButton, &bar().saveButton })
        EXPECT_EQ (button->getProperties()["printedLegend"].toString(), button->getButtonText());

    // The desktop strip is 335 wide: "<" 26, a gap of 3, the box, 3, ">" 26, 8, "Save" 56.
    EXPECT_EQ (bar().previousButton.getBounds(), R (0, 0, 26, 26));
    EXPECT_EQ (bar().comboBox.getBounds(), R (29, 0, 335 - 29 - 93, 26));
    EXPECT_EQ (bar().nextButton.getBounds(), R (335 - 90, 0, 26, 26));
    EXPECT_EQ (bar().saveButton.getBounds(), R (335 - 56, 0, 56, 26));

    // Narrower than its buttons: every cut takes only what is left.
    bar().setSize (50, 26);
    EXPECT_EQ (bar().previousButton.getBounds(), R (0, 0, 26, 26));
    EXPECT_EQ (bar().saveButton.getBounds(), R (29, 0, 21, 26));
    EXPECT_EQ (bar().nextButton.getWidth() + bar().comboBox.getWidth(), 0);
}

TEST_F (PresetStrip, ListsEveryPresetAndStartsOnTheProcessorsPreset)
{
    ASSERT_GT (count(), 100);
    EXPECT_EQ (bar().comboBox.getNumItems(), count());
    EXPECT_EQ (bar().comboBox.getItemId (0), 1);
    EXPECT_EQ (bar().comboBox.getItemText (count() - 1), library().all.getLast().name);
    EXPECT_EQ (bar().comboBox.getSelectedId(), indexOf (processor().currentPresetId) + 1);
    EXPECT_EQ (bar().comboBox.getText(), "(Start) - Deep and Brooding");
    EXPECT_EQ (bar().saveButton.getButtonText(), "Save");
}

TEST_F (PresetStrip, StepsWrapAroundAndLoadWhatTheySelect)
{
    const auto n = count();
    struct Case { int selected; bool forward; int expected; };
    const Case cases[] = {
        { 1, false, n }, { n, true, 1 },      // wrap at both ends
        { 0, false, n }, { 0, true, 1 },      // nothing selected
        { 5, false, 4 }, { 5, true, 6 },
    };

    for (const auto& c : cases)
    {
        bar().comboBox.setSelectedId (c.selected, juce::dontSendNotification);
        statuses.clear();
        click (c.forward ? bar().nextButton : bar().previousButton);

        const auto& entry = library().all.getReference (c.expected - 1);
        EXPECT_EQ (bar().comboBox.getSelectedId(), c.expected) << c.selected << " " << c.forward;
        EXPECT_EQ (processor().currentPresetId, entry.id);
        EXPECT_EQ (statuses, juce::StringArray ("Loaded preset: " + entry.name));
        EXPECT_EQ (keys[keys.size() - 1], "");
    }

    // The step really applies the preset: stepping onto the empty sine gives its sound.
    const auto sine = indexOf (emptyPresetId);
    ASSERT_GE (sine, 1);
    bar().comboBox.setSelectedId (sine, juce::dontSendNotification);
    click (bar().nextButton);
    EXPECT_EQ (textOf (processor().capturePatch()),
               textOf ([this, sine] { TessavinAudioProcessor other; other.presetLibrary.applyByIndex (sine);
                                      return other.capturePatch(); }()));
}

TEST_F (PresetStrip, AnEmptyListIsNotStepped)
{
    library().all.clear();
    library().factoryCount = 0;
    bar().refreshPresetList();
    EXPECT_EQ (processor().currentPresetId, "");
    EXPECT_EQ (bar().comboBox.getSelectedId(), 0);

    click (bar().previousButton);
    click (bar().nextButton);
    bar().arrowKeysActive = true;
    EXPECT_TRUE (bar().keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));

    EXPECT_TRUE (statuses.isEmpty());
    EXPECT_EQ (bar().comboBox.getSelectedId(), 0);
}

TEST_F (PresetStrip, ArrowKeysBelongToTheStripOnlyAfterAClickOnIt)
{
    const auto start = 5;
    bar().comboBox.setSelectedId (start, juce::dontSendNotification);
    const auto left = juce::KeyPress (juce::KeyPress::leftKey);

    EXPECT_FALSE (bar().keyPressed (left));
    EXPECT_EQ (bar().comboBox.getSelectedId(), start);

    // A click on the strip or anything in it.
    bar().clickWatcher.mouseDown (pressOn (bar().comboBox));
    EXPECT_TRUE (bar().arrowKeysActive);

    struct Case { int key; int step; };
    const Case cases[] = { { juce::KeyPress::leftKey, -1 }, { juce::KeyPress::upKey, -1 },
                           { juce::KeyPress::rightKey, 1 }, { juce::KeyPress::downKey, 1 } };
    auto expected = start;

    for (const auto& c : cases)
    {
        statuses.clear();
        EXPECT_TRUE (bar().keyPressed (juce::KeyPress (c.key))) << c.key;
        expected += c.step;
        EXPECT_EQ (bar().comboBox.getSelectedId(), expected) << c.key;
        EXPECT_EQ (statuses.size(), 1);
    }

    EXPECT_FALSE (bar().keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (bar().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    // A click on another control takes the keys away again.
    bar().clickWatcher.mouseDown (pressOn (test.editor->randomButton));
    EXPECT_FALSE (bar().keyPressed (left));
    EXPECT_EQ (bar().comboBox.getSelectedId(), expected);

    bar().clickWatcher.mouseDown (pressOn (bar()));
    EXPECT_TRUE (bar().arrowKeysActive);
    bar().dismissPresetList();
    EXPECT_FALSE (bar().arrowKeysActive);
}

//==============================================================================
TEST_F (PresetStrip, TheSaveDialogOffersMoreForAUserPreset)
{
    click (bar().saveButton);
    auto* dialog = findDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (bar().getOpenDialog(), dialog);
    EXPECT_EQ (dialog->getBounds(), bar().getParentComponent()->getLocalBounds());
    EXPECT_EQ (dialog->getTitleText(), "Save Preset");
    EXPECT_EQ (dialog->getMessageText(), "Name for the preset:");
    EXPECT_EQ (dialogButtonTexts (*dialog), juce::StringArray ("Save As", "Cancel"));
    EXPECT_EQ (dialog->getText ("name"), "");   // a factory preset offers no name to keep
    clickInDialog ("Cancel");
    EXPECT_EQ (findDialog(), nullptr);

    saveWith ("Save As", "Mine");
    EXPECT_EQ (bar().saveButton.getButtonText(), "Edit");

    click (bar().saveButton);
    dialog = findDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialogButtonTexts (*dialog), juce::StringArray ("Save As", "Overwrite", "Delete", "Cancel"));
    EXPECT_EQ (dialog->getText ("name"), "Mine");
    EXPECT_EQ (dialog->getCardBounds().getWidth(), 382);
    clickInDialog ("Cancel");

    // "Edit" exactly while a user preset is selected.
    click (bar().previousButton);
    EXPECT_EQ (bar().saveButton.getButtonText(), "Save");
    click (bar().nextButton);
    EXPECT_EQ (bar().saveButton.getButtonText(), "Edit");
    click (bar().nextButton);   // wraps to the first factory preset
    EXPECT_EQ (bar().saveButton.getButtonText(), "Save");
}

TEST_F (PresetStrip, SavingTrimsTheNameAndMakesThePresetCurrent)
{
    saveWith ("Save As", "  My Pad  ");

    const auto saved = filePresets();
    ASSERT_EQ (saved.size(), 1u);
    EXPECT_EQ (saved[0].second, "My Pad");
    EXPECT_EQ (statuses, juce::StringArray ("Saved preset: \"My Pad\""));
    EXPECT_EQ (keys, juce::StringArray (""));
    EXPECT_EQ (processor().currentPresetId, saved[0].first);
    EXPECT_TRUE (processor().currentPresetIsUser);
    EXPECT_EQ (bar().comboBox.getText(), "My Pad");
    EXPECT_EQ (bar().comboBox.getNumItems(), count());
    EXPECT_EQ (bar().saveButton.getButtonText(), "Edit");
    EXPECT_EQ (findDialog(), nullptr);

    // Overwrite keeps the id and writes the sound as it is now.
    auto* attack = processor().parameters.getParameter ("attack");
    ASSERT_NE (attack, nullptr);
    attack->setValueNotifyingHost (attack->getValue() > 0.5f ? 0.1f : 0.9f);
    const auto sound = textOf (processor().capturePatch());

    statuses.clear();
    saveWith ("Overwrite", "My Pad");
    EXPECT_EQ (statuses, juce::StringArray ("Updated preset: \"My Pad\""));
    ASSERT_EQ (filePresets().size(), 1u);
    EXPECT_EQ (filePresets()[0].first, saved[0].first);
    EXPECT_EQ (processor().currentPresetId, saved[0].first);

    TessavinAudioProcessor reader;
    ASSERT_TRUE (reader.presetLibrary.applyById (saved[0].first));
    EXPECT_EQ (textOf (reader.capturePatch()), sound);
}

TEST_F (PresetStrip, ABlankNameDoesNothing)
{
    for (const auto* button : { "Save As", "Overwrite" })
    {
        if (juce::String (button) == "Overwrite")
            saveWith ("Save As", "Kept");

        statuses.clear();
        const auto before = filePresets();
        saveWith (button, "  \t ");

        auto* dialog = findDialog();
        ASSERT_NE (dialog, nullptr) << button;
        EXPECT_EQ (bar().getOpenDialog(), dialog);
        EXPECT_TRUE (dialog->isVisible());
        EXPECT_TRUE (statuses.isEmpty());
        EXPECT_EQ (filePresets(), before);

        clickInDialog ("Cancel");
    }
}

TEST_F (PresetStrip, AFailedWriteIsReportedAndTheDialogStaysWithItsText)
{
    saveWith ("Save As", "First");
    const auto id = processor().currentPresetId;

    blockUserFile();

    for (const auto* button : { "Save As", "Overwrite" })
    {
        statuses.clear();
        saveWith (button, "Second");

        EXPECT_EQ (statuses, juce::StringArray ("Could not write the preset file")) << button;
        auto* dialog = findDialog();
        ASSERT_NE (dialog, nullptr) << button;
        EXPECT_EQ (dialog->getText ("name"), "Second");
        EXPECT_EQ (processor().currentPresetId, id);
        EXPECT_EQ (bar().comboBox.getText(), "First");

        clickInDialog ("Cancel");
        EXPECT_EQ (findDialog(), nullptr);
    }
}

//==============================================================================
TEST_F (PresetStrip, DeletingAsksFirstThenLeavesTheSoundAndShowsTheEmptyPreset)
{
    saveWith ("Save As", "My Pad");
    ASSERT_EQ (filePresets().size(), 1u);
    const auto sound = textOf (processor().capturePatch());

    click (bar().saveButton);
    clickInDialog ("Delete");

    auto* confirmation = findDialog();
    ASSERT_NE (confirmation, nullptr);
    EXPECT_EQ (bar().getOpenDialog(), confirmation);
    EXPECT_EQ (confirmation->getTitleText(), "Are you sure?");
    EXPECT_EQ (confirmation->getMessageText(), "\"My Pad\" will be permanently deleted.");
    EXPECT_TRUE (confirmation->isDanger());
    EXPECT_EQ (dialogButtonTexts (*confirmation), juce::StringArray ("Delete", "Cancel"));
    EXPECT_TRUE (confirmation->isDangerButton (0));
    EXPECT_FALSE (confirmation->isDangerButton (1));
    EXPECT_EQ (confirmation->getButton (0)->findColour (juce::TextButton::textColourOffId),
               Palette::hardware.get (Palette::Role::danger));

    // Cancel keeps the preset.
    clickInDialog ("Cancel");
    EXPECT_EQ (findDialog(), nullptr);
    EXPECT_EQ (filePresets().size(), 1u);

    statuses.clear();
    click (bar().saveButton);
    clickInDialog ("Delete");
    clickInDialog ("Delete");

    EXPECT_EQ (findDialog(), nullptr);
    EXPECT_TRUE (filePresets().empty());
    EXPECT_EQ (statuses, juce::StringArray ("Deleted preset: \"My Pad\""));
    EXPECT_EQ (bar().comboBox.getText(), "(Empty) - Sine");
    EXPECT_EQ (processor().currentPresetId, emptyPresetId);
    EXPECT_EQ (bar().saveButton.getButtonText(), "Save");
    EXPECT_EQ (textOf (processor().capturePatch()), sound);
}

TEST_F (PresetStrip, ADeleteThatCannotBeWrittenIsReported)
{
    saveWith ("Save As", "My Pad");
    statuses.clear();

    {
        ScopedWriteFailure failure;
        ASSERT_TRUE (failure.isActive());
        click (bar().saveButton);
        clickInDialog ("Delete");
        clickInDialog ("Delete");
    }

    EXPECT_EQ (findDialog(), nullptr);
    EXPECT_EQ (statuses, juce::StringArray ("Could not write the preset file"));
    EXPECT_EQ (filePresets().size(), 1u);
    EXPECT_EQ (bar().comboBox.getText(), "My Pad");
}

//==============================================================================
// The dialogs are closed from inside their own callbacks: they must go away
// once the message loop has run, and never before the callback has returned.
TEST_F (PresetStrip, DialogsAreGoneOnceTheLoopHasRun)
{
    saveWith ("Save As", "My Pad");

    click (bar().saveButton);
    juce::Component::SafePointer<InlineDialog> saveDialog (findDialog());
    ASSERT_NE (saveDialog, nullptr);
    clickInDialog ("Delete");
    EXPECT_EQ (saveDialog, nullptr);

    juce::Component::SafePointer<InlineDialog> confirmation (findDialog());
    ASSERT_NE (confirmation, nullptr);
    clickInDialog ("Delete");
    EXPECT_EQ (confirmation, nullptr);
    EXPECT_EQ (bar().getOpenDialog(), nullptr);

    for (const auto* button : { "Save As", "Cancel" })
    {
        click (bar().saveButton);
        juce::Component::SafePointer<InlineDialog> dialog (findDialog());
        ASSERT_NE (dialog, nullptr);
        dialog->getEditor (0)->setText ("Another");
        clickInDialog (button);
        EXPECT_EQ (dialog, nullptr) << button;
    }

    // Escape and a click beside the card cancel the same way.
    click (bar().saveButton);
    juce::Component::SafePointer<InlineDialog> escaped (findDialog());
    ASSERT_NE (escaped, nullptr);
    EXPECT_TRUE (escaped->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    runPendingMessages();
    EXPECT_EQ (escaped, nullptr);

    click (bar().saveButton);
    auto* dialog = findDialog();
    ASSERT_NE (dialog, nullptr);
    juce::Component::SafePointer<InlineDialog> beside (dialog);
    dialog->mouseDown (pressOn (*dialog, juce::Point<int> (2, 2)));
    runPendingMessages();
    EXPECT_EQ (beside, nullptr);
    EXPECT_EQ (filePresets().size(), 1u);
}

TEST_F (PresetStrip, AResultArrivingAfterTheDialogClosedIsIgnored)
{
    // Two Returns typed quickly: the second is already queued when the first saves.
    click (bar().saveButton);
    auto* dialog = findDialog();
    ASSERT_NE (dialog, nullptr);
    auto& field = *dialog->getEditor (0);
    field.setText ("Once");
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    runPendingMessages();

    EXPECT_EQ (filePresets().size(), 1u);
    EXPECT_EQ (statuses, juce::StringArray ("Saved preset: \"Once\""));
    EXPECT_EQ (findDialog(), nullptr);
}

TEST_F (PresetStrip, ClosingTheEditorWithADialogOpenTakesTheDialogWithIt)
{
    saveWith ("Save As", "My Pad");

    for (const bool confirmation : { false, true })
    {
        if (test.editor == nullptr)
            test.editor.reset (static_cast<TessavinAudioProcessorEditor*> (processor().createEditor()));

        auto& strip = test.editor->presetBar;
        strip.saveButton.triggerClick();
        runPendingMessages();

        if (confirmation)
        {
            clickInDialog ("Delete");
        }

        juce::Component::SafePointer<InlineDialog> dialog (findDialog());
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getTitleText(), confirmation ? "Are you sure?" : "Save Preset");

        test.closeEditor();
        EXPECT_EQ (dialog, nullptr) << confirmation;
        runPendingMessages();
    }

    // A dialog closed but not yet deleted when the editor goes is deleted later, harmlessly.
    test.editor.reset (static_cast<TessavinAudioProcessorEditor*> (processor().createEditor()));
    test.editor->presetBar.saveButton.triggerClick();
    runPendingMessages();
    juce::Component::SafePointer<InlineDialog> dialog (findDialog());
    ASSERT_NE (dialog, nullptr);
    dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    test.closeEditor();
    runPendingMessages();
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (filePresets().size(), 1u);
}

//==============================================================================
TEST_F (PresetStrip, TheListReadsTheUserFileAgainAndOpensOnTheCurrentKind)
{
    saveWith ("Save As", "Mine");
    const auto mine = bar().comboBox.getSelectedId() - 1;

    // A second instance adds a preset to the file.
    {
        TessavinAudioProcessor other;
        ASSERT_FALSE (other.presetLibrary.saveNew ("From elsewhere").isEmpty());
    }

    EXPECT_EQ (bar().comboBox.getNumItems(), count());
    bar().comboBox.showPopup();

    auto* list = bar().openList.get();
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getParentComponent(), bar().getParentComponent());
    EXPECT_TRUE (list->areTabsShown());
    EXPECT_TRUE (list->isShowingUser());
    EXPECT_EQ (list->getCurrentId(), mine);

    const auto& users = list->getShownEntries();
    ASSERT_EQ (users.size(), 2u);
    EXPECT_EQ (users[0].name, "Mine");
    EXPECT_EQ (users[0].id, mine);
    EXPECT_EQ (users[1].name, "From elsewhere");
    EXPECT_EQ (users[1].id, mine + 1);
    EXPECT_EQ (bar().comboBox.getNumItems(), count());
    EXPECT_EQ (bar().comboBox.getItemText (mine + 1), "From elsewhere");

    // The popup is as wide as the strip from "<" to ">", in the parent's coordinates.
    const auto strip = bar().getBounds();
    EXPECT_EQ (list->getPopupBounds().getX(), strip.getX());
    EXPECT_EQ (list->getPopupBounds().getWidth(), strip.getWidth() - 56 - 8);
    EXPECT_GT (list->getPopupBounds().getY(), strip.getBottom());

    // A second open does not replace the list.
    bar().showPresetList();
    EXPECT_EQ (bar().openList.get(), list);

    // The System tab lists the factory bank; showing it is remembered for the next open.
    list->setShowingUser (false);
    EXPECT_EQ ((int) list->getShownEntries().size(), library().factoryCount);
    EXPECT_FALSE (processor().currentPresetIsUser);
}

TEST_F (PresetStrip, AnUnreadableUserFileIsToldOnceAndTheFirstSaveNamesItsKeptCopy)
{
    // With the user file cut short the editor showed no user presets and said
    // nothing; the next save announced itself alone while the old presets went
    // into a time-stamped backup.
    saveWith ("Save As", "Old sound");
    const auto whole = userFile().loadFileAsString();
    ASSERT_TRUE (userFile().replaceWithText (whole.dropLastCharacters (whole.length() / 2), false, false, nullptr));
    const auto damaged = userFile().loadFileAsString();
    const juce::String told ("Could not read the user presets: UserPresets.json is kept as it is");

    // An editor opened on the damaged file says so at once.
    {
        EditorUnderTest opened;
        EXPECT_EQ (opened.editor->messageStrip.getText(), told);
    }

    // This one finds out when its list reads the file again, and says it once.
    statuses.clear();
    for (int open = 0; open < 2; ++open)
    {
        bar().showPresetList();
        bar().closePresetList (-1);
        runPendingMessages();
    }
    EXPECT_EQ (statuses, juce::StringArray (told));

    // The first save names the copy kept of the unreadable file, beside its own message, on one line.
    statuses.clear();
    saveWith ("Save As", "New sound");
    const auto backup = PresetLibrary::getUserPresetsBackupFile();
    ASSERT_TRUE (backup.existsAsFile());
    EXPECT_EQ (backup.loadFileAsString(), damaged);
    const auto saved = "Saved preset: \"New sound\" - the unreadable user presets are kept in " + backup.getFileName();
    EXPECT_EQ (statuses, juce::StringArray (saved));
    EXPECT_EQ (test.editor->messageStrip.getText(), saved);
    EXPECT_FALSE (saved.containsAnyOf ("\r\n"));

    // After that, saves say only what they did.
    statuses.clear();
    saveWith ("Save As", "Another");
    bar().showPresetList();
    bar().closePresetList (-1);
    runPendingMessages();
    EXPECT_EQ (statuses, juce::StringArray ("Saved preset: \"Another\""));
}

TEST_F (PresetStrip, ClosingTheListLoadsOnlyANewChoice)
{
    const auto start = bar().comboBox.getSelectedId();
    const auto startId = processor().currentPresetId;

    bar().comboBox.showPopup();
    ASSERT_NE (bar().openList, nullptr);
    EXPECT_FALSE (bar().openList->isShowingUser());
    juce::Component::SafePointer<DropdownPanel> list (bar().openList.get());

    // Escape: nothing chosen. The list leaves at once and is deleted later.
    EXPECT_TRUE (list->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (bar().openList, nullptr);
    auto* closing = list.getComponent();
    ASSERT_NE (closing, nullptr);
    EXPECT_FALSE (closing->isVisible());
    EXPECT_EQ (closing->getParentComponent(), nullptr);
    runPendingMessages();
    EXPECT_EQ (list, nullptr);
    EXPECT_TRUE (statuses.isEmpty());
    EXPECT_EQ (processor().currentPresetId, startId);

    // The row already selected: the box reports no change, so nothing loads.
    bar().comboBox.showPopup();
    ASSERT_NE (bar().openList, nullptr);
    bar().openList->chooseRow (start - 1);
    runPendingMessages();
    EXPECT_TRUE (statuses.isEmpty());

    // Another row loads that preset.
    bar().comboBox.showPopup();
    ASSERT_NE (bar().openList, nullptr);
    list = bar().openList.get();
    bar().openList->chooseRow (start + 2);
    runPendingMessages();
    EXPECT_EQ (list, nullptr);
    EXPECT_EQ (bar().comboBox.getSelectedId(), start + 3);
    EXPECT_EQ (processor().currentPresetId, library().all.getReference (start + 2).id);
    EXPECT_EQ (statuses, juce::StringArray ("Loaded preset: " + library().all.getReference (start + 2).name));

    // The editor's dismissal (page, layout or view change) closes it without a choice.
    bar().comboBox.showPopup();
    bar().clickWatcher.mouseDown (pressOn (bar().openList->getListBox()));
    EXPECT_TRUE (bar().arrowKeysActive);   // a click in the open list keeps the keys
    bar().dismissPresetList();
    EXPECT_EQ (bar().openList, nullptr);
    EXPECT_FALSE (bar().arrowKeysActive);
    runPendingMessages();
    EXPECT_EQ (statuses.size(), 1);
}

TEST_F (PresetStrip, AListClosedAsTheEditorGoesIsDeletedHarmlessly)
{
    bar().comboBox.showPopup();
    ASSERT_NE (bar().openList, nullptr);
    juce::Component::SafePointer<DropdownPanel> list (bar().openList.get());
    bar().openList->chooseRow (7);
    test.closeEditor();
    runPendingMessages();
    EXPECT_EQ (list, nullptr);
    EXPECT_TRUE (statuses.isEmpty());

    // And an open list goes with the editor.
    test.editor.reset (static_cast<TessavinAudioProcessorEditor*> (processor().createEditor()));
    test.editor->presetBar.comboBox.showPopup();
    list = test.editor->presetBar.openList.get();
    ASSERT_NE (list, nullptr);
    test.closeEditor();
    EXPECT_EQ (list, nullptr);
}

TEST_F (PresetStrip, EveryRegisteredKeyHasAHelpText)
{
    juce::StringArray registered;
    bar().registerControls ([&registered] (juce::Component&, const juce::String&, const juce::String& key, ValueFormatter)
    {
        registered.add (key);
    });

    EXPECT_EQ (registered.size(), 4);

    for (const auto& key : registered)
        EXPECT_TRUE (helpTextFor (key).trim().isNotEmpty()) << key;
}

//==============================================================================
// Keyboard focus needs a real window: these run under a virtual screen as a
// ctest process of their own (see cmake/Tests.cmake).
namespace
{
    /** The editor in a window, driven through its peer as the mouse and keyboard would. */
    struct PresetStripOnScreen : public PresetStrip
    {
        EditorOnScreen screen { *test.editor };

        void clickAt (juce::Component& component, juce::Point<int> local) { screen.clickAt (component, local); }
        void clickOn (juce::Component& component) { screen.clickOn (component); }
        void press (const juce::KeyPress& key) { screen.press (key); }
    };
}

TEST_F (PresetStripOnScreen, DISABLED_TheStripKeepsTheFocusForTheArrowKeys)
{
    ASSERT_NE (test.editor->getPeer(), nullptr);
    bar().comboBox.setSelectedId (5, juce::dontSendNotification);
    const juce::KeyPress right (juce::KeyPress::rightKey), left (juce::KeyPress::leftKey);

    // Before any click the keys are not the strip's.
    press (right);
    EXPECT_EQ (bar().comboBox.getSelectedId(), 5);

    // A click on the strip itself (the gap after "<") gives it the focus.
    clickAt (bar(), { 27, 13 });
    EXPECT_TRUE (bar().arrowKeysActive);
    EXPECT_TRUE (bar().hasKeyboardFocus (false));
    press (right);
    EXPECT_EQ (bar().comboBox.getSelectedId(), 6);

    // The strip's buttons keep it there.
    clickOn (bar().nextButton);
    EXPECT_EQ (bar().comboBox.getSelectedId(), 7);
    EXPECT_TRUE (bar().hasKeyboardFocus (false));
    press (left);
    EXPECT_EQ (bar().comboBox.getSelectedId(), 6);

    // A click on another control ends it.
    clickOn (test.editor->randomButton);
    EXPECT_FALSE (bar().arrowKeysActive);
    press (right);
    EXPECT_EQ (bar().comboBox.getSelectedId(), 6);

    // The open list has the focus; closed, it hands it back to the strip.
    clickOn (bar().comboBox);
    ASSERT_NE (bar().openList, nullptr);
    EXPECT_TRUE (bar().openList->hasKeyboardFocus (true));
    EXPECT_TRUE (bar().arrowKeysActive);
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (bar().openList, nullptr);
    EXPECT_TRUE (bar().hasKeyboardFocus (false));
    press (right);
    EXPECT_EQ (bar().comboBox.getSelectedId(), 7);
}

TEST_F (PresetStripOnScreen, DISABLED_TheDialogsTakeTheFocusAndTheKeys)
{
    ASSERT_NE (test.editor->getPeer(), nullptr);

    clickOn (bar().saveButton);
    auto* dialog = findDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->getEditor (0)->hasKeyboardFocus (false));

    for (const auto c : juce::String ("Typed"))
        press (juce::KeyPress (0, {}, c));

    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (findDialog(), nullptr);
    ASSERT_EQ (filePresets().size(), 1u);
    EXPECT_EQ (filePresets()[0].second, "Typed");

    // The confirmation has no field: it takes the focus itself, and Escape cancels.
    clickOn (bar().saveButton);
    clickInDialog ("Delete");
    dialog = findDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->hasKeyboardFocus (false));
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (findDialog(), nullptr);
    EXPECT_EQ (filePresets().size(), 1u);

    // A click beside the card cancels too, and a click on it does not.
    clickOn (bar().saveButton);
    dialog = findDialog();
    ASSERT_NE (dialog, nullptr);
    clickAt (*dialog, dialog->getCardBounds().getPosition() + juce::Point<int> (30, 20));
    EXPECT_EQ (findDialog(), dialog);
    clickAt (*dialog, { 5, 5 });
    EXPECT_EQ (findDialog(), nullptr);
}
