/*
 * Builds, lays out and runs a modal card that covers its parent. Fields and buttons can be added
 * before or after the dialog has a parent; once it has one, fillParent sizes the dialog to it,
 * resized places the card and its controls, and applySchemeColours pushes the scheme's colours
 * into them. Clicks and keys end in onResult with a code. That callback may delete the dialog, so
 * calling it has to stay the last step that touches a member.
 */
#include "panels/InlineDialog.h"

#include "editor/EditorLayout.h"
#include "editor/Palette.h"

namespace
{
    constexpr int minimumCardWidth = 340;
    constexpr int margin = 16;               // inside the card, on every side
    constexpr int titleHeight = 30;
    constexpr int messageTop = 46;
    constexpr int messageHeight = 18;
    // The message ends at 46 + 18 = 64, and 6 px of space follow it.
    constexpr int fieldsTopWithMessage = 70;
    constexpr int fieldsTopWithoutMessage = 46;
    constexpr int fieldPitch = 52;           // label 18 + editor 28 + 6 between fields
    constexpr int fieldLabelHeight = 18;
    constexpr int fieldEditorHeight = 28;
    constexpr int buttonWidth = 80;
    constexpr int buttonHeight = 28;
    constexpr int buttonPitch = 90;          // 10 px between buttons
    // The 28 px button plus the 16 px margin below it.
    constexpr int buttonRowFromBottom = 44;
    constexpr int phoneCardTopLimit = 54;    // keeps the card above a phone's on-screen keyboard
    constexpr float cornerRadius = 8.0f;
    constexpr float outlineThickness = 1.5f;
    constexpr float textAlpha = 0.85f;
}

InlineDialog::InlineDialog (const juce::String& titleText, const juce::String& messageText)
    : title (titleText), message (messageText)
{
    setWantsKeyboardFocus (true);
    // Keeps the card in front of siblings that are added to the parent later.
    setAlwaysOnTop (true);
    // The dialog takes clicks over its whole area, not just on the card, so the controls it covers
    // get none while it is up.
    setInterceptsMouseClicks (true, true);
}

InlineDialog::~InlineDialog() = default;

//==============================================================================
void InlineDialog::addTextField (const juce::String& key, const juce::String& text, const juce::String& labelText)
{
    // Each field lives on the heap because its callbacks and the pointers from getEditor need a
    // fixed address; when the vector grows, only the unique_ptrs move.
    auto field = std::make_unique<Field>();
    field->key = key;

    field->label.setText (labelText, juce::dontSendNotification);
    field->label.setFont (juce::Font (14.0f));
    // A click on a label falls through to the dialog, where mouseDown ignores it because it lies
    // on the card.
    field->label.setInterceptsMouseClicks (false, false);

    field->editor.setFont (juce::Font (14.0f));
    field->editor.setText (text, false);
    field->editor.onReturnKey = [this] { finishWithFirstButton(); };
    // The field usually has the focus, and the editor swallows Escape: without
    // this, Escape would do nothing while the user is typing.
    field->editor.onEscapeKey = [this] { report (0); };

    addAndMakeVisible (field->label);
    addAndMakeVisible (field->editor);
    fields.push_back (std::move (field));

    // Without a parent there is no size to lay out in yet; fillParent does both steps later. With
    // one, the dialog's size stays the same, so no resize would place the new field by itself.
    if (getParentComponent() != nullptr)
    {
        resized();
        applySchemeColours();
    }
}

juce::String InlineDialog::getText (const juce::String& key) const
{
    for (const auto& field : fields)
        if (field->key == key)
            return field->editor.getText();

    return {};
}

void InlineDialog::addButton (const juce::String& text, int code)
{
    auto entry = std::make_unique<Button>();
    entry->code = code;
    entry->button.setButtonText (text);
    // A focused TextButton would click itself on Return. Refusing the focus keeps Return bound to
    // the first button.
    entry->button.setWantsKeyboardFocus (false);
    entry->button.onClick = [this, code] { report (code); };

    addAndMakeVisible (entry->button);
    buttons.push_back (std::move (entry));

    if (getParentComponent() != nullptr)
    {
        resized();
        applySchemeColours();
    }
}

void InlineDialog::setDangerButton (int code)
{
    // Marks buttons that exist already, so it has to be called after addButton. Nothing clears the
    // mark again.
    for (auto& entry : buttons)
        if (entry->code == code)
            entry->flagged = true;

    applySchemeColours();
}

void InlineDialog::setDanger (bool shouldWarn)
{
    // The message is painted text and not a child component, so a repaint is enough to change its
    // weight.
    danger = shouldWarn;
    repaint();
}

void InlineDialog::finishWithFirstButton()
{
    if (! buttons.empty() && onResult)
        onResult (buttons.front()->code, this);
}

// May end the dialog's life, so callers must not use a member after it returns.
void InlineDialog::report (int code)
{
    if (onResult)
        onResult (code, this);
}

//==============================================================================
juce::TextButton* InlineDialog::getButton (int index) const noexcept
{
    // The index follows the order of the addButton calls; a negative or too large one gives
    // nullptr.
    return juce::isPositiveAndBelow (index, (int) buttons.size()) ? &buttons[(size_t) index]->button : nullptr;
}

juce::TextEditor* InlineDialog::getEditor (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) fields.size()) ? &fields[(size_t) index]->editor : nullptr;
}

bool InlineDialog::isDangerButton (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) buttons.size()) && buttons[(size_t) index]->flagged;
}

int InlineDialog::getCardWidth (int numButtons) noexcept
{
    if (numButtons <= 0)
        return minimumCardWidth;

    // The 22 is the two margins less the gap the last button does not need: 32 - 10. Three buttons
    // need 292 and get the minimum of 340; four need 382.
    return juce::jmax (minimumCardWidth, buttonPitch * numButtons + 22);
}

int InlineDialog::getCardHeight (int numFields, bool hasMessage) noexcept
{
    // The head is the space above the fields, or above the button row when there are none. Its 46
    // and 70 must match the fieldsTop constants that resized uses. Two fields with a message give
    // 104 + 44 + 70 = 218, so the button row starts at 174, just where the fields' last pitch
    // ends.
    const auto head = ! hasMessage ? 46 : (numFields == 0 ? 80 : 70);
    return fieldPitch * numFields + buttonRowFromBottom + head;
}

//==============================================================================
void InlineDialog::resized()
{
    const auto numButtons = (int) buttons.size();
    const auto width = getCardWidth (numButtons);
    const auto height = getCardHeight ((int) fields.size(), message.isNotEmpty());

    auto y = (getHeight() - height) / 2;

    // The limit can only move the card up: a card that already starts above 54 px stays centred.
    if (getLayoutKind() == 2)
        y = juce::jmin (y, phoneCardTopLimit);

    // paint and mouseDown rely on this rectangle too, so it has to be set before either can match
    // the controls' places.
    cardBounds = { getWidth() / 2 - width / 2, y, width, height };

    const auto x = cardBounds.getX() + margin;
    const auto innerWidth = cardBounds.getWidth() - 2 * margin;
    const auto fieldsTop = cardBounds.getY() + (message.isEmpty() ? fieldsTopWithoutMessage : fieldsTopWithMessage);

    for (size_t k = 0; k < fields.size(); ++k)
    {
        const auto top = fieldsTop + fieldPitch * (int) k;
        fields[k]->label.setBounds (x, top, innerWidth, fieldLabelHeight);
        fields[k]->editor.setBounds (x, top + fieldLabelHeight, innerWidth, fieldEditorHeight);
    }

    // Aligns the row with the right margin; its width leaves out the gap after the last button. On
    // a 340 px card at x = 0, two buttons take 170 px, start at 154 and 244, and end at 324.
    const auto rowLeft = cardBounds.getRight() - margin - (buttonPitch * numButtons - (buttonPitch - buttonWidth));
    const auto rowTop = cardBounds.getBottom() - buttonRowFromBottom;

    for (int j = 0; j < numButtons; ++j)
        buttons[(size_t) j]->button.setBounds (rowLeft + buttonPitch * j, rowTop, buttonWidth, buttonHeight);
}

void InlineDialog::paint (juce::Graphics& g)
{
    const auto& scheme = Palette::getActiveScheme (*this);
    const auto card = cardBounds.toFloat();

    g.setColour (scheme.get (Palette::Role::panel));
    g.fillRoundedRectangle (card, cornerRadius);
    g.setColour (scheme.get (Palette::Role::panelOutline));
    g.drawRoundedRectangle (card, cornerRadius, outlineThickness);

    const auto textWidth = cardBounds.getWidth() - 2 * margin;
    const auto x = cardBounds.getX() + margin;

    g.setColour (scheme.get (Palette::Role::text));
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    // The title's 30 px box starts at the margin and ends at 46, where the message begins. Text
    // that is too long for either line gets an ellipsis.
    g.drawText (title, x, cardBounds.getY() + margin, textWidth, titleHeight, juce::Justification::centredLeft, true);

    if (message.isNotEmpty())
    {
        g.setColour (scheme.get (Palette::Role::text).withAlpha (textAlpha));
        g.setFont (juce::Font (14.0f, danger ? juce::Font::bold : juce::Font::plain));
        g.drawText (message, x, cardBounds.getY() + messageTop, textWidth, messageHeight,
                    juce::Justification::centredLeft, true);
    }
}

void InlineDialog::applySchemeColours()
{
    // The child controls store their colours, so they have to be set again after each scheme
    // change; paint reads the scheme for itself, which is why a repaint follows.
    const auto& scheme = Palette::getActiveScheme (*this);
    const auto text = scheme.get (Palette::Role::text);

    for (auto& field : fields)
    {
        field->label.setColour (juce::Label::textColourId, text.withAlpha (textAlpha));

        auto& editor = field->editor;
        editor.setColour (juce::TextEditor::backgroundColourId, scheme.get (Palette::Role::control));
        editor.setColour (juce::TextEditor::textColourId, text);
        editor.setColour (juce::TextEditor::outlineColourId, scheme.get (Palette::Role::controlOutline));
        // The same colour as the normal outline, so the focus shows in the caret and not in the
        // frame.
        editor.setColour (juce::TextEditor::focusedOutlineColourId, scheme.get (Palette::Role::controlOutline));
        editor.setColour (juce::CaretComponent::caretColourId, text);
        editor.applyColourToAllText (text);   // text set before the colours keeps its old colour otherwise
    }

    for (auto& entry : buttons)
    {
        const auto colour = scheme.get (entry->flagged ? Palette::Role::danger : Palette::Role::buttonText);
        entry->button.setColour (juce::TextButton::buttonColourId, scheme.get (Palette::Role::control));
        entry->button.setColour (juce::TextButton::textColourOffId, colour);
        entry->button.setColour (juce::TextButton::textColourOnId, colour);
    }

    repaint();
}

//==============================================================================
void InlineDialog::mouseDown (const juce::MouseEvent& e)
{
    // Only clicks on the dialog itself arrive here: the card's own controls
    // take theirs. Beside the card means "never mind".
    if (! cardBounds.contains (e.getPosition()))
        report (0);
}

bool InlineDialog::keyPressed (const juce::KeyPress& key)
{
    // Escape counts as handled even without a callback, so it goes no further than the dialog.
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        report (0);
        return true;
    }

    // When nothing can be reported, Return is left unhandled and passes on to the parent.
    if (key.isKeyCode (juce::KeyPress::returnKey) && ! buttons.empty() && onResult)
    {
        finishWithFirstButton();
        return true;
    }

    return false;
}

void InlineDialog::visibilityChanged()
{
    // Covers a dialog that was added to its parent first and made visible afterwards.
    takeFocusIfShowing();
}

void InlineDialog::parentHierarchyChanged()
{
    fillParent();

    // Added with addAndMakeVisible, the dialog became visible before it had a
    // parent, so visibilityChanged could not give the field the focus then.
    takeFocusIfShowing();
}

void InlineDialog::parentSizeChanged()
{
    fillParent();
}

void InlineDialog::lookAndFeelChanged()
{
    // The editor announces a theme change this way.
    applySchemeColours();
}

void InlineDialog::fillParent()
{
    if (auto* parent = getParentComponent())
    {
        // A change of size runs resized, which centres the card again.
        setBounds (parent->getLocalBounds());
        applySchemeColours();
    }
}

void InlineDialog::takeFocusIfShowing()
{
    // JUCE expects a component to be on screen when it grabs the focus, so this waits until the
    // whole chain of parents is showing.
    if (! isShowing())
        return;

    // The first field takes the focus so that typing works at once. Without fields the dialog
    // takes it itself, or keyPressed would not see Escape and Return.
    if (! fields.empty())
        fields.front()->editor.grabKeyboardFocus();
    else
        grabKeyboardFocus();
}
