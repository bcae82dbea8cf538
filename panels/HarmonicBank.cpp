#include "panels/HarmonicBank.h"

juce::String getBankViewName (int view)
{
    switch (view)
    {
        case 2:  return "Spectrum B";
        case 3:  return "LFO Amount";
        case 4:  return "LFO Phase";
        case 5:  return "LFO Rate";
        case 6:  return "Spectral Mix";
        default: return "Spectrum A";
    }
}

HarmonicBank::EdgeOverlay::EdgeOverlay()
{
    setInterceptsMouseClicks (false, false);
}

HarmonicBank::HarmonicBank (TessavinAudioProcessor& owner)
    : processor (owner)
{
    addAndMakeVisible (edgeOverlay);
}

HarmonicBank::~HarmonicBank() = default;

void HarmonicBank::setViewMode (int view)
{
    viewMode = view;
}

void HarmonicBank::setLayoutMode (int mode)
{
    layoutMode = mode;
}

void HarmonicBank::applyShape (int)
{
}

void HarmonicBank::randomize()
{
}

void HarmonicBank::refreshLiveValues()
{
}

juce::String HarmonicBank::getHoverText() const
{
    return {};
}
