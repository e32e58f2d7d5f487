#include "updates/BoundedJson.h"

namespace lumetta::updates
{
namespace
{
// 18 digits stay below 2^63 whatever they are.
constexpr int kMaxDigitRun = 18;

// Strict UTF-8: JUCE's own check does not look at continuation bytes, so it would take a lead
// byte followed by a quote as one character, where the scan below sees the quote.
bool isStrictUtf8 (std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto lead = static_cast<unsigned char> (text[i]);
        if (lead == 0)
            return false;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        // The length of the sequence and the range its second byte must lie in, which excludes
        // overlong forms, surrogates and code points above U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        if (length == 0 || text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k)
        {
            const auto c = static_cast<unsigned char> (text[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xbf))
                return false;
        }
        i += length;
    }
    return true;
}

bool withinShape (std::string_view text, int maxLevels)
{
    int level = 0;
    int digitRun = 0;
    char quote = 0; // the quote that opened the string being scanned, 0 outside strings
    bool escaped = false;
    for (const char c : text)
    {
        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
            continue;
        }
        digitRun = (c >= '0' && c <= '9') ? digitRun + 1 : 0;
        if (digitRun > kMaxDigitRun)
            return false;
        // JUCE's parser also takes single-quoted strings; a double quote inside one must not
        // hide the brackets after it.
        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++level > maxLevels)
                return false;
        }
        else if (c == ']' || c == '}')
            --level;
    }
    return true;
}
} // namespace

juce::var parseBoundedJson (std::string_view utf8, int maxLevels)
{
    if (! isStrictUtf8 (utf8) || ! withinShape (utf8, maxLevels))
        return {};

    juce::var parsed;
    if (juce::JSON::parse (juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size())), parsed).failed())
        return {};
    return parsed;
}
} // namespace lumetta::updates
