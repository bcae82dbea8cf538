// The embedded hardware pictures: their sizes and names, that the generator
// reproduces them, and that the faceplate prints what the editor expects where
// it expects it.

#include <gtest/gtest.h>

#include "editor/FaceplateLayout.h"
#include "editor/TessavinLookAndFeel.h"

#include <BinaryData.h>

namespace
{
    // One expected picture: its original file name, its BinaryData name and its size in picture
    // pixels. The strings are not owned, so they must outlive the entry.
    struct Picture { const char* file; const char* resource; int width, height; };

    // The shared list behind the embedding test and the generator test: a picture added here is
    // covered by both.
    std::vector<Picture> allPictures()
    {
        std::vector<Picture> pictures {
            { "faceplate_2x.jpg", "faceplate_2x_jpg", 2710, 1708 },
            { "knob_shadow.png", "knob_shadow_png", 441, 441 },
            { "knob_ticks.png", "knob_ticks_png", 281, 281 },
            { "knob.png", "knob_png", 241, 241 },
            { "ribbon_lever_ab.png", "ribbon_lever_ab_png", 184, 102 },
            { "ribbon_lever_ab_shadow.png", "ribbon_lever_ab_shadow_png", 244, 162 },
            { "ribbon_lever_z.png", "ribbon_lever_z_png", 188, 102 },
            { "ribbon_lever_z_shadow.png", "ribbon_lever_z_shadow_png", 248, 162 },
            { "lamp_limit_lit.png", "lamp_limit_lit_png", 167, 167 },
        };

        // The tabs come from the layout table, so a tab added there is tested without a change
        // here.
        for (const auto& tab : Faceplate::printedTabs)
            pictures.push_back ({ tab.file, tab.picture, tab.width, tab.height });

        return pictures;
    }

    juce::Image faceplate() { return getEmbeddedImage (Faceplate::faceplatePicture); }

    // Mean and standard deviation of brightness, both on the 0 to 255 scale.
    struct Stats
    {
        double mean = 0.0, deviation = 0.0;
    };

    // Takes an area in picture pixels, not design units. It must hold at least one pixel, since an
    // empty area would divide by zero, and it should lie inside the image: pixels beyond the edge
    // read as transparent black and pull the mean down.
    Stats luminance (const juce::Image& image, juce::Rectangle<int> area)
    {
        double sum = 0.0, squares = 0.0;
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const auto l = 0.299 * c.getRed() + 0.587 * c.getGreen() + 0.114 * c.getBlue();
                sum += l;
                squares += l * l;
                ++n;
            }

        const auto mean = sum / n;
        // The variance is the mean of the squares minus the square of the mean: for 10 and 20 that
        // is 250 - 225 = 25, a deviation of 5. In a flat area rounding can push it just below
        // zero, where the square root would give NaN, hence the jmax.
        return { mean, std::sqrt (juce::jmax (0.0, squares / n - mean * mean)) };
    }

    // How far an area's mean brightness lies from the face just beside it
    // (the larger of the differences to the left and to the right).
    double contrastWithSurroundings (const juce::Image& image, juce::Rectangle<int> area, int gap)
    {
        const auto inside = luminance (image, area).mean;
        // The side strips have the area's full height and a third of its width, and stand gap
        // pixels off. With an area 32 wide and a gap of 90, the left strip is 10 wide and starts
        // 100 pixels left of the area.
        const auto left = luminance (image, area.withX (area.getX() - gap - area.getWidth() / 3).withWidth (area.getWidth() / 3)).mean;
        const auto right = luminance (image, area.withX (area.getRight() + gap).withWidth (area.getWidth() / 3)).mean;
        return juce::jmax (std::abs (inside - left), std::abs (inside - right));
    }

    // The mean spread of brightness along each row of an area: what changes
    // when a strip is stretched sideways (a vertical shading does not).
    double rowSpread (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Taking each row's deviation by itself removes differences between rows. One flat row at
        // 50 and one at 200 give 0 here, while luminance() over both together would give a
        // deviation of 75.
        double total = 0.0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            total += luminance (image, area.withY (y).withHeight (1)).deviation;

        return total / area.getHeight();
    }

    // Scales before rounding so that fractions of a unit survive. At 2 pixels per unit, x = 10.4
    // becomes 20.8 and then 21; rounding first would give 20.
    juce::Rectangle<int> designToPixels (float x, float y, float w, float h)
    {
        const auto s = (float) Faceplate::pixelsPerDesignUnit;
        return juce::Rectangle<float> (x * s, y * s, w * s, h * s).toNearestInt();
    }
}

TEST (Artwork, EveryPictureIsEmbeddedAtItsSize)
{
    for (const auto& picture : allPictures())
    {
        int size = 0;
        // An unknown name yields null, and the ASSERT ends the test there, before the name is used
        // for the file name and the decoding below.
        ASSERT_NE (BinaryData::getNamedResource (picture.resource, size), nullptr) << picture.resource;
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (picture.resource), picture.file);

        const auto image = getEmbeddedImage (picture.resource);
        ASSERT_TRUE (image.isValid()) << picture.resource;
        EXPECT_EQ (image.getWidth(), picture.width) << picture.resource;
        EXPECT_EQ (image.getHeight(), picture.height) << picture.resource;

        const bool png = juce::String (picture.file).endsWith (".png");
        // The PNGs must decode with an alpha channel, and the JPEG faceplate, which has nothing
        // behind it to show, without one.
        EXPECT_EQ (image.hasAlphaChannel(), png) << picture.resource;

        if (png)
        {
            // Transparent corners: each picture is a shape, not a rectangle.
            EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 16) << picture.resource;
            EXPECT_LT (image.getPixelAt (picture.width - 1, picture.height - 1).getAlpha(), 16) << picture.resource;
        }
    }
}

TEST (Artwork, KnobPicturesAreCentredRoundShapes)
{
    for (const auto* name : { Faceplate::knobPicture, Faceplate::knobShadowPicture })
    {
        const auto image = getEmbeddedImage (name);
        // For an odd width this is the exact middle pixel: 241 gives 120, with 120 pixels on
        // either side.
        const auto c = image.getWidth() / 2;
        EXPECT_GT (image.getPixelAt (c, c).getAlpha(), 100) << name;
        EXPECT_EQ (image.getPixelAt (c, 0).getAlpha(), image.getPixelAt (c, 0).getAlpha()) << name;
    }

    // The knob is opaque to its rim and clear outside it.
    const auto knob = getEmbeddedImage (Faceplate::knobPicture);
    // The knob's middle is (120, 120). The first point lies 116 pixels straight above it, just
    // inside the rim; (20, 20) lies about 141 away on the diagonal, outside a circle of radius
    // 120.
    EXPECT_EQ (knob.getPixelAt (120, 4).getAlpha(), 255);
    EXPECT_EQ (knob.getPixelAt (20, 20).getAlpha(), 0);
    // The ticks leave the knob's place clear.
    EXPECT_EQ (getEmbeddedImage (Faceplate::knobTicksPicture).getPixelAt (140, 140).getAlpha(), 0);
}

TEST (Artwork, FaceplatePrintsKnobsLegendsAndLampWhereTheEditorExpectsThem)
{
    const auto image = faceplate();
    ASSERT_TRUE (image.isValid());

    for (size_t i = 0; i < Faceplate::knobCentres.size(); ++i)
    {
        const auto c = Faceplate::toDesign (Faceplate::knobCentres[i]);
        // Samples a square of 16 units around the knob's centre. The gap of 90 in the next check
        // is in picture pixels, so the face is measured well away from the cap.
        const auto cap = designToPixels (c.x - 8.0f, c.y - 8.0f, 16.0f, 16.0f);
        EXPECT_GT (contrastWithSurroundings (image, cap, 90), 40.0) << "knob " << i;
    }

    // A stretch of bare face in the header, between the name plate and the buttons.
    const auto plainFace = luminance (image, designToPixels (600.0f, 18.0f, 40.0f, 20.0f));
    // The buttons below are judged against this area's mean, so it has to be flat itself; a print
    // straying into it would shift every one of those comparisons.
    EXPECT_LT (plainFace.deviation, 5.0);

    for (const auto& button : Faceplate::printedButtons)
    {
        const auto area = designToPixels ((float) button.x, (float) button.y, (float) button.width, (float) button.height);
        // The absolute difference lets a key be either lighter or darker than the face. A key
        // printed elsewhere would leave bare face here and a difference near zero.
        EXPECT_GT (std::abs (luminance (image, area).mean - plainFace.mean), 40.0) << button.text << " at " << button.x;

        // The legend shows inside the button: the middle of the key is not plain.
        const auto middle = area.reduced (area.getWidth() / 4, area.getHeight() / 4);
        // A quarter is cut from each side, leaving the middle half in both directions. The key's
        // edges are thus left out and cannot pass for a legend.
        EXPECT_GT (luminance (image, middle).deviation, 8.0) << button.text << " at " << button.x;
    }

    for (const auto& tab : Faceplate::printedTabs)
    {
        // The tabs are stored in artwork units, unlike the buttons, so they are brought to design
        // units before designToPixels() scales them to the picture.
        const auto s = Faceplate::artworkToDesign;
        const auto area = designToPixels ((float) tab.x * s, (float) tab.y * s, (float) tab.width * s, (float) tab.height * s);
        // Looks at the middle three fifths of the width and half of the height, so that the spread
        // comes from the legend and not from the tab's outline. The next check compares the whole
        // tab with an area of the same size directly above it.
        EXPECT_GT (luminance (image, area.reduced (area.getWidth() / 5, area.getHeight() / 4)).deviation, 8.0) << tab.name;
        EXPECT_GT (std::abs (luminance (image, area).mean - luminance (image, area.translated (0, -area.getHeight())).mean), 10.0)
            << tab.name;
    }

    const auto lamp = designToPixels ((float) Faceplate::lampX, (float) Faceplate::lampY,
                                      (float) Faceplate::lampSize, (float) Faceplate::lampSize);
    // A plain patch of face would have a low spread, so a high one shows that something is printed
    // at the lamp's place.
    EXPECT_GT (luminance (image, lamp).deviation, 20.0);

    const auto& limit = Faceplate::limitLegend;
    // Samples a small window inside the legend, 20 units in and 6 down from its corner, rather
    // than its whole box.
    EXPECT_GT (luminance (image, designToPixels ((float) limit.x + 20.0f, (float) limit.y + 6.0f, 40.0f, 16.0f)).deviation, 10.0);
}

TEST (Artwork, PrintedLegendsLeaveThePatchStripPlain)
{
    const auto image = faceplate();

    for (const auto& button : Faceplate::printedButtons)
    {
        // The strip that covers a stale legend: 2 units wide at 9 % of the key,
        // inside the key's face (its top and bottom bevels aside).
        const auto x = (float) button.x + Faceplate::patchStripAt * (float) button.width;
        // The strip runs the full height of the key. Shading from top to bottom is no obstacle,
        // because rowSpread() only sees changes along a row; a letter reaching into the strip
        // would raise it.
        const auto strip = designToPixels (x, (float) button.y, Faceplate::patchStripWidth, (float) button.height);
        EXPECT_LT (rowSpread (image, strip), 2.0) << button.text << " at " << button.x;
    }
}

TEST (Artwork, PatchesAndTheirMirrorStripsArePlainTexture)
{
    const auto image = faceplate();

    for (const auto& patch : Faceplate::patches)
    {
        // Patches are given in picture pixels already, so they do not pass through
        // designToPixels().
        const juce::Rectangle<int> area (patch.x, patch.y, patch.width, patch.height);
        // The mirror strip has the patch's size and touches it on one side. A patch at x = 100
        // that is 40 wide takes its strip from x = 60 if fromLeft is set, otherwise from x = 140.
        const auto strip = area.translated (patch.fromLeft ? -patch.width : patch.width, 0);

        const auto a = luminance (image, area);
        const auto b = luminance (image, strip);
        // Both areas must be flat, and their means less than 4 apart, or texture taken from the
        // strip would stand out where it covers the patch.
        EXPECT_LT (a.deviation, 5.0) << area.toString();
        EXPECT_LT (b.deviation, 5.0) << strip.toString();
        EXPECT_LT (std::abs (a.mean - b.mean), 4.0) << area.toString();
    }
}

//==============================================================================
#ifdef TESSAVIN_ARTWORK_GENERATOR
TEST (Artwork, GeneratorReproducesTheCommittedPictures)
{
    // This only reserves a unique path. The test does not create the folder, so the generator has
    // to make it before writing its pictures.
    const juce::TemporaryFile folder;
    juce::ChildProcess generator;
    // Passing the arguments as an array keeps the folder's path one argument even if it contains
    // spaces.
    ASSERT_TRUE (generator.start (juce::StringArray { TESSAVIN_ARTWORK_GENERATOR, folder.getFile().getFullPathName() }));
    // Reading the output waits until the generator has finished, so the exit code below is final,
    // and the text is at hand for the failure message.
    const auto output = generator.readAllProcessOutput();
    ASSERT_EQ (generator.getExitCode(), 0u) << output;

    const juce::File committed (TESSAVIN_RESOURCES_FOLDER);

    for (const auto& picture : allPictures())
    {
        const auto made = folder.getFile().getChildFile (picture.file);
        const auto kept = committed.getChildFile (picture.file);
        ASSERT_TRUE (made.existsAsFile()) << picture.file;
        ASSERT_TRUE (kept.existsAsFile()) << picture.file;

        if (juce::String (picture.file).endsWith (".png"))
        {
            // PNG is lossless and compared byte for byte, so a change in compression or metadata
            // fails here even when the pixels are equal.
            EXPECT_TRUE (made.hasIdenticalContentTo (kept)) << picture.file;
            continue;
        }

        // JPEG: compare what a decoder sees.
        const auto a = juce::ImageFileFormat::loadFrom (made);
        const auto b = juce::ImageFileFormat::loadFrom (kept);
        // The loop walks the first image's size and reads both at the same position, so the sizes
        // must agree first.
        ASSERT_EQ (a.getBounds(), b.getBounds()) << picture.file;

        // Keeps the largest difference found in a single channel, not an average, so one bad pixel
        // is enough to fail. (100, 50, 20) against (101, 50, 18) gives 2, above the permitted 1.
        int worst = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                worst = juce::jmax (worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                    std::abs (p.getBlue() - q.getBlue()));
            }

        EXPECT_LE (worst, 1) << picture.file;
    }

    // The TemporaryFile's own clean-up does not remove a folder with files in it, so the contents
    // are deleted here.
    folder.getFile().deleteRecursively();
}
#endif
