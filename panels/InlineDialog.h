#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/**
    The editor's own modal card: it covers its parent, draws a rounded card
    with a title, an optional message, labelled text fields and a row of
    buttons at the bottom right, and reports the user's choice as a result
    code through onResult. A plug-in editor must not open windows of its own,
    so the card lives inside the canvas and scales with it.

    The dialog never closes itself: whoever set onResult removes and deletes
    it. It reports 0 for Escape and for a click beside the card; every other
    code is the code of the button that was clicked (Return counts as the
    first button).
*/
class InlineDialog : public juce::Component
{
public:
    InlineDialog (const juce::String& title, const juce::String& message);
    ~InlineDialog() override;

    /** Adds a labelled text field; Return in it acts as the first button. */
    void addTextField (const juce::String& key, const juce::String& text, const juce::String& label);
    /** The text of the first field with this key; empty when there is none. */
    juce::String getText (const juce::String& key) const;

    /** Adds a button to the right-hand end of the row; clicking it reports its code. */
    void addButton (const juce::String& text, int code);
    /** Writes the text of every button with this code in the scheme's danger colour. */
    void setDangerButton (int code);
    /** The warning style: the message is drawn in bold. */
    void setDanger (bool shouldWarn);

    /** Reports the first button's code, as Return does; nothing without buttons or a callback. */
    void finishWithFirstButton();

    /** Colours the fields and buttons from the active scheme. */
    void applySchemeColours();

    /** The card's size for a number of buttons, and for fields with or without a message. */
    static int getCardWidth (int numButtons) noexcept;
    static int getCardHeight (int numFields, bool hasMessage) noexcept;

    juce::Rectangle<int> getCardBounds() const noexcept { return cardBounds; }
    juce::TextButton* getButton (int index) const noexcept;
    juce::TextEditor* getEditor (int index) const noexcept;
    int getNumButtons() const noexcept { return (int) buttons.size(); }
    int getNumFields() const noexcept { return (int) fields.size(); }
    const juce::String& getTitleText() const noexcept { return title; }
    const juce::String& getMessageText() const noexcept { return message; }
    bool isDanger() const noexcept { return danger; }
    bool isDangerButton (int index) const noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void parentSizeChanged() override;
    void lookAndFeelChanged() override;

    /** The user's choice: a button's code, or 0 for Escape and a click beside the card. */
    std::function<void (int code, InlineDialog* dialog)> onResult;

private:
    struct Field
    {
        juce::String key;
        juce::Label label;
        juce::TextEditor editor;
    };

    struct Button
    {
        int code = 0;
        bool flagged = false;
        juce::TextButton button;
    };

    void report (int code);
    void fillParent();
    void takeFocusIfShowing();

    juce::String title;
    juce::String message;
    bool danger = false;
    std::vector<std::unique_ptr<Field>> fields;
    std::vector<std::unique_ptr<Button>> buttons;
    juce::Rectangle<int> cardBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineDialog)
};
