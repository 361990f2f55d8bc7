/*
 * Maps request paths to files embedded in the binary. The editor's resource provider calls
 * getResource, which searches a fixed table from the top and passes the matching row to
 * makeResource, which copies the bytes and attaches the MIME type.
 */
#include "PageResources.h"

#include <MossglenPageData.h>

namespace PageResources
{
namespace
{
constexpr auto html = "text/html; charset=utf-8";
constexpr auto css = "text/css; charset=utf-8";
constexpr auto javascript = "application/javascript; charset=utf-8";
constexpr auto woff2 = "font/woff2";

// The row only points at the embedded bytes and owns nothing. The size travels with the pointer
// because binary data such as a font may contain zero bytes.
struct StoredFile
{
    const char* path;
    const char* data;
    int size;
    const char* mimeType;
};
} // namespace

juce::WebBrowserComponent::Resource makeResource (const char* data, int size, const juce::String& mimeType)
{
    const auto* bytes = reinterpret_cast<const std::byte*> (data);
    // A null pointer or a negative size yields an empty resource: without the clamp, a size of -3
    // would turn into a huge unsigned count.
    const auto count = data != nullptr ? (size_t) juce::jmax (0, size) : 0;
    return { std::vector<std::byte> (bytes, bytes + count), mimeType };
}

std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path)
{
    using namespace MossglenPageData;

    // A new page file needs its own row here, since nothing is looked up by name at run time. The
    // root and /index.html share the same data.
    const StoredFile table[]{
        { "/", index_html, index_htmlSize, html },
        { "/index.html", index_html, index_htmlSize, html },
        { "/css/styles.css", styles_css, styles_cssSize, css },
        { "/js/app.js", app_js, app_jsSize, javascript },
        { "/js/i18n.js", i18n_js, i18n_jsSize, javascript },
        { "/js/juce/index.js", index_js, index_jsSize, javascript },
        { "/js/juce/check_native_interop.js", check_native_interop_js, check_native_interop_jsSize, javascript },
        { "/css/eb-garamond.css", ebgaramond_css, ebgaramond_cssSize, css },
        { "/fonts/EBGaramond-Regular.woff2", EBGaramondRegular_woff2, EBGaramondRegular_woff2Size, woff2 },
        { "/fonts/EBGaramond-Italic.woff2", EBGaramondItalic_woff2, EBGaramondItalic_woff2Size, woff2 },
        { "/fonts/EBGaramond-Bold.woff2", EBGaramondBold_woff2, EBGaramondBold_woff2Size, woff2 },
    };

    for (const auto& file : table)
        if (path == file.path)
            return makeResource (file.data, file.size, file.mimeType);

    return std::nullopt;
}
} // namespace PageResources
