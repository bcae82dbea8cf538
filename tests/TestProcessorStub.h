#pragma once

// A do-nothing processor that owns a parameter tree built from the real layout,
// so tests can inspect the parameters in host order without the synthesiser.

#include "plugin/ParameterLayout.h"

#include <ostream>

namespace juce
{
    /** Lets GoogleTest print item lists in failure messages. */
    inline void PrintTo (const StringArray& items, std::ostream* os)
    {
        *os << "{ \"" << items.joinIntoString ("\", \"") << "\" }";
    }
}

/** Minimal AudioProcessor whose `parameters` tree holds createParameterLayout(). */
class TestProcessorStub : public juce::AudioProcessor
{
public:
    TestProcessorStub() : parameters (*this, nullptr, "PARAMETERS", createParameterLayout()) {}

    const juce::String getName() const override { return "TestProcessorStub"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    /** The parameter at a 1-based host position. */
    juce::RangedAudioParameter* parameterAt (int position) const
    {
        return dynamic_cast<juce::RangedAudioParameter*> (getParameters()[position - 1]);
    }

    juce::AudioProcessorValueTreeState parameters;
};
