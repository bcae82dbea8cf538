#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/DropdownPanel.h"
#include "editor/EditorCallbacks.h"
#include "editor/PanelComboBox.h"
#include "panels/InlineDialog.h"

#include <memory>

class TessavinAudioProcessor;

/**
    The preset strip at the top of the editor: the preset list in a combo box
    whose list opens as the editor's own drop-down (System and User tabs),
    "<" and ">" to step through the list with wrap-around, and "Save" (which
    reads "Edit" while a user preset is selected) for saving, overwriting and
    deleting user presets in an inline dialog. After a click on the strip the
    arrow keys step too. Every action is reported through onStatus.

    The strip owns whatever it opens: the list and the one dialog. Both are
    closed from inside their own callbacks, so they are taken out of the
    strip, hidden and detached at once, and deleted later from the message
    loop, when nothing of theirs is running any more.
*/
class PresetBar : public juce::Component
{
public:
    explicit PresetBar (TessavinAudioProcessor& processor);
    ~PresetBar() override;

    /** Declares the strip's controls to the editor's help registry. */
    void registerControls (ControlRegistrar registrar);

    /** Closes the preset list without a choice and stops the arrow keys (page, layout or view changes). */
    void dismissPresetList();

    /** Fills the combo box from the library and selects the current preset (or the empty one). */
    void refreshPresetList();
    /** Opens the preset list (the combo box's popup): reads the files again first. */
    void showPresetList();
    /** Closes the open list; an index of 0 or more chooses that preset. */
    void closePresetList (int index);
    /** Applies the preset the combo box selects (its change handler). */
    void loadSelectedPreset();
    /** Steps to the previous (-1) or next (+1) preset with wrap-around. */
    void stepPreset (int direction);

    /** Opens the save dialog: Save As, and for a user preset Overwrite and Delete. */
    void showSaveDialog();
    /** Asks before deleting a user preset. */
    void confirmDelete (const juce::String& id, const juce::String& name);
    /** Acts on the save dialog's result. */
    void handleSaveResult (const juce::String& id, const juce::String& name, int code, InlineDialog* dialog);

    /**
        Says once in the message strip that the user presets could not be read
        and that their file is left as it is; again only after the file has
        been read well in between.
    */
    void reportUnreadableUserFile();

    /** True while the combo box selects an entry of the user list. */
    bool isUserPresetSelected() const;
    /** "Edit" while a user preset is selected, else "Save". */
    void updateSaveButtonText();

    /** The open dialog, or null. */
    InlineDialog* getOpenDialog() const noexcept { return openDialog.get(); }

    void resized() override;
    void lookAndFeelChanged() override;
    bool keyPressed (const juce::KeyPress&) override;

    //==============================================================================
    /** Watches every mouse press in the application: the arrow keys belong to
        the strip only after a click on it or on its open list. */
    class ClickWatcher : public juce::MouseListener
    {
    public:
        explicit ClickWatcher (PresetBar& owner) : strip (owner) {}

        void mouseDown (const juce::MouseEvent&) override;

    private:
        PresetBar& strip;
    };

    //==============================================================================
    StatusCallback onStatus;
    ClickWatcher clickWatcher { *this };
    bool arrowKeysActive = false;
    TessavinAudioProcessor& processor;
    PanelComboBox comboBox;
    juce::TextButton previousButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::TextButton saveButton { "Save" };
    std::unique_ptr<DropdownPanel> openList;
    int listBottomLimit = 0;   // lowest y of the preset list in the strip's parent, from the layout

private:
    void report (const juce::String& text);
    /** A change's message, and where the unreadable user file went when the change kept a copy of it first. */
    juce::String withKeptCopy (const juce::String& text) const;
    /** Shows a dialog over the strip's parent; it becomes the open dialog. */
    void openDialogWith (std::unique_ptr<InlineDialog> dialog);
    /** Hides and detaches the open dialog now and deletes it from the message loop. */
    void retireDialog();

    std::unique_ptr<InlineDialog> openDialog;
    bool unreadableFileReported = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
