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
