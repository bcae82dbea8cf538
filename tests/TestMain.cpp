#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/plugin/UserFolderFixture.h"

#include <cstdlib>
#include <unistd.h>

namespace
{
    // Every test run gets a fresh, empty home folder, so nothing reads or
    // writes the real user's presets or settings. JUCE resolves the
    // application-data folder through HOME on Linux.
    juce::String makeTemporaryHome()
    {
        char pattern[] = "/tmp/tessavin-test-home-XXXXXX";
        const char* made = mkdtemp (pattern);
        if (made == nullptr)
        {
            std::perror ("mkdtemp");
            std::exit (2);
        }
        setenv ("HOME", made, 1);
        return made;
    }

    class JuceEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        void TearDown() override { initialiser.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    };
}

int main (int argc, char** argv)
{
    const auto home = makeTemporaryHome();
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    const int result = RUN_ALL_TESTS();
    removeUserPresetsLockFile();
    juce::File (home).deleteRecursively();
    return result;
}
