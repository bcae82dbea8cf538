/*
 * Paints a tab in one of two ways: through the look-and-feel when its legend is printed on the
 * faceplate or no longer matches the print, otherwise as a flat rounded shape with one line of
 * text.
 */
#include "editor/TabButton.h"

#include "editor/TessavinLookAndFeel.h"

void TabButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& lf = getLookAndFeel();
    auto fill = findColour (getToggleState() ? buttonOnColourId : buttonColourId);

    if (auto* laf = dynamic_cast<TessavinLookAndFeel*> (&lf);
        laf != nullptr && (laf->isLegendPrinted (*this) || laf->isPrintedLegendStale (*this)))
    {
        // The look-and-feel gets the plain fill; the dimming and shading below belong to the other
        // path only.
        lf.drawButtonBackground (g, *this, fill, highlighted, down);
        lf.drawButtonText (g, *this, highlighted, down);
        return;
    }

    // The framework's button shape and its hover and press shades, on the exact colour.
    if (! isEnabled())
        fill = fill.withMultipliedAlpha (0.5f);

    if (down || highlighted)
        fill = fill.contrasting (down ? 0.2f : 0.05f);

    // Half a unit of inset keeps the one-unit outline wholly inside the tab instead of clipping
    // its outer half.
    const auto bounds = getLocalBounds().toFloat().reduced (0.5f, 0.5f);
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (bounds, 6.0f, 1.0f);

    g.setFont (lf.getTextButtonFont (*this, getHeight()));
    g.setColour (findColour (getToggleState() ? textColourOnId : textColourOffId)
                     .withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText (getButtonText(), getLocalBounds().reduced (3, 0), juce::Justification::centred, 1, 0.6f);
}
