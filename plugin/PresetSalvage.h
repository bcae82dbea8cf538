#pragma once

#include <juce_core/juce_core.h>

/**
    What can still be told of the presets in a user preset file that cannot be
    read as a whole: a backup of a damaged file. The backups are rotated by it:
    one may go only when newer files hold every preset it holds.

    The preset array is walked element by element, each element's extent found
    by its brackets and quotes: what parses is read whole; a damaged or cut
    element gives its id when it starts with one, as every preset the library
    writes does; anything else that may be a preset (it has a "name") cannot be
    accounted for, and neither can a file whose preset array cannot be found.
*/
struct SalvagedPresets
{
    juce::StringArray whole;       ///< the elements read whole, in the library's own JSON layout
    juce::StringArray wholeIds;    ///< the ids of those that have one
    juce::StringArray partIds;     ///< the ids of elements read only in part
    bool unaccounted = false;      ///< something that may be a preset gave neither a whole element nor an id

    /** Adds what another file holds, for a check against several files at once. */
    void add (const SalvagedPresets& other);

    /** True when `newer` holds every preset this holds: each whole element as it is, each part by its id. */
    bool isHeldBy (const SalvagedPresets& newer) const;
};

/** Reads what it can of a preset document's preset array ("presets" of a root object, or a root array). */
SalvagedPresets salvagePresets (const juce::String& text, int maxNesting);
