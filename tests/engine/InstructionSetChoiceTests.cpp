// TESSAVIN_INSTRUCTION_SET: what each value chooses on processors of each
// width, and what it says; and that a process starts on the build it names
// (run as a process of its own, see cmake/Tests.cmake).

#include "engine/dsp/InstructionSetChoice.h"
#include "tests/InstructionSets.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    using PartialKernels::InstructionSet;
}

TEST (InstructionSetChoice, EachValueChoosesABuildTheProcessorRuns)
{
    constexpr auto baseline = InstructionSet::baseline, avx2 = InstructionSet::avx2, avx512 = InstructionSet::avx512;
    const struct
    {
        const char* value;
        InstructionSet widest, chosen;
        const char* notice;   // a part of what it says; null: says nothing
    } cases[] = {
        { nullptr, avx512, avx512, nullptr },   // unset: the widest
        { nullptr, avx2, avx2, nullptr },
        { "", avx2, avx2, nullptr },
        { "baseline", avx512, baseline, nullptr },
        { "avx2", avx512, avx2, nullptr },
        { "avx512", avx512, avx512, nullptr },
        { " AVX2\n", avx512, avx2, nullptr },   // as a shell or a launcher may pass it
        { "Baseline", baseline, baseline, nullptr },
        // A build the processor lacks: the best it has.
        { "avx512", avx2, avx2, "this processor cannot run the avx512 build that TESSAVIN_INSTRUCTION_SET asks for; using avx2" },
        { "avx512", baseline, baseline, "cannot run the avx512 build" },
        { "avx2", baseline, baseline, "cannot run the avx2 build that TESSAVIN_INSTRUCTION_SET asks for; using baseline" },
        // No build at all: the best there is.
        { "sse4", avx512, avx512, "TESSAVIN_INSTRUCTION_SET=\"sse4\" names no build (baseline, avx2 or avx512); using avx512" },
        { "avx-512", avx2, avx2, "names no build (baseline, avx2 or avx512); using avx2" },
        { "   ", avx512, avx512, "names no build" },
    };

    for (const auto& c : cases)
    {
        const auto choice = InstructionSetChoice::choose (c.value, c.widest);
        const auto where = testing::Message() << "\"" << (c.value != nullptr ? c.value : "(unset)") << "\" on a processor up to "
                                              << InstructionSetChoice::nameOf (c.widest);
        EXPECT_EQ (choice.set, c.chosen) << where;
        if (c.notice == nullptr)
        {
            EXPECT_TRUE (choice.notice.empty()) << where << ": " << choice.notice;
        }
        else
        {
            EXPECT_NE (choice.notice.find (c.notice), std::string::npos) << where << ": " << choice.notice;
            EXPECT_EQ (choice.notice.rfind ("Tessavin: ", 0), 0u) << where << ": " << choice.notice;
            EXPECT_EQ (choice.notice.find ('\n'), std::string::npos) << where << ": one line";
        }
    }
}

TEST (InstructionSetChoice, NamesReadBackAsTheirBuilds)
{
    for (const auto set : { InstructionSet::baseline, InstructionSet::avx2, InstructionSet::avx512 })
        EXPECT_EQ (InstructionSetChoice::fromName (InstructionSetChoice::nameOf (set)), set);
    EXPECT_FALSE (InstructionSetChoice::fromName ("avx").has_value());
    EXPECT_FALSE (InstructionSetChoice::fromName ("avx2 avx512").has_value());
}

TEST (InstructionSetChoice, DISABLED_TheProcessStartsOnTheBuildTheVariableNames)
{
    // Run with TESSAVIN_INSTRUCTION_SET set for the whole process: the engine
    // chose before any test ran, and the tests' builds stop at that one.
    const char* value = std::getenv (InstructionSetChoice::variable);
    ASSERT_NE (value, nullptr) << "run as its own process with the variable set";
    const auto expected = InstructionSetChoice::choose (value, InstructionSetChoice::widestSupported()).set;

    EXPECT_EQ (PartialKernels::getInstructionSet(), expected);
    EXPECT_EQ (InstructionSetChoice::atStartUp(), expected);
    EXPECT_EQ (TestInstructionSets::supportedSets().back(), expected);
}
