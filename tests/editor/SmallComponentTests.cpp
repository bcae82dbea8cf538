/*
 * Paints small editor components without a window and checks what they draw, repaint and open.
 * Themed supplies a look-and-feel and a root to put components under, Painted renders one
 * component and keeps its recorded drawing calls, and KeyboardProbe does the same for single keys
 * of the keyboard. Tests set a component's state directly, paint it at once and compare the
 * recorded fills and pixels. Those that go through popups also have to run the message queue
 * before looking at the result.
 */
#include <gtest/gtest.h>

#include "tests/editor/EditorTestFixture.h"
#include "tests/editor/RecordingContext.h"

namespace
{
    using Editor = TessavinAudioProcessorEditor;

    /** A component tree under one look-and-feel, with the faceplate conditions settable. */
    struct Themed
    {
        // Only the scheme's address is kept, so the scheme must outlive the tree. Components added
        // to root find the look-and-feel through their parent.
        explicit Themed (const Palette::Scheme& scheme, bool faceplateLayout = true, bool showingSettings = false)
        {
            lookAndFeel.scheme = &scheme;
            lookAndFeel.faceplateLayout = faceplateLayout;
            lookAndFeel.showingSettings = showingSettings;
            root.setLookAndFeel (&lookAndFeel);
            root.setBounds (0, 0, 400, 200);
            root.setVisible (true);
        }

        // Detaches before any member goes. Root is declared after lookAndFeel and is therefore
        // destroyed first; keep that order.
        ~Themed() { root.setLookAndFeel (nullptr); }

        TessavinLookAndFeel lookAndFeel;
        juce::Component root;
    };

    /** Paints a component alone into a recording context over a known background. */
    struct Painted
    {
        // The component needs its bounds before this, since they set the image size.
        Painted (juce::Component& component, juce::Colour background)
            : image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true)
        {
            image.clear (image.getBounds(), background);
            RecordingContext context (image);
            {
                // The inner scope ends the Graphics object, which refers to the context, before
                // the recordings are read.
                juce::Graphics g (context);
                component.paintEntireComponent (g, false);
            }
            // The context lives only as long as this constructor, so its lists are copied out.
            images = context.images;
            paths = context.paths;
        }

        juce::Image image;
        std::vector<RecordingContext::DrawnImage> images;
        std::vector<RecordingContext::FilledPath> paths;
    };

    // Walks the size of the first image, so both must have the same size for the answer to mean
    // equality.
    bool imagesEqual (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }
}

//==============================================================================
TEST (LimiterLight, FlatLampRunsFromTheControlColourToTheLitColourInsideItsOutline)
{
    struct Case
    {
        const Palette::Scheme* scheme;
        bool faceplateLayout, showingSettings;
        float level;
        juce::uint32 centre;
    };

    // Halfway between the Light control colour and its lit colour, about 0xffdfab6f. Using JUCE's
    // own interpolation avoids a mismatch from rounding.
    const auto half = juce::Colour (0xffdedede).interpolatedWith (juce::Colour (0xffe07800), 0.5f).getARGB();

    const Case cases[] = {
        { &Palette::light, true, false, 1.0f, 0xffe07800 },
        { &Palette::light, true, false, 0.0f, 0xffdedede },
        { &Palette::light, true, false, 0.5f, half },
        { &Palette::light, true, false, 7.0f, 0xffe07800 },    // out of range: no brighter than full
        { &Palette::light, true, false, -1.0f, 0xffdedede },
        { &Palette::dark, true, false, 1.0f, 0xffffa530 },
        // The Hardware scheme is flat on the settings page and on a phone.
        { &Palette::hardware, true, true, 0.0f, 0xff2c263c },
        { &Palette::hardware, false, false, 1.0f, 0xffffa530 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scheme->name) + " level " + juce::String (c.level));
        // A new tree for each case, declared before the light so that the light is destroyed
        // first.
        Themed tree (*c.scheme, c.faceplateLayout, c.showingSettings);
        Editor::LimiterLight light;
        tree.root.addAndMakeVisible (light);
        light.setBounds (0, 0, 20, 20);
        light.level = c.level;

        const Painted painted (light, juce::Colours::black);

        EXPECT_EQ (painted.image.getPixelAt (10, 10).getARGB(), c.centre);
        EXPECT_TRUE (painted.images.empty());

        // The lamp, then its ring in the outline colour, on the same ellipse inside a 1 unit border.
        ASSERT_EQ (painted.paths.size(), 2u);
        EXPECT_EQ (painted.paths[0].fill.colour.getARGB(), c.centre);
        // A 20 unit light less 1 unit on each side leaves 18.
        EXPECT_EQ (painted.paths[0].path.getBounds(), juce::Rectangle<float> (1.0f, 1.0f, 18.0f, 18.0f));
        EXPECT_EQ (painted.paths[1].fill.colour, c.scheme->get (Palette::Role::controlOutline));
        // The ring is 1 unit thick and centred on the lamp's edge, so it reaches half a unit
        // further out: from 1 to 0.5, and from 18 to 19 across.
        EXPECT_EQ (painted.paths[1].path.getBounds(), juce::Rectangle<float> (0.5f, 0.5f, 19.0f, 19.0f));
    }

    // The loop compares the ring with whatever the scheme holds, so the Light outline is also
    // checked against a literal.
    Themed light (Palette::light);
    EXPECT_EQ (light.lookAndFeel.scheme->get (Palette::Role::controlOutline).getARGB(), 0xff999999u);
}

TEST (LimiterLight, OnTheFaceplateOnlyTheLitLampIsDrawnAsBrightAsTheLevel)
{
    // The default arguments, with the Hardware scheme, give the faceplate look that this test
    // depends on.
    Themed tree (Palette::hardware);
    ASSERT_TRUE (tree.lookAndFeel.isFaceplateLook());
    Editor::LimiterLight light;
    tree.root.addAndMakeVisible (light);
    // Width and height differ, so a picture fitted with its proportions kept would not match the
    // stretched area expected below.
    light.setBounds (0, 0, 31, 27);

    const auto background = juce::Colour (0xff405060);
    juce::Image untouched (juce::Image::ARGB, 31, 27, true);
    untouched.clear (untouched.getBounds(), background);

    // An unlit lamp must leave the background as it is; a negative level counts as unlit.
    for (const auto level : { 0.0f, -0.5f })
    {
        light.level = level;
        const Painted painted (light, background);
        EXPECT_TRUE (painted.images.empty());
        EXPECT_TRUE (painted.paths.empty());
        EXPECT_TRUE (imagesEqual (painted.image, untouched));
    }

    for (const auto level : { 0.5f, 1.0f })
    {
        light.level = level;
        const Painted painted (light, background);
        ASSERT_EQ (painted.images.size(), 1u);
        EXPECT_EQ (painted.images[0].width, 167);
        EXPECT_EQ (painted.images[0].height, 167);
        EXPECT_EQ (painted.images[0].area, light.getLocalBounds().toFloat());   // stretched over the light
        // Brightness comes from the opacity alone: level 0.5 draws the same picture at half
        // opacity.
        EXPECT_FLOAT_EQ (painted.images[0].opacity, level);
        EXPECT_TRUE (painted.paths.empty());
        EXPECT_FALSE (imagesEqual (painted.image, untouched));
    }
}

//==============================================================================
TEST (MorphSlider, AMoveRepaintsTheParentWhereTheLeverReaches)
{
    // The parent's cached image hears every area repainted in it.
    struct RepaintRecorder : public juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        // The -1 rectangle marks a repaint of the whole parent, so it can't be taken for a real
        // area. Returning true lets JUCE carry on with the repaint as usual.
        bool invalidateAll() override { areas.push_back ({ -1, -1, -1, -1 }); return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return true; }
        void releaseResources() override {}

        std::vector<juce::Rectangle<int>> areas;
    };

    juce::Component parent;
    parent.setBounds (0, 0, 400, 200);
    // JUCE ignores repaints of a component that isn't visible, so nothing would be recorded
    // without this.
    parent.setVisible (true);
    auto* recorder = new RepaintRecorder();
    // The parent now owns the recorder; the raw pointer is good only until the cached image is
    // replaced.
    parent.setCachedComponentImage (recorder);

    Editor::MorphSlider lever;
    lever.setRange (0.0, 1.0);
    parent.addAndMakeVisible (lever);
    lever.setBounds (50, 60, 120, 30);
    // Adding and placing the lever caused repaints of their own; only those of the move should
    // count.
    recorder->areas.clear();

    lever.setValue (0.75, juce::sendNotificationSync);
    // The lever's bounds grown by 10 on every side: 50, 60 becomes 40, 50, and 120 by 30 becomes
    // 140 by 50. The list is searched because the slider may ask for other repaints as well.
    const auto grown = std::find (recorder->areas.begin(), recorder->areas.end(), juce::Rectangle<int> (40, 50, 140, 50));
    EXPECT_NE (grown, recorder->areas.end());

    // Without a parent there is nothing to repaint, and no crash.
    parent.removeChildComponent (&lever);
    lever.setValue (0.25, juce::sendNotificationSync);
    // Deletes the recorder, so it must not be used after this.
    parent.setCachedComponentImage (nullptr);
}

//==============================================================================
namespace
{
    constexpr juce::uint32 overlayColour = 0xffff8c2a;   // the Hardware accent, which the editor gives the keyboard

    // A two-octave keyboard with the editor's key-down overlay (accent at alpha 0.7).
    struct KeyboardProbe : public ::testing::Test
    {
        KeyboardProbe()
        {
            keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, juce::Colour (overlayColour).withAlpha (0.7f));
            // A key under the mouse then gets no visible tint that could disturb the colours.
            keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, juce::Colours::transparentBlack);
            keyboard.setAvailableRange (48, 72);
            keyboard.setBounds (0, 0, 600, 80);
            // Notes 48 to 72 hold 15 white keys, two octaves of seven and the top C, so each is 40
            // wide and together they fill the 600.
            keyboard.setKeyWidth (600.0f / 15.0f);
            keyboard.setScrollButtonsVisible (false);
        }

        static void add (Editor::PlayKeyboard::NoteSet& set, int note)
        {
            // Each word holds 64 notes: note 70 is bit 6 of word 1. The one must be 64 bits wide,
            // because the shift goes up to 63. Notes must lie in 0 to 127.
            set[(size_t) (note / 64)] |= juce::uint64 (1) << (note % 64);
        }

        /** The colours filled over exactly a key's rectangle, in painting order. */
        std::vector<juce::Colour> fillsOver (int note)
        {
            juce::Image image (juce::Image::ARGB, keyboard.getWidth(), keyboard.getHeight(), true);
            RecordingContext context (image);
            {
                juce::Graphics g (context);
                keyboard.paintEntireComponent (g, false);
            }

            const auto key = keyboard.getRectangleForKey (note);
            std::vector<juce::Colour> colours;

            // Matches on exact bounds, which leaves out lines, shadows and other shapes that cover
            // only part of the key or more than it.
            for (const auto& p : context.paths)
                if (p.path.getBounds() == key)
                    colours.push_back (p.fill.colour);

            return colours;
        }

        static bool isFullOverlay (juce::Colour c) { return c == juce::Colour (overlayColour).withAlpha (0.7f); }

        static bool isMark (juce::Colour c)
        {
            // The mark is the overlay colour at 0.45 of its 0.7 alpha, which is 0.315. Alpha is
            // stored in 8 bits, so 80/255, about 0.3137, is what comes back; the tolerance allows
            // for that.
            return (c.getARGB() & 0xffffffu) == (overlayColour & 0xffffffu) && std::abs (c.getFloatAlpha() - 0.315f) < 0.003f;
        }

        static int count (const std::vector<juce::Colour>& colours, bool (*test) (juce::Colour))
        {
            return (int) std::count_if (colours.begin(), colours.end(), test);
        }

        // Declared before the keyboard, which refers to it, so that it is built first and
        // destroyed last.
        juce::MidiKeyboardState state;
        Editor::PlayKeyboard keyboard { state, juce::MidiKeyboardComponent::horizontalKeyboard };
    };
}

TEST_F (KeyboardProbe, AMarkedOnlyKeyCarriesTheFaintMark)
{
    for (const auto note : { 60, 61, 64 })   // white, black, white
    {
        SCOPED_TRACE (note);
        keyboard.markedNotes = {};
        add (keyboard.markedNotes, note);

        const auto fills = fillsOver (note);
        ASSERT_FALSE (fills.empty());
        // The mark has to be the last fill, on top of the key's own colour.
        EXPECT_TRUE (isMark (fills.back())) << fills.back().toDisplayString (true);
        EXPECT_EQ (count (fills, isMark), 1);
        EXPECT_EQ (count (fills, isFullOverlay), 0);

        // The neighbours are unmarked.
        EXPECT_EQ (count (fillsOver (note + 2), isMark), 0);
    }
}

TEST_F (KeyboardProbe, SoundingOrPressedKeysAreDrawnDownWithoutTheMark)
{
    // Sounding or pressed wins over marked, so the mark must be missing in every row, including
    // the two with marked set.
    struct Case
    {
        const char* what;
        bool sounding, marked, pressed;
    };

    const Case cases[] = {
        { "sounding and marked", true, true, false },
        { "sounding only", true, false, false },
        { "pressed, both sets empty", false, false, true },
        { "pressed and marked", false, true, true },
    };

    for (const auto note : { 62, 70 })   // a white key and a black key
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + ", note " + juce::String (note));
            keyboard.soundingNotes = {};
            keyboard.markedNotes = {};
            // Channel 0 means all channels, which releases the key pressed by an earlier case.
            state.allNotesOff (0);

            if (c.sounding) add (keyboard.soundingNotes, note);
            if (c.marked) add (keyboard.markedNotes, note);
            if (c.pressed) state.noteOn (1, note, 1.0f);

            const auto fills = fillsOver (note);
            EXPECT_EQ (count (fills, isMark), 0);

            // A white key takes the overlay itself; a black key its fill colour under the overlay.
            const auto black = note == 70;
            // The black key is filled once with the blended colour, so looking for the bare
            // overlay would find nothing.
            const auto downFill = black ? keyboard.findColour (juce::MidiKeyboardComponent::blackNoteColourId)
                                              .overlaidWith (juce::Colour (overlayColour).withAlpha (0.7f))
                                        : juce::Colour (overlayColour).withAlpha (0.7f);
            EXPECT_NE (std::find (fills.begin(), fills.end(), downFill), fills.end());
        }
    }

    // Unmarked and silent: up, no overlay.
    state.allNotesOff (0);
    keyboard.soundingNotes = {};
    keyboard.markedNotes = {};
    const auto fills = fillsOver (62);
    EXPECT_EQ (count (fills, isMark) + count (fills, isFullOverlay), 0);
}

TEST (PlayKeyboard, NoteSetsKeepLowAndHighNotesInTheirOwnWords)
{
    // Sets the lowest and highest bit of both words, which are notes 0, 63, 64 and 127.
    Editor::PlayKeyboard::NoteSet set { (juce::uint64 (1) << 63) | 1u, juce::uint64 (1) | (juce::uint64 (1) << 63) };

    for (const auto note : { 0, 63, 64, 127 })
        EXPECT_TRUE (Editor::PlayKeyboard::holdsNote (set, note)) << note;

    // Next to the set notes come their clear neighbours, then notes out of range. 191 would be bit
    // 63 of a third word, so it must be turned away before the set is indexed.
    for (const auto note : { 1, 62, 65, 126, -1, 128, 191 })
        EXPECT_FALSE (Editor::PlayKeyboard::holdsNote (set, note)) << note;
}

//==============================================================================
TEST (PanelComboBox, AReplacementOpensInsteadAndLeavesTheBoxClosed)
{
    Themed tree (Palette::dark);
    // Marks root as the place for menus, so a framework popup would show up as an extra child.
    tree.root.getProperties().set ("menuParent", true);
    PanelComboBox box;
    box.addItemList ({ "One", "Two", "Three" }, 1);
    tree.root.addAndMakeVisible (box);
    box.setBounds (10, 10, 120, 24);

    int opened = 0;
    box.showPopupReplacement = [&] { ++opened; };

    // Return opens the box as a click does: the box marks itself open, then shows its popup.
    for (int i = 1; i <= 2; ++i)
    {
        // The key press only posts the opening, so the replacement has not run until the messages
        // have.
        EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        runPendingMessages();
        EXPECT_EQ (opened, i);              // a box left open would ignore the second one
        EXPECT_FALSE (box.isPopupActive());
        EXPECT_EQ (tree.root.getNumChildComponents(), 1);   // no framework popup
    }

    // A direct call runs the replacement at once, with no messages in between.
    box.showPopup();
    EXPECT_EQ (opened, 3);
    EXPECT_FALSE (box.isPopupActive());
}

TEST (PanelComboBox, WithoutAReplacementTheFrameworkPopupOpens)
{
    Themed tree (Palette::dark);
    tree.root.getProperties().set ("menuParent", true);
    PanelComboBox box;
    box.addItemList ({ "One", "Two", "Three" }, 1);
    tree.root.addAndMakeVisible (box);
    box.setBounds (10, 10, 120, 24);
    EXPECT_TRUE (box.getName().isEmpty());

    EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    runPendingMessages();

    // The framework's menu opens inside the menu parent.
    EXPECT_TRUE (box.isPopupActive());
    // The box and the menu.
    EXPECT_EQ (tree.root.getNumChildComponents(), 2);

    box.hidePopup();
    // Lets the menu finish closing while the box and its tree still exist.
    runPendingMessages();
    EXPECT_FALSE (box.isPopupActive());
}
