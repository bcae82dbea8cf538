/*
 * Checks the size, layout, input and colours of an inline dialog by calling it directly. The
 * fixture owns a parent component and one dialog at a time: a test calls make(), adds fields and
 * buttons, calls show(), then reads bounds or sends keys and clicks. Reported codes go through
 * onResult into one shared vector, so their number and order are compared together. Button clicks
 * and keys typed in a field arrive through the message queue, so those tests run the pending
 * messages before they look at the vector.
 */
#include <gtest/gtest.h>

#include "editor/EditorLayout.h"
#include "editor/TessavinLookAndFeel.h"
#include "panels/InlineDialog.h"
#include "tests/editor/EditorTestFixture.h"

#include <vector>

namespace
{
    using R = juce::Rectangle<int>;

    /** A press of the main mouse button on a component at a point of it. */
    juce::MouseEvent pressOn (juce::Component& component, juce::Point<int> position)
    {
        // One time and one point serve for both the event and its press, so it reads as a fresh
        // click without a drag. Tests hand it straight to mouseDown(), so no hit test filters
        // points outside the card.
        const auto now = juce::Time::getCurrentTime();
        const auto p = position.toFloat();
        return { juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, now, p, now, 1, false };
    }

    /** A parent the size of the desktop canvas, with a dialog that records its results. */
    struct DialogInParent : public ::testing::Test
    {
        DialogInParent()
        {
            parent.setLookAndFeel (&lookAndFeel);
            parent.setBounds (0, 0, 1355, 854);
        }

        ~DialogInParent() override
        {
            // The dialog goes first, while the vector its callback writes to still exists; results
            // is declared after it and would otherwise be destroyed earlier. JUCE also expects no
            // component to refer to a look and feel that is being deleted.
            dialog.reset();
            parent.setLookAndFeel (nullptr);
        }

        // Replaces the previous dialog, so a reference from an earlier call dangles. The new one
        // has no parent until show().
        InlineDialog& make (const juce::String& title, const juce::String& message)
        {
            dialog = std::make_unique<InlineDialog> (title, message);
            dialog->onResult = [this] (int code, InlineDialog* source)
            {
                results.push_back (code);
                EXPECT_EQ (source, dialog.get());
            };
            return *dialog;
        }

        // No test sets the dialog's bounds: being added to the parent is what has to size it.
        void show() { parent.addAndMakeVisible (*dialog); }

        TessavinLookAndFeel lookAndFeel;
        juce::Component parent;
        std::unique_ptr<InlineDialog> dialog;
        std::vector<int> results;
    };
}

//==============================================================================
TEST (InlineDialogCard, WidthFollowsTheButtonsAndHeightTheFieldsAndMessage)
{
    // Buttons are 80 wide with gaps of 10 and margins of 16: four need 320 + 30 + 32 = 382. Three
    // need only 292, so the minimum of 340 applies.
    const std::pair<int, int> widths[] = { { 0, 340 }, { 1, 340 }, { 2, 340 }, { 3, 340 }, { 4, 382 }, { 5, 472 } };

    for (const auto& [numButtons, width] : widths)
        EXPECT_EQ (InlineDialog::getCardWidth (numButtons), width) << numButtons;

    struct Case { int fields; bool message; int height; };
    // A field takes 52, the button row 44, and the part above them 70 with a message or 46
    // without: 70 + 52 + 44 = 166. A message without fields is the exception, with 124 instead of
    // 114.
    const Case heights[] = {
        { 0, true, 124 }, { 1, true, 166 }, { 1, false, 142 }, { 0, false, 90 }, { 2, true, 218 },
    };

    for (const auto& c : heights)
        EXPECT_EQ (InlineDialog::getCardHeight (c.fields, c.message), c.height) << c.fields << " " << c.message;
}

TEST_F (DialogInParent, CoversItsParentAndPlacesTheCardAndItsControls)
{
    auto& d = make ("Save Preset", "Name for the preset:");
    d.addTextField ("name", "Pad", "Preset name:");
    for (int code : { 1, 2, 3, 0 })
        d.addButton ("B" + juce::String (code), code);

    show();

    EXPECT_EQ (d.getBounds(), parent.getLocalBounds());
    EXPECT_TRUE (d.isAlwaysOnTop());

    // 382 x 166, centred with truncating division.
    const R card (677 - 191, (854 - 166) / 2, 382, 166);
    // 1355 / 2 is 677 in integers, so the card spans x 486 to 868 and y 344 to 510.
    EXPECT_EQ (d.getCardBounds(), card);

    ASSERT_EQ (d.getNumFields(), 1);
    EXPECT_EQ (d.getEditor (0)->getBounds(), R (card.getX() + 16, card.getY() + 70 + 18, 350, 28));

    // Buttons 80 x 28, 90 apart, the last one 16 in from the card's right edge.
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (d.getButton (j)->getBounds(), R (card.getRight() - 16 - 350 + 90 * j, card.getBottom() - 44, 80, 28)) << j;

    EXPECT_EQ (d.getButton (3)->getRight(), card.getRight() - 16);
    EXPECT_FALSE (d.getButton (0)->getWantsKeyboardFocus());

    // The card follows its parent.
    parent.setSize (800, 600);
    EXPECT_EQ (d.getBounds(), R (0, 0, 800, 600));
    EXPECT_EQ (d.getCardBounds(), R (400 - 191, (600 - 166) / 2, 382, 166));
}

TEST_F (DialogInParent, FieldsAndButtonsAddedLaterAreLaidOutAtOnce)
{
    auto& d = make ("Title", {});
    show();

    // The dialog is already showing and its parent keeps its size, so the additions themselves
    // must cause the new layout.
    d.addTextField ("a", "one", "First");
    d.addTextField ("b", "two", "Second");
    d.addButton ("OK", 1);

    // Read after the last addition, because each field makes the card taller and so moves its
    // centred top edge.
    const auto card = d.getCardBounds();
    EXPECT_EQ (card.getHeight(), 2 * 52 + 44 + 46);
    EXPECT_EQ (d.getEditor (0)->getBounds(), R (card.getX() + 16, card.getY() + 46 + 18, 308, 28));
    EXPECT_EQ (d.getEditor (1)->getBounds(), R (card.getX() + 16, card.getY() + 46 + 52 + 18, 308, 28));
    EXPECT_EQ (d.getButton (0)->getBounds(), R (card.getRight() - 96, card.getBottom() - 44, 80, 28));

    EXPECT_EQ (d.getText ("a"), "one");
    EXPECT_EQ (d.getText ("b"), "two");
    EXPECT_EQ (d.getText ("c"), "");
}

TEST_F (DialogInParent, OnAPhoneTheCardStaysNearTheTop)
{
    struct RestoreMode
    {
        // The mode outlives the test, so the destructor puts it back however the test ends. The
        // object must exist before the first applyLayoutMode() call, since saved takes the mode of
        // that moment.
        ~RestoreMode() { getLayoutModeState() = saved; }
        LayoutModeState saved = getLayoutModeState();
    } restore;

    applyLayoutMode (3);
    auto& d = make ("Save Preset", "Name for the preset:");
    d.addTextField ("name", {}, "Preset name:");
    d.addButton ("Save As", 1);
    parent.setSize (477, 924);
    show();
    applyLayoutMode (0);

    // Centring would give y (924 - 166) / 2 = 379, so the limit of 54 wins. The mode is already
    // back at 0 here: the card keeps the place it got under mode 3.
    EXPECT_EQ (d.getCardBounds(), R (477 / 2 - 170, 54, 340, 166));

    // A short parent leaves the card centred above that limit.
    applyLayoutMode (2);
    parent.setSize (1154, 200);
    applyLayoutMode (0);
    EXPECT_EQ (d.getCardBounds().getY(), (200 - 166) / 2);
}

TEST_F (DialogInParent, ButtonsReturnAndEscapeGiveTheirCodes)
{
    auto& d = make ("Are you sure?", "\"X\" will be permanently deleted.");
    d.addButton ("Delete", 5);
    d.addButton ("Keep", 7);
    // The flag goes by code, not index. It marks the second button, so Return giving 5 shows that
    // the flag plays no part.
    d.setDangerButton (7);
    show();

    // triggerClick() only posts the click; running the queue now puts 7 ahead of the codes from
    // the keys.
    d.getButton (1)->triggerClick();
    runPendingMessages();

    // Return is the first button, whichever is flagged; Escape is 0 though no button has it.
    EXPECT_TRUE (d.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (d.keyPressed (juce::KeyPress ('a')));

    EXPECT_EQ (results, (std::vector<int> { 7, 5, 0 }));
}

TEST_F (DialogInParent, WithoutButtonsReturnIsPassedOnAndEscapeIsStillUsed)
{
    auto& d = make ("Title", "Message");
    show();

    EXPECT_FALSE (d.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (results, (std::vector<int> { 0 }));

    // Without a callback nothing is reported, and Escape is used all the same.
    d.onResult = nullptr;
    d.addButton ("OK", 1);
    // A button alone is not enough: without a callback Return is not used either.
    EXPECT_FALSE (d.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (results.size(), 1u);
}

TEST_F (DialogInParent, ReturnAndEscapeInAFieldActAsOnTheDialog)
{
    auto& d = make ("Save Preset", "Name for the preset:");
    d.addTextField ("name", "Pad", "Preset name:");
    d.addButton ("Save As", 1);
    d.addButton ("Cancel", 0);
    show();

    auto& editor = *d.getEditor (0);
    // The editor posts its Return and Escape notifications, so the dialog hears of them only once
    // the queue has run.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    runPendingMessages();
    EXPECT_EQ (results, (std::vector<int> { 1 }));

    // Escape while typing must still cancel.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    runPendingMessages();
    EXPECT_EQ (results, (std::vector<int> { 1, 0 }));
}

TEST_F (DialogInParent, AClickBesideTheCardCancelsAndOneOnItDoesNothing)
{
    auto& d = make ("Save Preset", "Name for the preset:");
    d.addTextField ("name", {}, "Preset name:");
    d.addButton ("Save As", 1);
    show();

    const auto card = d.getCardBounds();

    // Rectangles are half open: the bottom right corner is already outside, and the card's last
    // pixel is that point less (1, 1). The fourth point is in the button row, left of the button.
    for (const auto p : { card.getPosition(), card.getCentre(), card.getBottomRight() - juce::Point<int> (1, 1),
                          juce::Point<int> (card.getX() + 5, card.getBottom() - 10) })
        d.mouseDown (pressOn (d, p));

    EXPECT_TRUE (results.empty());

    for (const auto p : { juce::Point<int> (0, 0), card.getPosition() - juce::Point<int> (1, 0),
                          card.getBottomRight(), juce::Point<int> (card.getCentreX(), card.getY() - 1) })
        d.mouseDown (pressOn (d, p));

    // Parentheses give four zeros, one per click outside; braces would give the two values 4 and
    // 0.
    EXPECT_EQ (results, (std::vector<int> (4, 0)));
}

TEST_F (DialogInParent, ColoursComeFromTheScheme)
{
    for (const auto* scheme : { &Palette::light, &Palette::dark, &Palette::cobalt, &Palette::hardware })
    {
        lookAndFeel.scheme = scheme;
        auto& d = make ("Are you sure?", "Message");
        d.addTextField ("name", "typed before the colours", "Label");
        d.addButton ("Delete", 1);
        d.addButton ("Cancel", 0);
        // Code 1 is Delete, at index 0. isDangerButton() is asked by index, hence true for 0 and
        // false for 1.
        d.setDangerButton (1);
        show();

        const auto role = [scheme] (Palette::Role r) { return scheme->get (r); };
        auto& editor = *d.getEditor (0);
        EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), role (Palette::Role::control));
        EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), role (Palette::Role::text));
        EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), role (Palette::Role::controlOutline));
        EXPECT_EQ (editor.findColour (juce::TextEditor::focusedOutlineColourId), role (Palette::Role::controlOutline));

        EXPECT_TRUE (d.isDangerButton (0));
        EXPECT_FALSE (d.isDangerButton (1));
        EXPECT_EQ (d.getButton (0)->findColour (juce::TextButton::textColourOffId), role (Palette::Role::danger));
        EXPECT_EQ (d.getButton (0)->findColour (juce::TextButton::textColourOnId), role (Palette::Role::danger));
        EXPECT_EQ (d.getButton (1)->findColour (juce::TextButton::textColourOffId), role (Palette::Role::buttonText));
        EXPECT_EQ (d.getButton (1)->findColour (juce::TextButton::buttonColourId), role (Palette::Role::control));

        // The card itself: panel fill inside, the parent left alone outside.
        juce::Image image (juce::Image::ARGB, 1355, 854, true);
        {
            juce::Graphics g (image);
            d.paint (g);
        }
        const auto card = d.getCardBounds();
        // This point is clear of the field and of the buttons, which start 154 px in. The image
        // began transparent, so alpha 0 beside the card means nothing was drawn there.
        EXPECT_EQ (image.getPixelAt (card.getX() + 10, card.getBottom() - 10), role (Palette::Role::panel)) << scheme->name;
        EXPECT_EQ (image.getPixelAt (card.getX() - 5, card.getY() + 20).getAlpha(), 0) << scheme->name;
    }
}
