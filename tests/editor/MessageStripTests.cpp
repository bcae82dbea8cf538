// The message strip, the help registry and the editor's timer, with the
// millisecond clock in the test's hand.

#include "tests/editor/EditorTestFixture.h"

#include "editor/HelpTexts.h"
#include "editor/ValueFormatters.h"
#include "plugin/ParameterLayout.h"
#include "tests/ScopedEnvironment.h"
#include "tools/DemoController.h"

#include <cmath>

namespace
{
    using Editor = TessavinAudioProcessorEditor;

    // Compared character by character with what the editor shows, so a change of wording there has
    // to be repeated here.
    const juce::String hoverIdle = "Hover over a control to see what it does.";
    const juce::String touchIdle = "Touch a control to see what it does.";

    // JUCE decides whether it runs as a standalone application by testing whether createInstance
    // is set. Only the address matters here, and nothing in these tests needs the function's
    // result.
    juce::JUCEApplicationBase* noApplication() { return nullptr; }

    /** Makes the framework report a standalone application while it lives. */
    struct StandaloneApplication
    {
        StandaloneApplication() { juce::JUCEApplicationBase::createInstance = &noApplication; }
        // Writes nullptr rather than an earlier value, so two of these must not overlap: the first
        // to go would end the effect for both.
        ~StandaloneApplication() { juce::JUCEApplicationBase::createInstance = nullptr; }
    };

    /** Switches the layout mode for a while (the idle text follows the layout kind). */
    struct ScopedLayoutMode
    {
        explicit ScopedLayoutMode (int mode) { applyLayoutMode (mode); }
        ~ScopedLayoutMode() { applyLayoutMode (previous); }
        // The initialiser runs before the constructor's body, so the old mode is saved before
        // applyLayoutMode replaces it. The destructor needs exactly that value, since the mode
        // outlives the test.
        int previous = getLayoutMode();
    };

    /** Counts a component's repaints: the framework tells a component's cached image about each one. */
    struct RepaintCounter
    {
        // JUCE calls one of the two invalidate methods when a visible component is asked to
        // repaint, the first for the whole component and the second for a part. Returning false
        // stops the request there, so nothing is painted and only the count changes.
        struct CountingImage : public juce::CachedComponentImage
        {
            explicit CountingImage (int& countToBump) : count (countToBump) {}

            void paint (juce::Graphics&) override {}
            bool invalidateAll() override { ++count; return false; }
            bool invalidate (const juce::Rectangle<int>&) override { ++count; return false; }
            void releaseResources() override {}

            // Refers to the counter's own field, so the image must not outlive the RepaintCounter.
            // The counter's destructor takes it off the component.
            int& count;
        };

        explicit RepaintCounter (juce::Component& c) : component (c)
        {
            // JUCE drops a repaint of an invisible component before it reaches the cached image.
            // Without this line a hidden component would count 0 whatever happened to it.
            component.setVisible (true);
            component.setCachedComponentImage (new CountingImage (count));   // the component owns it
            // Setting the image causes a repaint of its own, so the count is cleared after it.
            count = 0;
        }

        ~RepaintCounter() { component.setCachedComponentImage (nullptr); }

        juce::Component& component;
        int count = 0;
    };

    // A word has room for eight notes, one byte each, stored as note + 1 so that 0 can mean "no
    // note". The hole in AuditionNotesTable shows it: bytes of 61 and 68 read as notes 60 and 67,
    // C4 and G4. The vector is there because pack wants a pointer and a count.
    juce::uint64 notesWord (std::initializer_list<int> notes)
    {
        const std::vector<int> list (notes);
        return AuditionNotes::pack (list.data(), (int) list.size());
    }

    // Looks the help up instead of spelling it out, so such a test proves which key was chosen and
    // not the wording. A key without help leaves the head alone, without the " - ".
    juce::String withHelp (const juce::String& head, const juce::String& key)
    {
        const auto help = helpTextFor (key);
        return help.isNotEmpty() ? head + " - " + help : head;
    }

    /** An editor whose timer is held still and whose clock the test sets. */
    struct StripTest : public ::testing::Test
    {
        StripTest()
        {
            // With the timer stopped, timerCallback runs only where a test calls it, and nothing
            // refreshes the strip between two checks.
            editor.stopTimer();
            // The editor reads the time through this function, so assigning to now moves the clock
            // at once, without waiting.
            editor.millisecondClock = [this] { return now; };
        }

        // Writes the value that the timer reads from the limiter, so no audio has to be processed.
        void setGain (float gain) { test.processor->limiter.blockMinGain.store (gain); }

        // Takes the parameter's own units and converts them, as the host call expects 0 to 1. For
        // a choice the unit is its index: 3 is the fourth entry.
        void setParameter (const char* id, float value)
        {
            auto* parameter = test.processor->parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        EditorUnderTest test;
        // Bound to the editor inside test, so test has to be declared before it.
        Editor& editor = *test.editor;
        juce::uint32 now = 5000;
    };
}

//==============================================================================
TEST_F (StripTest, PriorityTable)
{
    // Audition notes are shown only in the standalone application. Without this line the fourth
    // row would get the idle text.
    StandaloneApplication standalone;
    test.processor->auditionNotes.words[AuditionNotes::bass].store (notesWord ({ 51 }));

    struct Case { bool demo; const char* caption; bool announced; bool notes; juce::String strip; };
    // Each row takes away the source that won before it, so the ranking can be read downwards:
    // caption, announcement, audition notes, idle text. In the third row a caption is set without
    // a tour running, and it must not count.
    const Case cases[] = {
        { true, "Welcome to Tessavin", true, true, "Welcome to Tessavin" },
        { true, "", true, true, "" },   // the tour's silence wins too
        { false, "ignored", true, true, "Random: done" },
        { false, "", false, true, "Bass around Eb3" },
        { false, "", false, false, hoverIdle },
    };

    for (const auto& c : cases)
    {
        editor.demoController = c.demo ? std::make_unique<DemoController> (editor) : nullptr;
        editor.demoCaption = c.caption;
        test.processor->auditionNotes.words[AuditionNotes::bass].store (c.notes ? notesWord ({ 51 }) : 0);
        // The clock stands still in this test, so an announcement from the row before would never
        // expire by itself.
        editor.announcement.clear();

        if (c.announced)
            editor.announce ("Random: done", "no.such.key");

        // announce refreshes the strip by itself, but the rows without an announcement need this
        // call.
        editor.refreshMessageStrip();
        EXPECT_EQ (editor.messageStrip.getText(), c.strip) << c.caption << " " << c.announced;
    }

    editor.demoController.reset();
}

TEST_F (StripTest, AnnouncementCarriesItsHelpText)
{
    editor.announce ("Bands: 13.50", "bandCount");
    EXPECT_EQ (editor.announcement, "Bands: 13.50 - Sets how many harmonics sound; 13.5 plays band 14 at half level.");
    EXPECT_EQ (editor.messageStrip.getText(), editor.announcement);
    // The time is taken from the clock at the moment of the call. The two seconds are counted from
    // it.
    EXPECT_EQ (editor.announcementTime, now);

    // Without a help text the message stands alone.
    for (const auto* key : { "", "no.such.key", "_comment" })
    {
        editor.announce ("Theme: Dark", key);
        EXPECT_EQ (editor.messageStrip.getText(), "Theme: Dark") << key;
    }
}

TEST_F (StripTest, AnnouncementLivesTwoSeconds)
{
    // Also across the wrap of the 32-bit counter.
    for (const juce::uint32 t : { 0u, 5000u, 0xFFFFF000u, 0xFFFFFFFFu, 0xFFFFF830u })
    {
        // The value 0 makes sure that a start time of zero is not taken for "no announcement".
        now = t;
        editor.announce ("Morph: A 50% : B 50%", {});

        // The sum may wrap: from 0xFFFFFFFF it gives 1998, which is smaller than the start. Only
        // the unsigned difference between now and the start time yields the true age of 1999.
        now = t + 1999;
        editor.refreshMessageStrip();
        EXPECT_EQ (editor.messageStrip.getText(), "Morph: A 50% : B 50%") << t;

        // From 0xFFFFF830, which is 2000 below the wrap, the clock now reads exactly 0. An age of
        // 2000 already counts as expired, so the limit is exclusive.
        now = t + 2000;
        editor.refreshMessageStrip();
        EXPECT_EQ (editor.messageStrip.getText(), hoverIdle) << t;
        // The text is erased, not just passed over. Otherwise it could come back once the counter
        // had gone round.
        EXPECT_TRUE (editor.announcement.isEmpty()) << t;
    }
}

TEST_F (StripTest, ASecondAnnouncementRestartsTheTwoSeconds)
{
    // 1536 before the wrap. The second announcement comes at 1500, still before it, and the checks
    // fall after it, so restart and wrap are tested together.
    now = 0xFFFFFA00u;
    editor.announce ("First", {});
    now += 1500;
    editor.announce ("Second", {});

    now += 1999;   // 3499 after the first
    editor.refreshMessageStrip();
    EXPECT_EQ (editor.messageStrip.getText(), "Second");

    now += 1;
    editor.refreshMessageStrip();
    EXPECT_EQ (editor.messageStrip.getText(), hoverIdle);
}

TEST_F (StripTest, TheLabelIsLeftAloneWhileItsTextStays)
{
    // Puts the idle text in place first, so that the count below begins with a strip that has
    // nothing left to change.
    editor.refreshMessageStrip();
    RepaintCounter repaints (editor.messageStrip);

    for (int i = 0; i < 10; ++i)
    {
        // Ten steps of 33 ms stand for about a third of a second of timer ticks.
        now += 33;
        editor.refreshMessageStrip();
    }

    EXPECT_EQ (repaints.count, 0);

    editor.announce ("Panic", {});
    // One repaint for the new text. The refresh that follows finds the same text and must not add
    // another.
    EXPECT_EQ (repaints.count, 1);
    editor.refreshMessageStrip();
    EXPECT_EQ (repaints.count, 1);
}

TEST_F (StripTest, IdleTextFollowsTheLayoutKind)
{
    const std::pair<int, juce::String> cases[] = {
        { 0, hoverIdle }, { 1, touchIdle }, { 2, touchIdle }, { 3, touchIdle },
    };

    for (const auto& [mode, text] : cases)
    {
        // Lives for one pass of the loop, so each mode starts from the mode that was set before
        // the test.
        ScopedLayoutMode layoutMode (mode);
        EXPECT_EQ (editor.getIdleHelpText(), text) << mode;
        // A null component stands for a pointer over nothing, and that gives the idle text too.
        EXPECT_EQ (editor.hoverHelpFor (nullptr), text) << mode;
    }
}

//==============================================================================
TEST_F (StripTest, AuditionNotesTable)
{
    // Without it every row would read as the empty string, as it does in the plug-in.
    StandaloneApplication standalone;
    auto& words = test.processor->auditionNotes.words;

    struct Case { juce::uint64 arp, chords, bass, drone; const char* text; };
    // The octave is note / 12 - 1, so 60 is C4, 0 is C-1 and 127 is G9; black keys are named as
    // flats. Notes are sorted for display whatever their order in the word: 55, 48, 51 reads "C3
    // Eb3 G3". Silent players are left out together with their comma.
    const Case cases[] = {
        { notesWord ({ 60, 63, 67 }), 0, 0, 0, "Arp walking C4 Eb4 G4" },
        { 0, notesWord ({ 55, 48, 51 }), 0, notesWord ({ 36 }), "Chords: C3 Eb3 G3, Drone: C2" },   // sorted
        { 0, 0, notesWord ({ 51 }), 0, "Bass around Eb3" },
        { notesWord ({ 72 }), notesWord ({ 61, 66, 70, 73 }), notesWord ({ 34 }), notesWord ({ 29, 36 }),
          "Arp walking C5, Chords: Db4 Gb4 Bb4 Db5, Bass around Bb1, Drone: F1 C2" },
        { notesWord ({ 0, 127 }), 0, 0, 0, "Arp walking C-1 G9" },
        { notesWord ({ 67, 65, 64, 62, 60, 59, 57, 55 }), 0, 0, 0, "Arp walking G3 A3 B3 C4 D4 E4 F4 G4" },
        // A hole in a word holds no note.
        { (61ull << 24) | 68ull, 0, 0, 0, "Arp walking C4 G4" },
        { 0, 0, 0, 0, "" },
    };

    for (const auto& c : cases)
    {
        // All four words are written in each pass, so no player keeps the notes of the row before.
        words[AuditionNotes::arp].store (c.arp);
        words[AuditionNotes::chords].store (c.chords);
        words[AuditionNotes::bass].store (c.bass);
        words[AuditionNotes::drone].store (c.drone);
        EXPECT_EQ (editor.getAuditionNotesText(), c.text);
    }
}

TEST_F (StripTest, AuditionNotesOnlyInTheStandaloneApplicationOutsideTheScreenshots)
{
    test.processor->auditionNotes.words[AuditionNotes::arp].store (notesWord ({ 60, 63, 67 }));
    EXPECT_EQ (editor.getAuditionNotesText(), "");   // the plug-in

    StandaloneApplication standalone;
    EXPECT_EQ (editor.getAuditionNotesText(), "Arp walking C4 Eb4 G4");

    {
        // The editor was built before the variable was set and still obeys it, so the variable is
        // read on each call and not once at the start. The inner block ends its effect before the
        // next check.
        ScopedEnvironment autorun ("TESSAVIN_AUTORUN", "screenshots");
        EXPECT_EQ (editor.getAuditionNotesText(), "");
        editor.refreshMessageStrip();
        EXPECT_EQ (editor.messageStrip.getText(), hoverIdle);
    }

    // The demo tour may show what plays (when its caption is not in charge).
    ScopedEnvironment autorun ("TESSAVIN_AUTORUN", "demo");
    EXPECT_EQ (editor.getAuditionNotesText(), "Arp walking C4 Eb4 G4");
}

//==============================================================================
TEST_F (StripTest, HoverOverRegisteredControls)
{
    juce::Slider bands;
    bands.setRange (1.0, 50.0, 0.01);
    bands.setValue (13.5, juce::dontSendNotification);
    editor.mainPage.addAndMakeVisible (bands);
    // The formatter decides how the value reads: 13.5 becomes "13.50". The key only picks the help
    // text that follows.
    editor.registerHelp (bands, "Bands", "bandCount", formatTwoDecimals);

    juce::Slider plain;
    plain.setRange (0.0, 10.0, 1.0);
    plain.setValue (3.0, juce::dontSendNotification);
    // With an empty formatter the slider's own text is used. An interval of 1 has no decimals,
    // hence "3".
    editor.registerHelp (plain, "Plain", "no.such.key", {});

    juce::TextButton panic { "Panic" };
    // A button has no value, so its text has no colon and goes straight from the name to the help.
    editor.registerHelp (panic, "Panic", "action.panic", {});

    EXPECT_EQ (editor.hoverHelpFor (&bands),
               "Bands: 13.50 - Sets how many harmonics sound; 13.5 plays band 14 at half level.");
    EXPECT_EQ (editor.hoverHelpFor (&plain), "Plain: 3");   // the slider's own text, no help
    EXPECT_EQ (editor.hoverHelpFor (&panic),
               "Panic - Stops every note, the audition players and the delay and reverb tails at once.");

    // The value is read when asked.
    bands.setValue (2.25, juce::dontSendNotification);
    EXPECT_EQ (editor.hoverHelpFor (&bands),
               "Bands: 2.25 - Sets how many harmonics sound; 13.5 plays band 14 at half level.");

    // Registering again replaces the entry.
    editor.registerHelp (bands, "Count", "no.such.key", formatBandCount);
    // All three parts come from the second call: the name, the missing help and the formatter,
    // which shows 2.25 with one decimal.
    EXPECT_EQ (editor.hoverHelpFor (&bands), "Count: 2.2 bands");
}

TEST_F (StripTest, HoverWalksUpToTheNearestEntry)
{
    juce::Component group, inner, leaf;
    // The components are nested but never made visible. The lookup follows parents only, so it
    // works for them all the same.
    group.addChildComponent (inner);
    inner.addChildComponent (leaf);
    editor.mainPage.addChildComponent (group);

    // Nothing registered on the way up: the idle text.
    EXPECT_EQ (editor.hoverHelpFor (&leaf), hoverIdle);
    EXPECT_EQ (editor.hoverHelpFor (&editor), hoverIdle);
    EXPECT_EQ (editor.hoverHelpFor (&editor.canvas), hoverIdle);

    editor.registerHelp (group, "Random", "action.random", {});
    // Found two levels up, since neither the leaf nor the inner component has an entry yet.
    EXPECT_EQ (editor.hoverHelpFor (&leaf), withHelp ("Random", "action.random"));

    // Now a nearer parent has an entry, and it hides the one further up.
    editor.registerHelp (inner, "Theme", "action.theme", {});
    EXPECT_EQ (editor.hoverHelpFor (&leaf),
               "Theme - Sets the editor's colors; kept for every instance, never changed by presets.");

    // The editor's own entry, had it one, is never reached.
    editor.registerHelp (editor, "Editor", "morph", {});
    // The walk ends below the editor, so an entry there cannot replace the idle text for the whole
    // window.
    EXPECT_EQ (editor.hoverHelpFor (&editor.canvas), hoverIdle);
}

// A JUCE combo box shows its text in a child label, and the pointer is usually over that label.
// The entry belongs to the box, so it is found only by walking up from the child.
TEST_F (StripTest, HoverOverAComboBoxsTextShowsTheCombosHelp)
{
    editor.playModeBox.addItem ("Poly", 1);
    editor.playModeBox.addItem ("Mono", 2);
    editor.playModeBox.setSelectedId (1, juce::dontSendNotification);
    editor.registerHelp (editor.playModeBox, "Play Mode", "mono", {});

    ASSERT_GT (editor.playModeBox.getNumChildComponents(), 0);
    auto* text = editor.playModeBox.getChildComponent (0);
    // Makes sure the child really is the label. With some other child the test would pass without
    // covering the case it is named for.
    ASSERT_NE (dynamic_cast<juce::Label*> (text), nullptr);
    EXPECT_EQ (editor.hoverHelpFor (text),
               "Play Mode - Picks Poly, or Mono for one note at a time with Glide between overlapping keys.");
}

// The registered key is only the stem. The selected view completes it, so view 6 looks up
// "bankView.spectral-mix", and the text changes with the selection without registering again.
TEST_F (StripTest, HoverOverTheBankViewBoxDescribesTheShownView)
{
    for (int view = 1; view <= 6; ++view)
        editor.bankViewBox.addItem (getBankViewName (view), view);

    editor.registerHelp (editor.bankViewBox, "Bands view", "bankView", {});

    editor.bankViewBox.setSelectedId (1, juce::dontSendNotification);
    EXPECT_EQ (editor.hoverHelpFor (&editor.bankViewBox),
               "Bands view - Bands set the levels at Morph's A end; faint marks show B, white the live sound.");

    editor.bankViewBox.setSelectedId (6, juce::dontSendNotification);
    EXPECT_EQ (editor.hoverHelpFor (&editor.bankViewBox), withHelp ("Bands view", "bankView.spectral-mix"));
}

TEST_F (StripTest, HoverOverATargetMenuDescribesTheFullTargetName)
{
    PanelComboBox menu;
    const auto& names = getModTargetNames();

    // The menu shows shortened names, so its text does not lead to the help key. The id does: it
    // is the index in getModTargetNames plus 1, and id 14 gives "modTarget.master-lfo-speed"
    // although the item reads "LFO 1 ..." on screen.
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (names[i].replace ("Master LFO ", "LFO 1 "), i + 1);

    editor.mainPage.addChildComponent (menu);

    struct Case { int id; const char* key; };
    const Case cases[] = {
        { 22, "modTarget.odd-even" }, { 2, "modTarget.band-levels" }, { 24, "modTarget.cutoff" },
        { 26, "modTarget.pitch" }, { 14, "modTarget.master-lfo-speed" }, { 15, "modTarget.master-lfo-depth" },
    };

    // These three keys mark a target menu. Each one is replaced by the key of the selected target.
    for (const auto* menuKey : { "lfoTarget", "envTarget", "performanceTarget" })
    {
        editor.registerHelp (menu, "Target", menuKey, {});

        for (const auto& c : cases)
        {
            menu.setSelectedId (c.id, juce::dontSendNotification);
            EXPECT_EQ (editor.hoverHelpFor (&menu), withHelp ("Target", c.key)) << menuKey << " " << c.id;
        }
    }

    menu.setSelectedId (22, juce::dontSendNotification);
    EXPECT_EQ (editor.hoverHelpFor (&menu),
               "Target - Fades even bands at positive depth and odd bands above band 1 at negative depth.");

    // Only a combo box is read as a target menu; another control keeps its key.
    juce::Label notAMenu;
    editor.registerHelp (notAMenu, "Target", "lfoTarget", {});
    // The same key on a label is looked up as it stands, as there is no selection to read.
    EXPECT_EQ (editor.hoverHelpFor (&notAMenu), withHelp ("Target", "lfoTarget"));
}

TEST_F (StripTest, GlideExplainsItselfInPoly)
{
    editor.playModeBox.addItem ("Poly", 1);
    editor.playModeBox.addItem ("Mono", 2);
    editor.glideDial.setRange (0.0, 1.0, 0.001);
    editor.glideDial.setValue (0.25, juce::dontSendNotification);
    // The dial holds seconds and the formatter shows milliseconds, so 0.25 reads "250 ms". Which
    // help follows depends on playModeBox alone: index 0 is Poly and 1 is Mono.
    editor.registerHelp (editor.glideDial, "Glide", "glide", formatSecondsAsMillisecondsOrOff);

    editor.playModeBox.setSelectedItemIndex (0, juce::dontSendNotification);
    EXPECT_EQ (editor.hoverHelpFor (&editor.glideDial),
               "Glide: 250 ms - Turn on Mono to use Glide: it sets how long a slide between overlapping keys takes.");

    editor.playModeBox.setSelectedItemIndex (1, juce::dontSendNotification);
    EXPECT_EQ (editor.hoverHelpFor (&editor.glideDial),
               "Glide: 250 ms - Sets how long overlapping Mono keys take to slide; at Off every note starts fresh.");
}

TEST_F (StripTest, HoverOverAnOpenListShowsItsStatus)
{
    std::vector<DropdownPanel::Entry> views;
    for (int view = 1; view <= 6; ++view)
        views.push_back ({ getBankViewName (view), view, false });

    DropdownPanel list (std::move (views), {}, 1, false, false);
    editor.mainPage.addAndMakeVisible (list);
    // Opened without a highlighted row, so the status text is still empty for the first checks.
    list.showAt ({ 18, 504, 170, 28 }, 8, 798);

    // Nothing highlighted yet: the list has nothing to say and the walk goes on.
    EXPECT_EQ (editor.hoverHelpFor (&list), hoverIdle);
    editor.registerHelp (editor.mainPage, "Main", "no.such.key", {});
    // Unlike the editor, the main page counts when the walk reaches it. Its key has no help, so
    // only the name is shown.
    EXPECT_EQ (editor.hoverHelpFor (&list), "Main");

    list.statusText = "Bands view: Spectrum B - Bands set the levels at Morph's B end.";
    // The status is shown word for word, with no name or help added, and it wins over the main
    // page's entry.
    EXPECT_EQ (editor.hoverHelpFor (&list), list.statusText);

    // Its rows and tabs are children of the list: they show the same.
    for (auto* child : list.getChildren())
        EXPECT_EQ (editor.hoverHelpFor (child), list.statusText);
}

TEST_F (StripTest, HoverOverTheHarmonicBankIsTheBanksOwn)
{
    // The bank speaks for itself (its own hover text, else the idle text),
    // whatever entry it or its children might have.
    editor.registerHelp (editor.harmonicBank, "Bank", "morph", {});
    // The expectation is taken from the bank's present state, so it holds whether or not the bank
    // has something to say. The entry registered above must not appear in either case.
    EXPECT_EQ (editor.hoverHelpFor (&editor.harmonicBank), editor.harmonicBank.getHoverText().isNotEmpty()
                                                               ? editor.harmonicBank.getHoverText()
                                                               : hoverIdle);
    // The overlay is a child of the bank and gets the same answer, so moving onto it does not
    // change the strip.
    EXPECT_EQ (editor.hoverHelpFor (&editor.harmonicBank.edgeOverlay),
               editor.hoverHelpFor (&editor.harmonicBank));
}

//==============================================================================
TEST_F (StripTest, CopiedHelpIsTheSourcesEntry)
{
    juce::Slider dial;
    juce::Label name, orphan;
    juce::TextButton unregistered;
    editor.registerHelp (dial, "Stereo", "stereoSpread", formatPercent);
    editor.copyHelp (name, dial);

    const auto& copy = editor.helpRegistry.at (&name);
    EXPECT_EQ (copy.label, "Stereo");
    EXPECT_EQ (copy.key, "stereoSpread");
    // The copy points to the source's slider rather than holding its value. The value set below,
    // after the copy was made, therefore appears in the label's text.
    EXPECT_EQ (copy.slider, &dial);   // the label shows the dial's value
    dial.setValue (0.5, juce::dontSendNotification);
    EXPECT_EQ (Editor::entryValueText (copy), "50%");

    // A copy of nothing is an empty entry, for both.
    editor.copyHelp (orphan, unregistered);
    EXPECT_EQ (editor.helpRegistry.at (&orphan).label, "");
    EXPECT_EQ (editor.helpRegistry.at (&orphan).slider, nullptr);
    // Looking up the missing source created an entry for it as well, so afterwards both components
    // count as registered.
    EXPECT_EQ (editor.helpRegistry.count (&unregistered), 1u);

    // Copying a large registry's entry while the map grows keeps the text intact.
    std::vector<std::unique_ptr<juce::Label>> labels;
    for (int i = 0; i < 200; ++i)
    {
        labels.push_back (std::make_unique<juce::Label>());
        editor.copyHelp (*labels.back(), dial);
        ASSERT_EQ (editor.helpRegistry.at (labels.back().get()).label, "Stereo");
    }
}

TEST_F (StripTest, EntryValueText)
{
    juce::Slider dial;
    // An interval of 0 means no steps, so 0.25 is kept exactly.
    dial.setRange (0.0, 1.0, 0.0);
    dial.setValue (0.25, juce::dontSendNotification);

    Editor::HelpEntry entry;
    EXPECT_EQ (Editor::entryValueText (entry), "");   // no slider

    entry.slider = &dial;
    EXPECT_EQ (Editor::entryValueText (entry), dial.getTextFromValue (0.25));

    entry.formatValue = formatMorphBalance;
    // The value is B's share and A has the rest, so 0.25 reads as 75% and 25%.
    EXPECT_EQ (Editor::entryValueText (entry), "A 75% : B 25%");
}

TEST_F (StripTest, SettingsDialsShowTheirChoicesAndTimes)
{
    struct Case { juce::Slider& dial; juce::Label& label; const char* labelText; const char* parameter;
                  float value; juce::String help; };
    // For the first four rows the value is a choice index and not the number shown: 3 means 8
    // voices, or octave +1, and 6 means 12 semitones. The pad dials take milliseconds, with 0
    // shown as "Off". Their help says "Pad Glide" and "Pad Return" although the labels below them
    // are shorter.
    const Case cases[] = {
        { editor.voicesDial, editor.voicesLabel, "Voices", "voiceCount", 3.0f,
          "Voices: 8 - Limits overlapping notes to save CPU; kept across presets and saved with the project." },
        { editor.masterOctaveDial, editor.masterOctaveLabel, "Octave", "masterOctave", 3.0f,
          withHelp ("Octave: +1", "masterOctave") },
        { editor.pitchBendDial, editor.pitchBendLabel, "Pitch Bend", "pitchBendRange", 0.0f,
          withHelp ("Pitch Bend: 1 semitone", "pitchBendRange") },
        { editor.pitchBendDial, editor.pitchBendLabel, "Pitch Bend", "pitchBendRange", 6.0f,
          withHelp ("Pitch Bend: 12 semitones", "pitchBendRange") },
        { editor.padGlideDial, editor.padGlideLabel, "Glide", "padGlide", 120.0f,
          withHelp ("Pad Glide: 120 ms", "padGlide") },
        { editor.padReturnDial, editor.padReturnLabel, "Return", "padReturn", 0.0f,
          withHelp ("Pad Return: Off", "padReturn") },
    };

    for (const auto& c : cases)
    {
        // The dial is not touched directly, so the help text below also proves that the parameter
        // reached it.
        setParameter (c.parameter, c.value);   // through the attachment

        EXPECT_EQ (c.dial.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << c.parameter;
        EXPECT_EQ (c.dial.getTextBoxPosition(), juce::Slider::NoTextBox) << c.parameter;
        EXPECT_EQ (c.dial.getParentComponent(), &editor.settingsPage) << c.parameter;
        EXPECT_EQ (c.label.getText(), c.labelText);
        EXPECT_EQ (c.label.getJustificationType(), juce::Justification::centred) << c.parameter;

        EXPECT_EQ (editor.hoverHelpFor (&c.dial), c.help);
        EXPECT_EQ (editor.hoverHelpFor (&c.label), c.help);   // the name label shares the entry
    }
}

//==============================================================================
TEST_F (StripTest, ChangesAwayFromThePointerAnnounceNothing)
{
    juce::Slider dial;
    dial.setRange (0.0, 1.0, 0.0);
    editor.mainPage.addAndMakeVisible (dial);
    editor.registerHelp (dial, "Stereo", "stereoSpread", formatPercent);

    // The synchronous notification reaches the editor as a real change would. The dial is not
    // under the pointer, so nothing is announced; otherwise host automation would keep filling the
    // strip.
    dial.setValue (0.75, juce::sendNotificationSync);
    EXPECT_TRUE (editor.announcement.isEmpty());

    editor.sliderValueChanged (&dial);
    // A null slider is accepted and ignored, like one that is away from the pointer.
    editor.sliderValueChanged (nullptr);
    EXPECT_TRUE (editor.announcement.isEmpty());
}

TEST_F (StripTest, ASliderChangeAnnouncesItsNameValueAndHelp)
{
    // What a drag step (or a change under the resting pointer) announces.
    editor.playModeBox.addItem ("Poly", 1);
    editor.playModeBox.addItem ("Mono", 2);
    editor.playModeBox.setSelectedItemIndex (0, juce::dontSendNotification);
    editor.glideDial.setRange (0.0, 1.0, 0.001);
    editor.glideDial.setValue (0.25, juce::dontSendNotification);
    editor.registerHelp (editor.glideDial, "Glide", "glide", formatSecondsAsMillisecondsOrOff);

    now = 0xFFFFFF00u;
    // Called directly, which skips the question of where the pointer is. A test has no real
    // pointer to place.
    editor.announceSliderValue (editor.glideDial);
    EXPECT_EQ (editor.announcement,
               "Glide: 250 ms - Turn on Mono to use Glide: it sets how long a slide between overlapping keys takes.");
    EXPECT_EQ (editor.announcementTime, now);
    EXPECT_EQ (editor.messageStrip.getText(), editor.announcement);

    editor.playModeBox.setSelectedItemIndex (1, juce::dontSendNotification);
    editor.glideDial.setValue (0.5, juce::dontSendNotification);
    // Still before the wrap: 0xFFFFFF00 has 256 ms left.
    now += 100;
    editor.announceSliderValue (editor.glideDial);
    EXPECT_EQ (editor.announcement,
               "Glide: 500 ms - Sets how long overlapping Mono keys take to slide; at Off every note starts fresh.");
    EXPECT_EQ (editor.announcementTime, now);   // each step restarts the two seconds

    // A slider without an entry says nothing.
    juce::Slider unregistered;
    // Emptied first, or the text left from the dial above would be taken for a new announcement.
    editor.announcement.clear();
    editor.announceSliderValue (unregistered);
    EXPECT_TRUE (editor.announcement.isEmpty());
}

//==============================================================================
TEST_F (StripTest, LimiterLevelTable)
{
    // Turns decibels into a linear gain: -6 dB gives about 0.501, and 0.5 is slightly more than 6
    // dB of reduction.
    const auto gainFor = [] (double decibels) { return (float) std::pow (10.0, decibels / 20.0); };

    struct Case { float gain; float level; };
    // From 0.1 dB of reduction the level is 0.35 + 0.65 * dB / 6, held at 1 from 6 dB on. So 3 dB
    // gives 0.35 + 0.325 = 0.675. Below 0.1 dB it is 0, which makes the lamp jump from dark to
    // about 0.36 instead of fading in. Zero and negative gains have no decibel value and count as
    // full reduction.
    const Case cases[] = {
        { 1.0f, 0.0f },
        { 1.5f, 0.0f },                   // a gain above 1 reduces nothing
        { gainFor (-0.05), 0.0f },        // below 0.1 dB the lamp stays dark
        { gainFor (-0.1001), 0.3608439f }, // 0.1 dB: the lamp starts at 0.35 and a little
        { gainFor (-3.0), 0.675f },
        { gainFor (-6.0), 1.0f },
        { 0.5f, 1.0f },
        { gainFor (-40.0), 1.0f },
        { 0.0f, 1.0f },
        { -0.25f, 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 1.0f },   // not a gain: taken as none left
        { std::numeric_limits<float>::infinity(), 0.0f },
    };

    for (const auto& c : cases)
    {
        setGain (c.gain);
        editor.timerCallback();
        EXPECT_NEAR (editor.limiterLight.level, c.level, 2.0e-5f) << c.gain;
        EXPECT_TRUE (std::isfinite (editor.limiterLight.level));
    }

    // The formula at 0.1 dB of reduction (the nearest gains either side of it).
    setGain (0.98855f);
    editor.timerCallback();
    // 0.98855 is a reduction of about 0.10003 dB, just past the threshold, and 0.35 + 0.65 * 0.1 /
    // 6 is 0.36083. The tolerance is wider than in the table because the gain is rounded.
    EXPECT_NEAR (editor.limiterLight.level, 0.36083f, 1.0e-4f);
}

TEST_F (StripTest, TheLimiterLightRepaintsOnlyWhenItsLevelChanges)
{
    RepaintCounter repaints (editor.limiterLight);

    setGain (1.0f);
    editor.timerCallback();
    editor.timerCallback();
    EXPECT_EQ (repaints.count, 0);

    setGain (0.5f);
    editor.timerCallback();
    // About 6.02 dB of reduction lifts the level from 0 to 1, one change and one repaint.
    EXPECT_EQ (repaints.count, 1);
    editor.timerCallback();
    EXPECT_EQ (repaints.count, 1);

    setGain (0.25f);   // more reduction, but the lamp is already full
    editor.timerCallback();
    // The gain has changed but the level is still held at 1. The comparison that saves the repaint
    // is made on the level, not on the gain.
    EXPECT_EQ (repaints.count, 1);

    setGain (1.0f);
    editor.timerCallback();
    EXPECT_EQ (repaints.count, 2);
    EXPECT_EQ (editor.limiterLight.level, 0.0f);
}

TEST_F (StripTest, TimerFollowsPlayModeAndAuditionSwitches)
{
    editor.playModeBox.addItem ("Poly", 1);
    editor.playModeBox.addItem ("Mono", 2);

    setParameter ("mono", 1.0f);
    editor.timerCallback();
    EXPECT_EQ (editor.playModeBox.getSelectedItemIndex(), 1);
    EXPECT_EQ (editor.glideDial.getAlpha(), 1.0f);

    setParameter ("mono", 0.0f);
    editor.timerCallback();
    EXPECT_EQ (editor.playModeBox.getSelectedItemIndex(), 0);
    // Glide has no effect in Poly, so the dial is dimmed to 0.4. In Mono it is back at full
    // strength.
    EXPECT_EQ (editor.glideDial.getAlpha(), 0.4f);

    // The box is set without notification: nothing announced, nothing written back.
    EXPECT_TRUE (editor.announcement.isEmpty());

    auto& p = *test.processor;
    // In the order of auditionButtons, as the loops below use one index for both.
    std::atomic<bool>* switches[] = { &p.arpAuditionOn, &p.chordsAuditionOn, &p.bassAuditionOn, &p.droneAuditionOn };

    for (size_t on = 0; on < 4; ++on)
    {
        // Exactly one switch is on in each pass. Comparing all four buttons then also proves that
        // the one from the pass before went out.
        for (size_t i = 0; i < 4; ++i)
            switches[i]->store (i == on);

        editor.timerCallback();

        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (editor.auditionButtons[i].getToggleState(), i == on) << on << " " << i;
    }
}

TEST_F (StripTest, TimerHandsTheArpeggiatorsKeysToTheKeyboard)
{
    auto& words = test.processor->arpKeyMasks.words;
    // The low word holds notes 0 to 63 and the high word 64 to 127. Note 67 is therefore bit 67 -
    // 64 = 3 of the high word. Notes 60 and 67 sound, while the key set also has 63.
    words[ArpKeyMasks::soundingLow].store (1ull << 60);
    words[ArpKeyMasks::soundingHigh].store (1ull << (67 - 64));
    words[ArpKeyMasks::keySetLow].store ((1ull << 60) | (1ull << 63));
    words[ArpKeyMasks::keySetHigh].store (1ull << (67 - 64));

    // Outside keyboard mode the keyboard is not fed.
    editor.keyboardMode = false;
    editor.timerCallback();
    EXPECT_EQ (editor.playKeyboard.soundingNotes[0], 0u);

    // The flag is set directly rather than through setKeyboardMode, so only the timer's behaviour
    // changes and no control is moved.
    editor.keyboardMode = true;
    RepaintCounter repaints (editor.playKeyboard);
    editor.timerCallback();
    EXPECT_EQ (editor.playKeyboard.soundingNotes, (std::array<juce::uint64, 2> { 1ull << 60, 1ull << 3 }));
    EXPECT_EQ (editor.playKeyboard.markedNotes, (std::array<juce::uint64, 2> { (1ull << 60) | (1ull << 63), 1ull << 3 }));
    // Both arrays have changed, but they are handed over together and cost a single repaint.
    EXPECT_EQ (repaints.count, 1);

    editor.timerCallback();
    EXPECT_EQ (repaints.count, 1);   // unchanged: no repaint

    words[ArpKeyMasks::keySetHigh].store (0);   // one word is enough
    editor.timerCallback();
    EXPECT_EQ (editor.playKeyboard.markedNotes[1], 0u);
    // Only the high word of the key set differs, so each of the words has to take part in the
    // comparison.
    EXPECT_EQ (repaints.count, 2);
}

TEST_F (StripTest, TimerRefreshesTheStrip)
{
    editor.announce ("Panic", {});
    now += 2000;
    // No call to refreshMessageStrip here: the timer alone must remove an announcement that has
    // expired.
    editor.timerCallback();
    EXPECT_EQ (editor.messageStrip.getText(), hoverIdle);
}
