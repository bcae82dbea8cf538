// The editor's small components.

#include "editor/TessavinAudioProcessorEditor.h"

void TessavinAudioProcessorEditor::Canvas::paint (juce::Graphics& g)
{
    if (drawingCallback)
        drawingCallback (g);
}

//==============================================================================
void TessavinAudioProcessorEditor::LimiterLight::paint (juce::Graphics& g)
{
    const auto& scheme = Palette::getActiveScheme (*this);
    const auto amount = juce::jlimit (0.0f, 1.0f, level);   // a level out of range lights no brighter than full

    if (auto* look = dynamic_cast<TessavinLookAndFeel*> (&getLookAndFeel());
        look != nullptr && look->isFaceplateLook())
    {
        // The unlit lamp is part of the faceplate picture.
        if (amount <= 0.0f)
            return;

        if (const auto lamp = getEmbeddedImage ("lamp_limit_lit_png"); lamp.isValid())
        {
            g.setOpacity (amount);
            g.drawImage (lamp, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        }

        return;
    }

    const auto lamp = juce::Rectangle<float> (1.0f, 1.0f, (float) juce::jmax (getWidth() - 2, 0),
                                              (float) juce::jmax (getHeight() - 2, 0));

    g.setColour (scheme.get (Palette::Role::control).interpolatedWith (scheme.get (Palette::Role::lampLit), amount));
    g.fillEllipse (lamp);
    g.setColour (scheme.get (Palette::Role::controlOutline));
    g.drawEllipse (lamp, 1.0f);
}

//==============================================================================
TessavinAudioProcessorEditor::MessageStrip::Fitted
TessavinAudioProcessorEditor::MessageStrip::fitText (const juce::String& text, const juce::Font& font, float width)
{
    // Glyph widths do not add up exactly to what is drawn: keep a hair of room.
    const auto room = juce::jmax (0.0f, width - 1.0f);
    const auto full = font.getStringWidthFloat (text);

    if (full <= room)
        return { text, font };

    if (const auto scale = room / full; scale >= minimumScale)
        return { text, font.withHeight (font.getHeight() * scale) };

    const auto small = font.withHeight (font.getHeight() * minimumScale);
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    juce::String lastFitting;

    // The longest run of whole words that fits with the ellipsis, without a
    // separator left dangling before it ("name -" or "Volume:").
    for (int end = text.indexOfChar (' '); end > 0; end = text.indexOfChar (end + 1, ' '))
    {
        const auto head = text.substring (0, end).trimEnd().trimCharactersAtEnd (" -:;,");

        if (head.isEmpty())
            continue;

        if (small.getStringWidthFloat (head + ellipsis) > room)
            break;

        lastFitting = head;
    }

    if (lastFitting.isNotEmpty())
        return { lastFitting + ellipsis, small };

    // Not even the first word fits at the smallest size: that word alone,
    // scaled down until it does.
    const auto firstWord = text.upToFirstOccurrenceOf (" ", false, false) + ellipsis;
    const auto wordWidth = juce::jmax (1.0f, small.getStringWidthFloat (firstWord));
    return { firstWord, small.withHeight (small.getHeight() * juce::jmin (1.0f, room / wordWidth)) };
}

void TessavinAudioProcessorEditor::MessageStrip::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    const auto area = getBorderSize().subtractedFrom (getLocalBounds());
    const auto fitted = fitText (getText(), getLookAndFeel().getLabelFont (*this), (float) area.getWidth());

    g.setColour (findColour (textColourId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.setFont (fitted.font);
    g.drawText (fitted.text, area, getJustificationType(), false);
}

//==============================================================================
TessavinAudioProcessorEditor::MorphSlider::MorphSlider()
{
    // The lever picture and its shadow reach beyond the slider's bounds.
    setPaintingIsUnclipped (true);
}

void TessavinAudioProcessorEditor::MorphSlider::valueChanged()
{
    // The slider's own repaint is clipped to its bounds in the parent, which
    // would leave the old lever's overhang and shadow on the screen.
    if (auto* parent = getParentComponent())
        parent->repaint (getBounds().expanded (10));
}

//==============================================================================
TessavinAudioProcessorEditor::PlayKeyboard::PlayKeyboard (juce::MidiKeyboardState& keyboardState, Orientation keyboardOrientation)
    : juce::MidiKeyboardComponent (keyboardState, keyboardOrientation)
{
}

bool TessavinAudioProcessorEditor::PlayKeyboard::holdsNote (const NoteSet& notes, int note) noexcept
{
    if (note < 0 || note > 127)
        return false;

    return ((notes[(size_t) (note / 64)] >> (note % 64)) & 1u) != 0;
}

void TessavinAudioProcessorEditor::PlayKeyboard::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area,
                                                                bool isDown, bool isOver,
                                                                juce::Colour lineColour, juce::Colour textColour)
{
    // A note the arpeggiator plays looks like a pressed key.
    juce::MidiKeyboardComponent::drawWhiteNote (note, g, area, isDown || holdsNote (soundingNotes, note),
                                                isOver, lineColour, textColour);
    drawMark (note, g, area, isDown);
}

void TessavinAudioProcessorEditor::PlayKeyboard::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area,
                                                                bool isDown, bool isOver, juce::Colour noteFillColour)
{
    juce::MidiKeyboardComponent::drawBlackNote (note, g, area, isDown || holdsNote (soundingNotes, note),
                                                isOver, noteFillColour);
    drawMark (note, g, area, isDown);
}

void TessavinAudioProcessorEditor::PlayKeyboard::drawMark (int note, juce::Graphics& g,
                                                           juce::Rectangle<float> area, bool isDown)
{
    // A key held or latched for the arpeggiator but silent between its steps
    // gets a fainter version of the pressed-key overlay.
    if (isDown || holdsNote (soundingNotes, note) || ! holdsNote (markedNotes, note))
        return;

    const auto overlay = findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId);
    g.setColour (overlay.withMultipliedAlpha (0.45f));
    g.fillRect (area);
}
