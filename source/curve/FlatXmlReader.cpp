#include "curve/FlatXmlReader.h"

#include <array>

namespace dowsen
{
namespace
{
// Deeper than any library goes; the limit keeps the recursion's stack small.
constexpr int kMaxDepth = 32;
constexpr auto npos = std::string_view::npos;

bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isNameChar (char c)
{
    const auto u = static_cast<unsigned char> (c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == ':' || u == '-'
           || u == '.' || u >= 0x80;
}

char lowerAscii (char c) { return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c; }

bool equalsIgnoringCase (std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii (a[i]) != lowerAscii (b[i]))
            return false;
    return true;
}

// Every character whole: a lead byte followed by as many continuation bytes as it announces, and
// no zero byte.
bool isWellFormedUtf8 (std::string_view text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char> (text[i++]);
        const int following = lead == 0                      ? -1
                              : lead < 0x80                  ? 0
                              : lead >= 0xc2 && lead <= 0xdf ? 1
                              : lead >= 0xe0 && lead <= 0xef ? 2
                              : lead >= 0xf0 && lead <= 0xf4 ? 3
                                                             : -1;
        if (following < 0)
            return false;
        for (int n = 0; n < following; ++n, ++i)
            if (i >= text.size() || (static_cast<unsigned char> (text[i]) & 0xc0) != 0x80)
                return false;
    }
    return true;
}

void appendUtf8 (std::string& out, char32_t c)
{
    const auto byte = [&out] (char32_t b) { out += static_cast<char> (b); };
    if (c < 0x80)
        byte (c);
    else if (c < 0x800)
    {
        byte (0xc0 | (c >> 6));
        byte (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        byte (0xe0 | (c >> 12));
        byte (0x80 | ((c >> 6) & 0x3f));
        byte (0x80 | (c & 0x3f));
    }
    else
    {
        byte (0xf0 | (c >> 18));
        byte (0x80 | ((c >> 12) & 0x3f));
        byte (0x80 | ((c >> 6) & 0x3f));
        byte (0x80 | (c & 0x3f));
    }
}

int digitValue (char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && lowerAscii (c) >= 'a' && lowerAscii (c) <= 'f')
        return lowerAscii (c) - 'a' + 10;
    return -1;
}

// The entity between '&' and ';' decoded onto out; false when it is none that XML defines. A
// reference to no character (zero, a surrogate, beyond Unicode) decodes to nothing.
bool decodeEntity (std::string_view entity, std::string& out)
{
    static constexpr std::array<std::pair<std::string_view, char>, 5> named { {
        { "amp", '&' }, { "lt", '<' }, { "gt", '>' }, { "quot", '"' }, { "apos", '\'' } } };
    for (const auto& [name, c] : named)
        if (equalsIgnoringCase (entity, name))
        {
            out += c;
            return true;
        }

    if (entity.size() < 2 || entity[0] != '#')
        return false;
    const bool hex = entity[1] == 'x' || entity[1] == 'X';
    const auto digits = entity.substr (hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8)
        return false;
    char32_t code = 0;
    for (const char d : digits)
    {
        const int v = digitValue (d, hex);
        if (v < 0)
            return false;
        code = code * (hex ? 16u : 10u) + static_cast<char32_t> (v);
    }
    if (code != 0 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff))
        appendUtf8 (out, code);
    return true;
}

std::string decode (std::string_view raw)
{
    constexpr size_t kLongestEntity = 11; // "#x" and eight digits, or "quot"
    std::string out;
    for (size_t i = 0; i < raw.size();)
    {
        if (raw[i] == '&')
        {
            const auto end = raw.find (';', i + 1);
            if (end != npos && end - i - 1 <= kLongestEntity && decodeEntity (raw.substr (i + 1, end - i - 1), out))
            {
                i = end + 1;
                continue;
            }
        }
        out += raw[i++];
    }
    return out;
}

class Reader
{
public:
    explicit Reader (std::string_view t) : text (t) {}

    std::optional<FlatXml> document()
    {
        FlatXml xml;
        if (! skipMisc() || startsWith ("<!") || ! startsWith ("<") || ! element (0, xml.root, &xml.children))
            return std::nullopt;
        return xml;
    }

private:
    bool startsWith (std::string_view s) const { return text.substr (pos, s.size()) == s; }

    void skipSpace()
    {
        while (pos < text.size() && isSpace (text[pos]))
            ++pos;
    }

    // Moves past the next `end`; false when there is none.
    bool skipPast (std::string_view end)
    {
        const auto at = text.find (end, pos);
        if (at == npos)
            return false;
        pos = at + end.size();
        return true;
    }

    // A comment, CDATA section or processing instruction from its start to past its end; false
    // when it does not end.
    bool skipSection()
    {
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> sections { {
            { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<?", "?>" } } };
        for (const auto& [open, close] : sections)
            if (startsWith (open))
            {
                pos += open.size();
                return skipPast (close);
            }
        return false;
    }

    // White space, comments and processing instructions, as around the root element.
    bool skipMisc()
    {
        for (;;)
        {
            skipSpace();
            if (startsWith ("<!--") || startsWith ("<?"))
            {
                if (! skipSection())
                    return false;
            }
            else
                return true;
        }
    }

    std::string_view name()
    {
        const auto start = pos;
        while (pos < text.size() && isNameChar (text[pos]))
            ++pos;
        return text.substr (start, pos - start);
    }

    // An element from its '<' to past its end: its tag and attributes into `into`, its child
    // elements into `children` when given.
    bool element (int depth, FlatXmlElement& into, std::vector<FlatXmlElement>* children)
    {
        if (depth > kMaxDepth)
            return false;
        ++pos;
        const auto tag = name();
        if (tag.empty())
            return false;
        into.tag = tag;
        for (;;)
        {
            skipSpace();
            if (startsWith ("/>"))
            {
                pos += 2;
                return true;
            }
            if (startsWith (">"))
            {
                ++pos;
                return content (depth, children);
            }
            const auto attribute = name();
            if (attribute.empty())
                return false;
            skipSpace();
            if (! startsWith ("="))
                return false;
            ++pos;
            skipSpace();
            if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\''))
                return false;
            const auto end = text.find (text[pos], pos + 1);
            if (end == npos)
                return false;
            into.attributes.emplace_back (attribute, decode (text.substr (pos + 1, end - pos - 1)));
            pos = end + 1;
        }
    }

    // An element's content up to past its end tag. As JUCE's parser had it, an end tag closes the
    // open element whatever it names, and one cut off by the end of the file still counts.
    bool content (int depth, std::vector<FlatXmlElement>* children)
    {
        for (;;)
        {
            if (! skipPast ("<"))
                return false;
            --pos;
            if (startsWith ("</"))
            {
                if (! skipPast (">"))
                    pos = text.size();
                return true;
            }
            if (startsWith ("<!--") || startsWith ("<![CDATA[") || startsWith ("<?"))
            {
                if (! skipSection())
                    return false;
            }
            else if (startsWith ("<!"))
                return false;
            else
            {
                FlatXmlElement child;
                if (! element (depth + 1, child, nullptr))
                    return false;
                if (children != nullptr)
                    children->push_back (std::move (child));
            }
        }
    }

    const std::string_view text;
    size_t pos = 0;
};
} // namespace

bool FlatXmlElement::hasTag (std::string_view name) const
{
    return equalsIgnoringCase (tag, name);
}

const std::string* FlatXmlElement::attribute (std::string_view name) const
{
    for (const auto& [n, value] : attributes)
        if (n == name)
            return &value;
    return nullptr;
}

std::optional<FlatXml> readFlatXml (std::string_view text)
{
    if (! isWellFormedUtf8 (text))
        return std::nullopt;
    return Reader (text).document();
}
} // namespace dowsen
