#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "editor/CachedPicture.h"
#include "editor/DropdownPanel.h"
#include "editor/EditorCallbacks.h"
#include "editor/EditorLayout.h"
#include "editor/PanelComboBox.h"
#include "editor/TabButton.h"
#include "editor/TessavinLookAndFeel.h"
#include "panels/EnvPanel.h"
#include "panels/FxPanel.h"
#include "panels/HarmonicBank.h"
#include "panels/LfoPanel.h"
#include "panels/PerformancePanel.h"
#include "panels/PresetBar.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class DemoController;
class ShotController;
class TessavinAudioProcessor;

/**
    The instrument's editor. Everything lives on one canvas laid out in the
    fixed design units of the current layout and scaled as a whole to the
    window (centred, letter-boxed, never distorted). The canvas holds the main
    page with the panels and global controls, the settings page, the gear
    button, the page tabs and the message strip.

    The same editor serves the plug-in (desktop layout, fixed aspect ratio)
    and the standalone application, which adds a preview header for switching
    between the desktop, tablet and phone layouts.
*/
class TessavinAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Slider::Listener,
                                     public juce::Timer
{
public:
    //==============================================================================
    /** The drawing surface: one component in design units that carries every control. */
    class Canvas : public juce::Component
    {
    public:
        Canvas() = default;

        /** Draws the canvas (the editor's canvas painting); empty draws nothing. */
        std::function<void (juce::Graphics&)> drawingCallback;

        void paint (juce::Graphics& g) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Canvas)
    };

    /** The limiter lamp, lit by the limiter's gain reduction. */
    class LimiterLight : public juce::Component
    {
    public:
        LimiterLight() = default;

        float level = 0.0f;   // 0..1, written by the editor's timer

        /** Faceplate look: the lit lamp over the faceplate's unlit one, as bright as the
            level. Otherwise a flat lamp from the control colour toward the lit colour. */
        void paint (juce::Graphics& g) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterLight)
    };

    /**
        The message strip: always one line, never cut inside a word. A text
        too long for the strip is drawn smaller, down to minimumScale of the
        label's font, and beyond that shortened after its last whole word that
        fits, with an ellipsis.
    */
    class MessageStrip : public juce::Label
    {
    public:
        MessageStrip() = default;

        /** What the strip draws: the text (maybe shortened) and the font. */
        struct Fitted
        {
            juce::String text;
            juce::Font font;
        };

        static constexpr float minimumScale = 0.8f;

        /** Fits a text into a width (design units) by the rule above. */
        static Fitted fitText (const juce::String& text, const juce::Font& font, float width);

        void paint (juce::Graphics& g) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageStrip)
    };

    /** The A/B morph lever, whose picture reaches beyond its bounds. */
    class MorphSlider : public juce::Slider
    {
    public:
        MorphSlider();

        /** Repaints the parent around the slider, where the lever picture reaches. */
        void valueChanged() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorphSlider)
    };

    /** The on-screen keyboard, which also shows the arpeggiator's notes. */
    class PlayKeyboard : public juce::MidiKeyboardComponent
    {
    public:
        PlayKeyboard (juce::MidiKeyboardState& keyboardState, Orientation keyboardOrientation);

        /** A 128-note set: notes 0 to 63 in the first word, 64 to 127 in the second. */
        using NoteSet = std::array<juce::uint64, 2>;

        NoteSet soundingNotes {};   // notes the arpeggiator plays: drawn down
        NoteSet markedNotes {};     // keys held or latched for it: a fainter mark

        /** Whether a set holds a note; false outside 0..127. */
        static bool holdsNote (const NoteSet& notes, int note) noexcept;

        void drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                            bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
        void drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                            bool isDown, bool isOver, juce::Colour noteFillColour) override;

    private:
        /** Marks a key that is held for the arpeggiator but not sounding. */
        void drawMark (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayKeyboard)
    };

    /** A control's entry in the help registry. */
    struct HelpEntry
    {
        juce::String label;
        juce::String key;
        ValueFormatter formatValue;
        juce::Slider* slider = nullptr;
    };

    //==============================================================================
    explicit TessavinAudioProcessorEditor (TessavinAudioProcessor& processor);
    ~TessavinAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override;
    void sliderValueChanged (juce::Slider* slider) override;
    void timerCallback() override;

    //==============================================================================
    /** Sets the window size and its limits for the current layout mode and screen. */
    void updateWindowSize();
    /** Switches the layout mode at run time (the standalone preview header). */
    void setPreviewDevice (int mode);

    /** Makes another layout current and lays every control out again. */
    void setLayout (const EditorLayout* newLayout);
    /** Shows one page of the main page (clamped to the layout's pages). */
    void showPage (int page);
    /** Moves a control from its desktop bounds into slot s of the current layout. */
    void placeInSlot (int slot, juce::Component& component, int x, int y, int width, int height, bool stretch);

    /** Places the pages, header controls, page tabs and panels; ends with showPage. */
    void layoutComponents();
    /** Switches between the main page and the settings page. */
    void showSettingsPage (bool show);
    /** Applies the current layout kind to the controls. */
    void updateModeControls();
    /** Applies the processor's theme to the look-and-feel and to every control. */
    void applyColourScheme();
    /** Colours the gear and hands it to the gear button. */
    void updateSettingsButtonImage();
    /** Shades the morph legends like the faceplate print around them. */
    void updateMorphLabelColours();
    /** Draws the canvas's backdrop: the background or the faceplate, the section frames and the strip's frame. */
    void paintCanvas (juce::Graphics& g);
    /** The canvas's drawing callback: the backdrop from its picture at the current scale. */
    void paintCanvasFromCache (juce::Graphics& g);
    /** Everything the backdrop shows, for its cached picture. */
    CachedPicture::Key getBackdropKey();
    /** Places the limiter light: its size follows the look, its place slot 8. */
    void placeLimiterLight();
    /** Shows or hides the keyboard-mode and audition controls. */
    void updateModeVisibility();
    /** Switches keyboard mode at run time. */
    void setKeyboardMode (bool on);
    /** The rectangles of the settings sections "Settings", "XY Pad" and "Info". */
    std::array<juce::Rectangle<int>, 3> getSettingsSections() const;
    /** The settings page's 20 labels, in the order their texts are given. */
    std::array<juce::Label*, 20> getSettingsLabels();
    /** Opens the drop-down list of the bands-view box (kind 0) or the shape box (kind 1). */
    void openDropdown (int kind);
    /** Closes the editor's open drop-down list; id −1 means no choice. */
    void closeDropdown (int kind, int id);
    /** Refills the shape box for the current bands view, selecting without applying. */
    void fillShapeCombo();
    /** Keeps the current view's values as those its shown shape made. */
    void keepShapeValues();
    /** Clears the shape box when the view's values changed since its shape was shown
        (a preset, Rand, a drawn band, automation): it names the current shape or nothing. */
    void syncShapeBox();
    /** Draws a titled section frame (unfilled: outline only; nothing but the
        title where the faceplate was drawn). */
    void drawSectionFrame (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& title,
                           bool faceplateDrawn, bool unfilled) const;
    /** Sets the on-screen keyboard's lowest note (clamped to 12..72), without a message. */
    void setKeyboardLowestNote (int note);

    //==============================================================================
    // What the editor's own controls do (each ends in an announcement).
    void themeChosen();
    void playModeChosen();
    void auditionClicked (size_t index);
    void keyboardOctaveClicked (int step);
    void bankViewChosen();
    void shapeChosen();
    void stepShape (int direction);
    void copyLevelsClicked();
    void bankLayoutClicked();
    void pageTabClicked (int index);
    void bandsDialMoved();
    void bankViewHighlighted (DropdownPanel& panel, int id);
    /** The second half of closing a drop-down list, run from the message loop. */
    void finishDropdownClose (int kind, int id);

    /** The online manual, and the address as the Info section shows it. */
    static constexpr const char* manualUrl = "https://quennet.audio/tessavin/manual";
    static constexpr const char* manualUrlShown = "quennet.audio/tessavin/manual";
    static constexpr const char* versionText = "1.0.0.291P";

    /** Where the faceplate picture comes from; tests put their own picture here. */
    std::function<juce::Image()> faceplatePicture;
    /** The canvas's backdrop at the scale it was last shown at. */
    CachedPicture canvasBackdrop;
    /** The faceplate picture the backdrop was keyed with, held so that its identity lasts. */
    juce::Image backdropFaceplate;

    /** Records a control's name, help key and value formatter for the hover help;
        a slider also starts announcing its changes (sliderValueChanged). */
    void registerHelp (juce::Component& component, const juce::String& label,
                       const juce::String& key, ValueFormatter formatter);
    /** Gives a component (a control's name label) a copy of another's help entry. */
    void copyHelp (juce::Component& target, juce::Component& source);
    /** An entry's value text: its formatter's, else the slider's own; empty without a slider. */
    static juce::String entryValueText (const HelpEntry& entry);
    /** Shows an action's message in the strip for two seconds, with the key's help text after it. */
    void announce (const juce::String& text, const juce::String& key);
    /** Chooses and shows the strip text now. */
    void refreshMessageStrip();
    /** Announces a registered slider's name and value (a drag step, or a change under the pointer). */
    void announceSliderValue (juce::Slider& slider);
    /** The notes the audition players sound (standalone application only); empty when none. */
    juce::String getAuditionNotesText() const;
    /** The help for the component under the pointer. */
    juce::String getHoverHelpText() const;
    /** The help for a component: its own entry, or the nearest ancestor's; else the idle text. */
    juce::String hoverHelpFor (juce::Component* component) const;
    /** The strip's text while nothing else is to be said. */
    juce::String getIdleHelpText() const;

    /** Shows the "mono" parameter in the play-mode box and dims Glide in Poly. */
    void syncPlayMode();
    /** Sets the audition toggles to the players' switches. */
    void syncAuditionButtons();

    /** A settings dial for a choice parameter: its item text, with an optional unit, is its value text. */
    void setupChoiceSlider (juce::Slider& slider, juce::Label& label, const juce::String& labelText,
                            const juce::String& helpLabel, const juce::String& parameterId,
                            const juce::String& unit, std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment);
    /** A settings dial for a time in milliseconds, "Off" at 0. */
    void setupMillisecondsSlider (juce::Slider& slider, juce::Label& label, const juce::String& labelText,
                                  const juce::String& helpLabel, const juce::String& parameterId,
                                  std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment);
    /** What every settings dial shares: style, page, attachment, centred label and help entry. */
    void setupSettingsDial (juce::Slider& slider, juce::Label& label, const juce::String& labelText,
                            const juce::String& helpLabel, const juce::String& parameterId, ValueFormatter formatter,
                            std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment);

    /** True in the standalone application without an autorun tool: the preview header shows. */
    static bool showsPreviewHeader();

    //==============================================================================
    /** How the canvas sits in an area: the uniform scale and the scaled, centred rectangle. */
    struct CanvasFit
    {
        float scale = 1.0f;
        juce::Rectangle<int> shown;
    };

    /** Fits a design size into an area: uniform single-precision scale, rounded
        size, centred with truncating division. */
    static CanvasFit fitCanvas (juce::Rectangle<int> area, int designWidth, int designHeight);

    /** The layout a window of w x h shows in a layout kind (phone: landscape when
        wider than high; a 1-pixel area keeps the current one). */
    static const EditorLayout* chooseLayout (int layoutKind, int width, int height, const EditorLayout* current);

    /** The window size and its limits. */
    struct WindowSize
    {
        juce::Point<int> size, minimum, maximum;
        double factor = 1.0;
    };

    /** The window for a design size below a header, fitted to a display's user
        area (none: design size). */
    static WindowSize computeWindowSize (juce::Point<int> design, int headerHeight,
                                         std::optional<juce::Rectangle<int>> userArea, bool desktopKind);

    /** The plug-in window's fixed aspect ratio. */
    static constexpr double pluginAspectRatio = 1355.0 / 854.0;

    //==============================================================================
    // The editor's parts, in construction order. The tools drive the editor
    // through them, so they are open to the program.
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    TessavinLookAndFeel lookAndFeel;
    Canvas canvas;
    juce::Component mainPage;
    juce::Component settingsPage;
    juce::DrawableButton settingsButton { "Settings", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawablePath gearIcon;
    const EditorLayout* layout = &getDesktopLayout();
    std::array<juce::Array<juce::Component*>, EditorLayout::numSlots> slotComponents;
    int currentPage = 0;
    std::array<TabButton, 4> pageTabs;
    juce::Label previewLabel;
    juce::TextButton previewButton;
    TessavinAudioProcessor& processor;
    PresetBar presetBar;
    HarmonicBank harmonicBank;
    FxPanel fxPanel;
    LfoPanel lfoPanel;
    PerformancePanel performancePanel;
    EnvPanel envPanel;

    // Band strip.
    PanelComboBox bankViewBox;
    PanelComboBox shapeBox;
    juce::TextButton previousShapeButton { "<" };
    juce::TextButton nextShapeButton { ">" };
    std::array<juce::uint32, 7> rememberedShapeIds {};
    /** Each view's values when its shape was last shown: a change since clears the shape box. */
    std::array<std::array<float, HarmonicBank::numBands>, 7> shapeValues {};
    std::unique_ptr<DropdownPanel> dropdown;
    juce::TextButton bankLayoutButton { "Full" };
    juce::TextButton bankRandomButton { "Rand" };
    juce::TextButton copyLevelsButton { "A->B" };
    MorphSlider morphSlider;
    juce::Label morphLabelA;
    juce::Label morphLabelB;
    std::unique_ptr<SliderAttachment> morphAttachment;

    // Spectrum and Voicing dials.
    juce::Label bandsLabel;
    juce::Slider bandsDial;
    std::unique_ptr<SliderAttachment> bandsAttachment;
    juce::Label slopeLabel;
    juce::Slider slopeDial;
    std::unique_ptr<SliderAttachment> slopeAttachment;
    juce::Label bulkPositionLabel;
    juce::Slider bulkPositionDial;
    std::unique_ptr<SliderAttachment> bulkPositionAttachment;
    juce::Label bulkWidthLabel;
    juce::Slider bulkWidthDial;
    std::unique_ptr<SliderAttachment> bulkWidthAttachment;
    juce::Label bulkHeightLabel;
    juce::Slider bulkHeightDial;
    std::unique_ptr<SliderAttachment> bulkHeightAttachment;
    juce::Label detuneLabel;
    juce::Slider detuneDial;
    std::unique_ptr<SliderAttachment> detuneAttachment;
    juce::Label chorusLabel;
    juce::Slider chorusDial;
    std::unique_ptr<SliderAttachment> chorusAttachment;
    juce::Label stereoLabel;
    juce::Slider stereoDial;
    std::unique_ptr<SliderAttachment> stereoAttachment;

    std::array<juce::TextButton, 4> auditionButtons { juce::TextButton { "Arp" }, juce::TextButton { "Chords" },
                                                      juce::TextButton { "Bass" }, juce::TextButton { "Drone" } };
    juce::TextButton randomButton { "Random" };

    // Output and octave.
    juce::Label characterLabel;
    juce::Slider characterDial;
    std::unique_ptr<SliderAttachment> characterAttachment;
    juce::Label driveLabel;
    juce::Slider driveDial;
    std::unique_ptr<SliderAttachment> driveAttachment;
    juce::Label masterLabel;
    juce::Slider masterDial;
    std::unique_ptr<SliderAttachment> masterAttachment;
    LimiterLight limiterLight;
    juce::Label limitLabel;
    juce::Label octaveLabel;
    juce::Slider octaveDial;
    std::unique_ptr<SliderAttachment> octaveAttachment;

    // Settings dials, their labels and attachments.
    juce::Slider voicesDial;
    juce::Slider masterOctaveDial;
    juce::Slider pitchBendDial;
    juce::Slider padGlideDial;
    juce::Slider padReturnDial;
    juce::Label voicesLabel;
    juce::Label masterOctaveLabel;
    juce::Label pitchBendLabel;
    juce::Label padGlideLabel;
    juce::Label padReturnLabel;
    std::unique_ptr<SliderAttachment> voicesAttachment;
    std::unique_ptr<SliderAttachment> masterOctaveAttachment;
    std::unique_ptr<SliderAttachment> pitchBendAttachment;
    std::unique_ptr<SliderAttachment> padGlideAttachment;
    std::unique_ptr<SliderAttachment> padReturnAttachment;

    // Settings choice boxes.
    juce::ComboBox themeBox;
    juce::Label themeLabel;
    juce::ComboBox modWheelBox;
    juce::ComboBox padMotionBox;
    juce::ComboBox qualityBox;
    juce::ComboBox bulkModeBox;
    juce::Label modWheelLabel;
    juce::Label padMotionLabel;
    juce::Label qualityLabel;
    juce::Label bulkModeLabel;
    std::unique_ptr<ComboBoxAttachment> modWheelAttachment;
    std::unique_ptr<ComboBoxAttachment> padMotionAttachment;
    std::unique_ptr<ComboBoxAttachment> qualityAttachment;
    std::unique_ptr<ComboBoxAttachment> bulkModeAttachment;

    juce::TextButton panicButton { "Panic" };
    juce::Label panicLabel;

    // Keyboard arpeggiator.
    juce::TextButton keyArpButton { "Off" };
    juce::TextButton keyArpLatchButton { "Off" };
    juce::Label keyArpLabel;
    juce::Label keyArpLatchLabel;
    juce::Label keyArpRateLabel;
    juce::Label keyArpOctavesLabel;
    juce::Label keyArpShapeLabel;
    juce::Label keyArpChordLabel;
    juce::ComboBox keyArpRateBox;
    juce::ComboBox keyArpOctavesBox;
    juce::ComboBox keyArpShapeBox;
    juce::ComboBox keyArpChordBox;

    bool showAudition = juce::JUCEApplicationBase::isStandaloneApp();
    bool keyboardMode = false;
    PlayKeyboard playKeyboard;
    juce::TextButton keyboardDownButton { "<" };
    juce::TextButton keyboardUpButton { ">" };
    int keyboardLowestNote = 24;

    // Info section.
    juce::Label manualLabel;
    juce::HyperlinkButton manualLink;
    juce::Label versionLabel;
    juce::Label versionValueLabel;

    juce::ComboBox playModeBox;
    juce::Slider glideDial;
    std::unique_ptr<SliderAttachment> glideAttachment;

    // Help registry and message strip.
    std::unordered_map<juce::Component*, HelpEntry> helpRegistry;
    MessageStrip messageStrip;
    juce::String announcement;
    juce::uint32 announcementTime = 0;
    juce::String demoCaption;
    /** Milliseconds since some start, wrapping at 32 bits; tests put their own clock here. */
    std::function<juce::uint32()> millisecondClock { &juce::Time::getMillisecondCounter };

    std::unique_ptr<ShotController> shotController;
    std::unique_ptr<DemoController> demoController;

private:
    /** Builds every control, section by section, in the pages' painting and focus order. */
    void buildControls();
    // The steps of buildControls, one per section.
    void buildSettingsLabels();
    void buildSettingsDials();
    void buildSettingsChoices();
    void buildFirstPanels (const StatusCallback& status);
    void buildBandStrip();
    void buildMorph();
    void buildSpectrumAndVoicingDials();
    void buildAudition();
    void buildKeyboard();
    void buildKeyboardArpeggiator();
    void buildOutputAndOctave();
    void buildThemeBox();
    void buildPlayMode();
    void buildRandomButton();
    void buildPresetStrip (const ControlRegistrar& registrar);
    void buildOtherPanels (const StatusCallback& status);
    void buildPageTabs();
    void buildMessageStrip();
    void registerRemainingHelp (const ControlRegistrar& registrar, const LabelLinker& linker);
    /** Adds a centred name label and then its dial to the main page; the dial is attached to a parameter. */
    void addMainDial (juce::Label& label, const char* name, juce::Slider& dial,
                      std::unique_ptr<SliderAttachment>& attachment, const char* id);

    // The steps of layoutComponents, one per section.
    void placePagesAndHeader();
    void placePageTabs();
    void placeSettingsAndXyPad (juce::Rectangle<int> settings, juce::Rectangle<int> xyPad);
    void placeKeyboardAndArpeggiator();
    void placeInfoRows (juce::Rectangle<int> info);
    void placeBandStrip();
    void placeSpectrumSection();
    void placeVoicingSection();
    void placeOutputSection();
    void placeAudition();
    void placePanels();
    /** Places a 60 x 60 dial in a slot, unstretched. */
    void placeDial (int slot, juce::Slider& dial, int x, int y);

    void startAutorun();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessavinAudioProcessorEditor)
};
