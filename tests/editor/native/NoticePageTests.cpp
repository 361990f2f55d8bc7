/*
 * Checks the notice page in two ways: as rectangles computed by NoticePage::layoutFor, and as the
 * result in an editor, where the link component has to sit in the computed place and the painted
 * snapshot has to show text inside the computed boxes. The expected numbers are written out by
 * hand, so a change to the layout has to be repeated here.
 */
#include "EditorTestUtils.h"
#include "NoticePage.h"

using namespace EditorTestUtils;

namespace
{
const juce::Colour paper{ 0xfff5e6d3 };

// Brightness is the largest of red, green and blue, so the paper has 245/255 = 0.96 and a pixel
// counts as ink below about 0.66. Faint antialiased edges therefore do not count. The right and
// bottom edges are exclusive, and an empty area has no ink.
bool hasInk (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() < paper.getBrightness() - 0.3f)
                return true;

    return false;
}
} // namespace

TEST (NoticePage, LayoutAtTheWorkedSizes)
{
    using R = juce::Rectangle<int>;

    const struct
    {
        int width, height;
        R title, body, link;
    } sizes[]{
        { 1180, 1000, R (270, 350, 640, 40), R (270, 402, 640, 110), R (430, 524, 320, 32) },
        { 820, 560, R (90, 130, 640, 40), R (90, 182, 640, 110), R (250, 304, 320, 32) },
        { 1700, 1300, R (530, 500, 640, 40), R (530, 552, 640, 110), R (690, 674, 320, 32) },
    };

    ViewlessEditor fixture;
    auto& editor = *fixture.editor;

    for (const auto& s : sizes)
    {
        SCOPED_TRACE (testing::Message() << s.width << " x " << s.height);
        editor.setSize (s.width, s.height);

        const auto layout = NoticePage::layoutFor (s.width, s.height);
        EXPECT_EQ (layout.title, s.title);
        EXPECT_EQ (layout.body, s.body);
        EXPECT_EQ (layout.link, s.link);
        EXPECT_EQ (editor.getDownloadLink()->getBounds(), s.link);
        EXPECT_EQ (s.link.getY(), s.body.getBottom() + 12);
    }
}

// A host sizes and shows the editor as it opens it, at the size it kept from the last time or at
// the editor's own, and then leaves it alone: the link has its place, where a click lands on it,
// from the start.
TEST (NoticePage, TheLinkHasItsPlaceWithoutAResizeByTheHost)
{
    const juce::Point<int> openedAt[]{ { MossglenAudioProcessorEditor::defaultWidth, MossglenAudioProcessorEditor::defaultHeight },
                                       { 820, 560 } };

    for (const auto size : openedAt)
    {
        SCOPED_TRACE (testing::Message() << size.x << " x " << size.y);
        ViewlessEditor fixture (
            [&] (MossglenAudioProcessorEditor& editor)
            {
                editor.setSize (size.x, size.y);
                editor.setVisible (true);
            });
        const auto* link = fixture.editor->getDownloadLink();
        ASSERT_NE (link, nullptr);

        const auto place = NoticePage::layoutFor (size.x, size.y).link;
        EXPECT_EQ (link->getBounds(), place) << "the link is at " << link->getBounds().toString();
        // getComponentAt finds nothing in an invisible component, which is why the callback shows
        // the editor as well as sizing it.
        EXPECT_EQ (fixture.editor->getComponentAt (place.getCentre()), link) << "a click on the link misses it";
    }
}

TEST (NoticePage, NarrowWindowsKeepAMarginOnEachSide)
{
    // 600 is too narrow for the full 640, so the width becomes 600 - 2 * 24 = 552.
    const auto layout = NoticePage::layoutFor (600, 500);
    EXPECT_EQ (layout.title.getWidth(), 552);
    EXPECT_EQ (layout.title.getX(), 24);
    EXPECT_EQ (layout.body.getX(), 24);
}

TEST (NoticePage, PaintsTheNoticeOnThePaperColour)
{
    ViewlessEditor fixture;
    auto& editor = *fixture.editor;
    editor.setSize (820, 560);

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto layout = NoticePage::layoutFor (820, 560);

    EXPECT_EQ (image.getPixelAt (5, 5), paper);
    EXPECT_EQ (image.getPixelAt (410, 20), paper);
    EXPECT_TRUE (hasInk (image, layout.title)) << "title drawn";
    EXPECT_TRUE (hasInk (image, layout.body)) << "body drawn";
    EXPECT_TRUE (hasInk (image, layout.link)) << "link drawn";
    // The strip covers rows 0 to 129, since the title starts at 130 in this size.
    EXPECT_FALSE (hasInk (image, { 0, 0, 820, layout.title.getY() })) << "nothing above the title";
}

TEST (NoticePage, BodyIsTwoLinesNamingWhatToInstall)
{
    const juce::String body = NoticePage::texts().body;
    const auto lines = juce::StringArray::fromLines (body);
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].endsWith ("window."));
    EXPECT_EQ (lines[1], "The synth itself keeps working: it plays, and host automation still reaches every parameter.");

#if JUCE_LINUX
    EXPECT_TRUE (lines[0].contains ("libwebkit2gtk-4.1-dev"));
#endif

    // The body fits its box in at most five lines at the narrowest text width.
    juce::GlyphArrangement arrangement;
    arrangement.addFittedText (juce::FontOptions (17.0f), body, 0.0f, 0.0f, 640.0f, 110.0f, juce::Justification::centred, 5, 0.0f);
    // Centred text that is too tall spills out at both ends, so the top and the bottom are both
    // checked. The count of -1 takes in all glyphs.
    EXPECT_GE (arrangement.getBoundingBox (0, -1, true).getY(), 0.0f);
    EXPECT_LE (arrangement.getBoundingBox (0, -1, true).getBottom(), 110.0f);
}
