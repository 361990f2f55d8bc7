#include "StateTextCheck.h"

#include <cstdint>

namespace Mossglen::StateText
{
namespace
{
// The ASCII characters that the reader takes into a name. It also takes letters
// beyond ASCII; this check refuses those instead of guessing which ones.
bool isNameChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
}

bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isHexDigit (char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Walks the markup the way the reader does, but without recursion, and answers
// false at the first thing the reader would take differently or could not take.
class Scanner
{
public:
    // The reader takes the text up to its first zero byte.
    explicit Scanner (std::string_view t) noexcept : text (t.substr (0, t.find ('\0'))) {}

    bool documentIsSafe() noexcept
    {
        // Before the root the reader passes over white space, comments and processing
        // instructions, the XML declaration among them. A document type declaration
        // is refused: its entities are markup parsed out of sight of this check.
        for (;;)
        {
            skipSpace();

            if (startsWith ("<?"))
            {
                if (! skipPast (pos + 2, "?>"))
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast (pos + 4, "-->"))
                    return false;
            }
            else
            {
                break;
            }
        }

        bool opensElement = false;

        if (! readStartTag (opensElement))
            return false;

        if (! opensElement)
            return true;

        // From here to the root's end tag. The reader ignores what follows it.
        for (int depth = 1; pos < text.size();)
        {
            const auto c = text[pos];

            if (c == '&')
            {
                if (! readReference())
                    return false;
            }
            else if (c != '<')
            {
                ++pos;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast (pos + 4, "-->"))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (! skipPast (pos + 9, "]]>"))
                    return false;
            }
            else if (startsWith ("</"))
            {
                if (! skipPast (pos + 2, ">"))
                    return false;

                if (--depth == 0)
                    return true;
            }
            else
            {
                // A processing instruction inside the root lands here and is refused: the
                // reader skips it as white space, then rolls back to it when text follows,
                // and so never gets past it.
                if (! readStartTag (opensElement))
                    return false;

                if (opensElement && ++depth > maximumNesting)
                    return false;
            }
        }

        return false;
    }

private:
    bool startsWith (std::string_view s) const noexcept { return text.substr (pos, s.size()) == s; }

    bool skipPast (size_t searchFrom, std::string_view terminator) noexcept
    {
        const auto found = text.find (terminator, searchFrom);

        if (found == std::string_view::npos)
            return false;

        pos = found + terminator.size();
        return true;
    }

    void skipSpace() noexcept
    {
        while (pos < text.size() && isSpace (text[pos]))
            ++pos;
    }

    bool readName() noexcept
    {
        const auto start = pos;

        while (pos < text.size() && isNameChar (text[pos]))
            ++pos;

        return pos > start;
    }

    // Only well-formed attributes: the reader leaves a tag early at anything else
    // (a value without quotes, a stray character) and reads the rest of it as
    // content, where quotes mean nothing and every '<' is markup.
    bool readStartTag (bool& opensElement) noexcept
    {
        if (! startsWith ("<"))
            return false;

        ++pos;

        if (! readName())
            return false;

        for (;;)
        {
            skipSpace();

            if (startsWith ("/>"))
            {
                pos += 2;
                opensElement = false;
                return true;
            }

            if (startsWith (">"))
            {
                ++pos;
                opensElement = true;
                return true;
            }

            if (! readName())
                return false;

            skipSpace();

            if (! startsWith ("="))
                return false;

            ++pos;
            skipSpace();

            if (! readQuotedValue())
                return false;
        }
    }

    bool readQuotedValue() noexcept
    {
        if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\''))
            return false;

        const auto quote = text[pos++];

        while (pos < text.size())
        {
            const auto c = text[pos];

            if (c == quote)
            {
                ++pos;
                return true;
            }

            if (c == '&')
            {
                if (! readReference())
                    return false;
            }
            else
            {
                ++pos;
            }
        }

        return false;
    }

    // The five named entities and numeric references to a character. The reader
    // takes any other '&' as the start of an entity name that runs to the next ';',
    // wherever that is, past quotes and tags; a name beginning with '<' it even
    // parses as elements.
    bool readReference() noexcept
    {
        ++pos;

        for (const std::string_view name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            if (startsWith (name))
            {
                pos += name.size();
                return true;
            }
        }

        if (! startsWith ("#"))
            return false;

        ++pos;
        const auto hex = startsWith ("x");
        const auto maximumDigits = hex ? 6 : 7;
        const auto base = hex ? 16u : 10u;
        pos += hex ? 1 : 0;

        uint32_t code = 0;
        int digits = 0;

        for (; pos < text.size() && text[pos] != ';'; ++pos, ++digits)
        {
            const auto c = text[pos];

            if (digits == maximumDigits || ! (hex ? isHexDigit (c) : (c >= '0' && c <= '9')))
                return false;

            const auto value = c <= '9' ? (uint32_t) (c - '0') : (uint32_t) ((c | 0x20) - 'a' + 10);
            code = code * base + value;
        }

        if (pos >= text.size() || digits == 0)
            return false;

        ++pos;
        return code != 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    }

    std::string_view text;
    size_t pos = 0;
};
} // namespace

bool isWellFormedUtf8 (std::string_view text) noexcept
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = (uint8_t) text[i++];

        if (lead < 0x80)
            continue;

        // The second byte's range also rules out overlong forms, surrogates and values above U+10FFFF.
        size_t numExtraBytes = 0;
        uint8_t secondLow = 0x80, secondHigh = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
        {
            numExtraBytes = 1;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            numExtraBytes = 2;
            secondLow = lead == 0xe0 ? 0xa0 : 0x80;
            secondHigh = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            numExtraBytes = 3;
            secondLow = lead == 0xf0 ? 0x90 : 0x80;
            secondHigh = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
        {
            return false;
        }

        if (text.size() - i < numExtraBytes)
            return false;

        for (size_t j = 0; j < numExtraBytes; ++j)
        {
            const auto byte = (uint8_t) text[i++];

            if (byte < (j == 0 ? secondLow : 0x80) || byte > (j == 0 ? secondHigh : 0xbf))
                return false;
        }
    }

    return true;
}

bool isSafeToParse (std::string_view text) noexcept
{
    return text.size() <= maximumBytes && Scanner (text).documentIsSafe();
}
} // namespace Mossglen::StateText
