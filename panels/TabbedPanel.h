#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EditorCallbacks.h"
#include "editor/PanelComboBox.h"

#include <functional>
#include <memory>
#include <vector>

class DropdownPanel;
class TessavinAudioProcessor;

/**
    Base of the editor's modulation and effect panels (envelopes, effects,
    LFOs, performance pad). It owns a row of tab buttons, the parameter-bound
    dials and menus of every page (created hidden: a subclass only places them
    and decides in updateVisibility what shows), the modulation-target menus
    whose list opens as the editor's own drop-down list, and the panel frame.

    Menus are re-read from their parameters by each subclass's 30 Hz timer
    (syncMenus), so automation, presets and the randomiser show up in them;
    dials follow their parameters through their attachments.
*/
class TabbedPanel : public juce::Component,
                    public juce::Timer
{
public:
    //==============================================================================
    /** A rotary dial bound to a parameter, with its name label below it. */
    struct DialSlider : public juce::Slider
    {
        DialSlider();
        ~DialSlider() override;

        /** The dial's drawing reaches beyond its bounds: repaint that margin too. */
        void visibilityChanged() override;

        juce::Label nameLabel;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
        juce::String description;   // the control's name in the message strip ("Amp velocity")
        juce::String helpKey;       // the parameter ID when none was given
        ValueFormatter formatValue;
        int accent = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialSlider)
    };

    /** A choice menu bound to a parameter; item ids are the choice index + 1. */
    struct Menu
    {
        PanelComboBox box;
        juce::Label nameLabel;
        juce::String paramId, description, helpKey;
        const std::atomic<float>* value = nullptr;   // the parameter's plain value, read on every tick
        bool targetMenu = false;   // lists the modulation targets and opens the drop-down list

        operator juce::ComboBox&() noexcept { return box; }
    };

    /** Called after a user's change of a menu has been written to its parameter. */
    using MenuCallback = std::function<void (Menu&)>;

    //==============================================================================
    TabbedPanel (TessavinAudioProcessor& processor, const juce::String& title,
                 const juce::String& key, int accent);
    ~TabbedPanel() override;

    /** Declares every dial, menu and tab (and the subclass's own displays) to the editor. */
    void registerControls (ControlRegistrar registrar, LabelLinker linker);

    /** Shows tab i: toggles the tab buttons, updates visibility, repaints. */
    void setCurrentTab (int index);

    /** The tab buttons in a row 26 high with 4-pixel gaps; the pages start at y 32. */
    void layoutTabs();

    /** Re-reads every menu from its parameter, without writing or posting; true when one changed. */
    bool syncMenus();

    /** A parameter's current plain value (0 when the tree holds no such ID). */
    float getParameterValue (const juce::String& parameterId) const;

    /** Reports to the editor's message strip; nothing without a callback. */
    void postStatus (const juce::String& text, const juce::String& helpKey) const;

    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;

    //==============================================================================
    // The open target list's callbacks (public so that they can be driven directly).

    /** Opens the drop-down list of a target menu in place of the framework's popup. */
    void showTargetMenu (Menu& menu);
    /** The list highlighted a row: the strip shows the target. */
    void targetHighlighted (Menu& menu, int id);
    /** Closes the open list; id −1 when it was dismissed. The choice reaches the menu later. */
    void closeTargetMenu (Menu& menu, int id);

    int getNumTabs() const noexcept { return (int) tabs.size(); }
    juce::TextButton& getTab (int index) { return *tabs[(size_t) index]; }
    int getNumDials() const noexcept { return (int) dials.size(); }
    DialSlider& getDial (int index) { return *dials[(size_t) index]; }
    int getNumMenus() const noexcept { return (int) menus.size(); }
    Menu& getMenu (int index) { return *menus[(size_t) index]; }
    DropdownPanel* getOpenTargetList() const noexcept { return openTargetList.get(); }

    /** Rounds to the nearest integer, halves to the even neighbour, as the value texts do. */
    static int roundToEven (double value) noexcept;

    //==============================================================================
    StatusCallback onStatus;
    TessavinAudioProcessor& processor;
    int currentTab = 0;
    juce::String title;
    int menuBottomLimit = 0;   // lowest y of an open target list in the parent; 0 or less: parent height − 48
    juce::String key;
    int accent = 0;

protected:
    //==============================================================================
    void addTab (const juce::String& name);

    DialSlider* addDial (const juce::String& parameterId, const juce::String& labelText,
                         const juce::String& description, int dialAccent,
                         ValueFormatter formatter, const juce::String& helpKey);

    /** kind "lfoTarget", "envTarget" or "performanceTarget" makes a target menu; a
        non-empty kind is also the help key. */
    Menu* addMenu (const juce::String& parameterId, const juce::StringArray& choices,
                   const juce::String& labelText, const juce::String& description,
                   const juce::String& kind, MenuCallback onChange);

    /** Shows the current tab's controls and hides all others. */
    virtual void updateVisibility() = 0;

    /** Registers the subclass's own displays and pads. */
    virtual void registerExtraControls (ControlRegistrar registrar, LabelLinker linker);

private:
    void tabClicked (int index, const juce::String& name);
    void menuChanged (Menu& menu, const MenuCallback& callback);
    void applyTabColours (juce::TextButton& tab) const;
    void applyDialColours (DialSlider& dial) const;

    // Lists of owned elements whose addresses never change: subclasses keep
    // plain pointers to them.
    std::vector<std::unique_ptr<juce::TextButton>> tabs;
    std::vector<std::unique_ptr<DialSlider>> dials;
    std::vector<std::unique_ptr<Menu>> menus;
    std::unique_ptr<DropdownPanel> openTargetList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabbedPanel)
};

//==============================================================================
/** True where a new group of modulation targets begins (positions 1, 3, 9, 13, 18, 21, 26). */
bool isTargetGroupStart (int position) noexcept;

/** A target's name on its menu: "Master LFO …" reads "LFO 1 …"; the others unchanged. */
juce::String getTargetDisplayName (const juce::String& targetName);

/** The full name of a target menu's selected target; empty when none is selected. */
juce::String getSelectedTargetName (const TabbedPanel::Menu& menu);

/** The faceplate look: draws the lit picture of a tab over the printed one. */
void drawPrintedLegend (juce::Graphics&, const juce::Component& panel, const juce::String& tabName);

/** The Hardware scheme with printed legends or its own widgets: panels then draw no fill. */
bool usesPrintedLegend (const juce::Component& component);
