#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dowsen
{
// An XML element as far as a flat document needs it: its tag and its attributes, values decoded.
struct FlatXmlElement
{
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;

    // Whether the tag is this one, without regard to the case of ASCII letters.
    bool hasTag (std::string_view name) const;
    // The first attribute of that name (names match exactly, as in XML); nothing when there is none.
    const std::string* attribute (std::string_view name) const;
};

struct FlatXml
{
    FlatXmlElement root;
    std::vector<FlatXmlElement> children; // the root's child elements in document order
};

// Reads a document of one root element and its children, well-formed UTF-8 (deeper elements,
// text, comments, CDATA and processing instructions are checked and passed over). Nothing when the
// text is not such a document; a DTD is refused.
//
// This stands in for JUCE's XmlDocument, which on some malformed input reads past the end of its
// text or loops for ever: a damaged file must never take the host down. Compatible with what that
// parser read from the files it was given: attribute values keep their white space as written,
// entity names are taken in any case, an entity it does not know stays as written, and anything
// after the root element is ignored.
std::optional<FlatXml> readFlatXml (std::string_view text);
} // namespace dowsen
