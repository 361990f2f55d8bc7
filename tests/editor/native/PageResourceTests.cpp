/*
 * Checks the lookup from a request path to the bytes and MIME type served for it. Served data is
 * compared with the source files on disk, read through the folder helpers and bytesOf, so the
 * tests need the source tree and the JUCE checkout at the paths compiled in as macros. Further
 * tests cover paths that must miss, the independence of returned copies, the font headers and the
 * copying done by makeResource.
 */
#include "PageResources.h"

#include <gtest/gtest.h>

namespace
{
juce::File pageFolder()
{
    return juce::File (MOSSGLEN_SOURCE_DIR).getChildFile ("Source/ui/public");
}

juce::File bridgeFolder()
{
    return juce::File (MOSSGLEN_JUCE_DIR).getChildFile ("modules/juce_gui_extra/native/javascript");
}

// A file that cannot be read is reported here and gives an empty vector, so the caller's
// comparison goes on. EXPECT is used because ASSERT needs a function returning void.
std::vector<std::byte> bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
    const auto* data = static_cast<const std::byte*> (block.getData());
    return { data, data + block.getSize() };
}

// Shifts the earlier bytes upwards as it reads: 77 4f 46 32 gives 0x774f4632. The caller must make
// sure that four bytes exist from offset on.
juce::uint32 bigEndian32 (const std::vector<std::byte>& bytes, size_t offset)
{
    juce::uint32 value = 0;

    for (size_t i = 0; i < 4; ++i)
        value = (value << 8) | (juce::uint32) bytes[offset + i];

    return value;
}
} // namespace

TEST (PageResources, ServesEveryPageFileWholeWithItsMimeType)
{
    const auto html = "text/html; charset=utf-8", css = "text/css; charset=utf-8";
    const auto javascript = "application/javascript; charset=utf-8", woff2 = "font/woff2";

    const struct
    {
        const char* path;
        juce::File file;
        const char* mimeType;
    } table[]{
        { "/", pageFolder().getChildFile ("index.html"), html },
        { "/index.html", pageFolder().getChildFile ("index.html"), html },
        { "/css/styles.css", pageFolder().getChildFile ("css/styles.css"), css },
        { "/js/app.js", pageFolder().getChildFile ("js/app.js"), javascript },
        { "/js/i18n.js", pageFolder().getChildFile ("js/i18n.js"), javascript },
        { "/js/juce/index.js", bridgeFolder().getChildFile ("index.js"), javascript },
        { "/js/juce/check_native_interop.js", bridgeFolder().getChildFile ("check_native_interop.js"), javascript },
        { "/css/eb-garamond.css", pageFolder().getChildFile ("css/eb-garamond.css"), css },
        { "/fonts/EBGaramond-Regular.woff2", pageFolder().getChildFile ("fonts/EBGaramond-Regular.woff2"), woff2 },
        { "/fonts/EBGaramond-Italic.woff2", pageFolder().getChildFile ("fonts/EBGaramond-Italic.woff2"), woff2 },
        { "/fonts/EBGaramond-Bold.woff2", pageFolder().getChildFile ("fonts/EBGaramond-Bold.woff2"), woff2 },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.path);
        const auto resource = PageResources::getResource (row.path);
        ASSERT_TRUE (resource.has_value());
        EXPECT_EQ (resource->mimeType, row.mimeType);
        // The file as the build compiled it in; rebuild after editing the page.
        const auto expected = bytesOf (row.file);
        // Comparing inside EXPECT_TRUE keeps a failure message down to the two sizes instead of a
        // dump of file contents.
        EXPECT_TRUE (resource->data == expected) << "served " << resource->data.size() << " bytes, the file has " << expected.size();
    }
}

TEST (PageResources, AnyOtherPathGetsNothing)
{
    // Matching is exact: nothing is normalised first. Letter case, a trailing slash, a missing or
    // doubled leading slash, a query, dot segments, surrounding spaces and percent-encoding (%69
    // is "i") each turn a known path into a miss.
    const char* const misses[]{ "/Index.html",
                                "/index.htm",
                                "/css/styles.css/",
                                "css/styles.css",
                                "",
                                "/favicon.ico",
                                "/index.html?v=1",
                                "/js/../index.html",
                                "//index.html",
                                "/%69ndex.html",
                                " /index.html",
                                "/index.html ",
                                "/fonts/EBGaramond-Regular.woff",
                                "/js/juce/",
                                "/js/juce" };

    for (const auto* path : misses)
        EXPECT_FALSE (PageResources::getResource (path).has_value()) << "'" << path << "'";
}

TEST (PageResources, EachRequestGetsItsOwnCopy)
{
    auto first = PageResources::getResource ("/js/app.js");
    const auto second = PageResources::getResource ("/js/app.js");
    ASSERT_TRUE (first && second);
    ASSERT_FALSE (first->data.empty());
    EXPECT_NE (first->data.data(), second->data.data());

    // Kept before the first copy is altered, so that the last request is compared with unaltered
    // bytes. A buffer shared between requests would show the 0xff there.
    const auto original = second->data;
    first->data[0] = std::byte{ 0xff };
    EXPECT_EQ (PageResources::getResource ("/js/app.js")->data, original);
}

TEST (PageResources, FontsAreWholeWoff2Files)
{
    for (const auto* path : { "/fonts/EBGaramond-Regular.woff2", "/fonts/EBGaramond-Italic.woff2", "/fonts/EBGaramond-Bold.woff2" })
    {
        SCOPED_TRACE (path);
        const auto resource = PageResources::getResource (path);
        ASSERT_TRUE (resource.has_value());
        // A WOFF2 header is 48 bytes long, so this also guards the two reads below. The field at
        // offset 8 holds the length of the whole file, which exposes a truncated font.
        ASSERT_GE (resource->data.size(), 48u);
        EXPECT_EQ (bigEndian32 (resource->data, 0), 0x774f4632u) << "signature wOF2";
        EXPECT_EQ (bigEndian32 (resource->data, 8), resource->data.size()) << "header length";
    }
}

TEST (PageResources, MakeResourceCopiesExactlyTheGivenBytes)
{
    // The zero byte in the middle shows that the length argument decides the size, not a string
    // terminator; the fourth byte must stay out. A negative length or a null pointer gives empty
    // data.
    const char stored[]{ 'a', '\0', 'b', 'c' };
    const auto resource = PageResources::makeResource (stored, 3, "text/plain");
    EXPECT_EQ (resource.data, (std::vector<std::byte>{ std::byte{ 'a' }, std::byte{ 0 }, std::byte{ 'b' } }));
    EXPECT_EQ (resource.mimeType, "text/plain");

    EXPECT_TRUE (PageResources::makeResource (stored, -1, "x").data.empty());
    EXPECT_TRUE (PageResources::makeResource (nullptr, 4, "x").data.empty());
}
