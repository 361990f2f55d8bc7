#pragma once

#include <cstddef>
#include <string_view>

// The checks a state block's XML text must pass before JUCE's XML reader sees it.
//
// The reader trusts its input: it recurses once per nesting level, loops for ever on
// some malformed content, and reads past the end of a cut-off UTF-8 sequence. So the
// text is first held to the plain form that JUCE's writer produces, in which every
// piece of markup means the same to this check as to the reader. Anything outside
// that form is refused; the writer never produces it, so no saved state is lost.
namespace Mossglen::StateText
{
// Open elements at once; our own blocks use one.
inline constexpr int maximumNesting = 64;

// Our own blocks hold under 2 KB of text. The reader's cost grows faster than the
// text for some content (every new attribute name goes into JUCE's sorted string
// pool), so a bound on the size keeps every load to a moment.
inline constexpr size_t maximumBytes = 1 << 20;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isWellFormedUtf8 (std::string_view text) noexcept;

// True when the reader can take the text safely and soon. The reader stops at the
// first zero byte, and so does this check.
bool isSafeToParse (std::string_view text) noexcept;
} // namespace Mossglen::StateText
