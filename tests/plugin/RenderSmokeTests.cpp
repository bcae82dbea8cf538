/*
 * Renders one fixture twice: first without notes, expecting exact zeros before any tail can exist,
 * then with note 60, expecting finite samples.
 */
#include "tests/RenderFixture.h"

TEST (RenderSmoke, SilentWithoutNotesAndFiniteWithOne)
{
    RenderFixture fixture;
    const auto silent = fixture.render (4096);
    EXPECT_EQ (peak (silent, 0), 0.0f);
    EXPECT_EQ (peak (silent, 1), 0.0f);

    const auto played = fixture.render (4096, RenderFixture::noteOn (60));
    EXPECT_TRUE (allFinite (played));
}
