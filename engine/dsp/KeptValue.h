#pragma once

#include <cstring>

/**
    The result of a costly pure function of one input (a coefficient worked
    out from a control), kept while the input stays the same, bit for bit: a
    stage that needs it in every render call pays for it only when its control
    moves, and gets the same result as working it out each time. The input is
    a plain value without padding (a number, or an array of them).
*/
template <typename Input, typename Output>
class KeptValue
{
public:
    template <typename Function>
    Output get (const Input& input, Function&& function) noexcept
    {
        if (! held || std::memcmp (&input, &heldInput, sizeof (Input)) != 0)
        {
            heldInput = input;
            heldOutput = function (input);
            held = true;
        }
        return heldOutput;
    }

    /** Works the result out afresh on the next get (for when the function itself changed). */
    void forget() noexcept { held = false; }

private:
    Input heldInput {};
    Output heldOutput {};
    bool held = false;
};
