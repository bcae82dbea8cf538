/*
 * Picks the kernel build to run: the widest the processor supports, unless an environment variable
 * names another it can run. atStartUp reads the variable, and choose weighs it against
 * widestSupported, using fromName to match the text to nameOf's spellings. A request that cannot
 * be met falls back to the widest build with a notice for stderr.
 */
#include "engine/dsp/InstructionSetChoice.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace InstructionSetChoice
{
    using PartialKernels::InstructionSet;

    const char* nameOf (InstructionSet set) noexcept
    {
        switch (set)
        {
            case InstructionSet::avx512: return "avx512";
            case InstructionSet::avx2: return "avx2";
            case InstructionSet::baseline: break;
        }
        return "baseline";
    }

    std::optional<InstructionSet> fromName (const std::string& name)
    {
        // The cast matters because std::isspace is undefined for negative char values.
        const auto isSpace = [] (char c) { return std::isspace ((unsigned char) c) != 0; };
        const auto first = std::find_if_not (name.begin(), name.end(), isSpace);
        // For an all-space name, first is end() and last is begin(); the std::max below then makes
        // the range empty instead of reversed.
        const auto last = std::find_if_not (name.rbegin(), name.rend(), isSpace).base();
        std::string word (first, std::max (first, last));
        std::transform (word.begin(), word.end(), word.begin(),
                        [] (char c) { return (char) std::tolower ((unsigned char) c); });

        for (const auto set : { InstructionSet::baseline, InstructionSet::avx2, InstructionSet::avx512 })
            if (word == nameOf (set))
                return set;
        return std::nullopt;
    }

    Choice choose (const char* value, InstructionSet widest)
    {
        // Unset or empty means no request, so no notice; a value of only spaces goes on and gets
        // one.
        if (value == nullptr || *value == '\0')
            return { widest, {} };

        const std::string prefix = "Tessavin: ";
        const auto named = fromName (value);
        if (! named.has_value())
            return { widest, prefix + variable + "=\"" + value + "\" names no build (baseline, avx2 or avx512); using "
                                 + nameOf (widest) };

        // The builds nest: a processor that runs one runs every narrower one.
        if (*named > widest)
            return { widest, prefix + "this processor cannot run the " + nameOf (*named) + " build that " + variable
                                 + " asks for; using " + nameOf (widest) };

        // A narrower request is honoured: avx2 where avx512 is the widest gives avx2.
        return { *named, {} };
    }

    InstructionSet widestSupported() noexcept
    {
        return PartialKernels::isSupported (InstructionSet::avx512)
                   ? InstructionSet::avx512
                   : (PartialKernels::isSupported (InstructionSet::avx2) ? InstructionSet::avx2 : InstructionSet::baseline);
    }

    InstructionSet atStartUp() noexcept
    {
        // Initialised on the first call only, so later changes to the variable have no effect and
        // a notice prints once.
        static const InstructionSet set = []
        {
            const auto choice = choose (std::getenv (variable), widestSupported());
            if (! choice.notice.empty())
                std::fprintf (stderr, "%s\n", choice.notice.c_str());
            return choice.set;
        }();
        return set;
    }
}
