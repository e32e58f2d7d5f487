// What counts as a published manifest, at the edges the downloaded text can push.

#include "updates/PublishedBuild.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using lumetta::updates::publishedBuild;

// Builds a manifest with the members the valid case needs, in a fixed order. extra is placed right
// after platforms, so it must begin with its own comma.
std::string manifest (const std::string& build, const std::string& platforms = R"({"linux": true})",
                      const std::string& extra = "")
{
    return R"({"schema": 1, "product": "lumetta-beta2", "channel": "beta", "build": )" + build
           + R"(, "platforms": )" + platforms + extra + "}";
}

// The valid manifest for build 74 grown to `size` bytes with spaces before its closing brace.
std::string padded (std::size_t size)
{
    // manifest("74") is 103 bytes long, so padded(4096) inserts 3993 spaces. size must be at least
    // that length.
    auto text = manifest ("74");
    text.insert (text.size() - 1, size - text.size(), ' ');
    return text;
}

// An extra member nested so that the whole text opens `levels` levels.
std::string nested (int levels, const std::string& open = "[", const std::string& close = "]")
{
    // Opens levels - 1 arrays inside the outer object, all of them before any closes, so the
    // deepest point is levels deep; nested(9), for example, is the object plus eight brackets.
    std::string value;
    for (int i = 1; i < levels; ++i)
        value += open;
    for (int i = 1; i < levels; ++i)
        value += close;
    return manifest ("74", R"({"linux": true})", R"(, "x": )" + value);
}

// One parameter: the name gtest prints, the manifest text, and the build expected back, where 0
// means the text is rejected.
struct Case
{
    const char* name;
    std::string text;
    int build;
};

// Lets gtest show a case by its name instead of dumping its text.
void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.name;
}

// The build is expected back only when it is a plain whole number from 1 to 1000000. Any failed
// check gives 0, including nesting deeper than eight, text longer than 4096 bytes, bytes that are
// not valid UTF-8, a wrong schema, product or channel, and a platform flag that is not exactly
// true.
const Case kCases[] {
    { "Valid", manifest ("74"), 74 },
    { "LeadingWhiteSpace", " \r\n\t" + manifest ("74"), 74 },
    { "Exactly4096Bytes", padded (4096), 74 },
    { "Bytes4097", padded (4097), 0 },
    { "EightLevels", nested (8), 74 },
    { "NineLevels", nested (9), 0 },
    { "NineLevelsOfBraces", manifest ("74", R"({"linux": true})", R"(, "x": {"a": {"a": {"a": {"a": {"a": {"a": {"a": {"a": 1}}}}}}}})"), 0 },
    { "BracketsInsideStrings", manifest ("74", R"({"linux": true})", R"(, "x": "[[[[[[[[[[{{{{{{{{{{")"), 74 },
    { "EscapedQuoteBeforeBrackets", manifest ("74", R"({"linux": true})", R"(, "x": "\"[[[[[[[[[[")"), 74 },
    { "Build73", manifest ("73"), 73 },
    { "Build1", manifest ("1"), 1 },
    { "Build1000000", manifest ("1000000"), 1000000 },
    { "Build0", manifest ("0"), 0 },
    { "Build1000001", manifest ("1000001"), 0 },
    { "BuildNegative", manifest ("-74"), 0 },
    { "BuildFraction", manifest ("73.5"), 0 },
    { "BuildWholeFraction", manifest ("74.0"), 0 },
    { "BuildString", manifest (R"("74")"), 0 },
    { "BuildBeyond64Bits", manifest ("123456789012345678901234567890"), 0 },
    { "PlatformOne", manifest ("74", R"({"linux": 1})"), 0 },
    { "PlatformFalse", manifest ("74", R"({"linux": false})"), 0 },
    { "PlatformMissing", manifest ("74", R"({"macos": true, "windows": true})"), 0 },
    { "PlatformsArray", manifest ("74", R"(["linux"])"), 0 },
    { "SchemaTwo", R"({"schema": 2, "product": "lumetta-beta2", "channel": "beta", "build": 74, "platforms": {"linux": true}})", 0 },
    { "SchemaString", R"({"schema": "1", "product": "lumetta-beta2", "channel": "beta", "build": 74, "platforms": {"linux": true}})", 0 },
    { "WrongProduct", R"({"schema": 1, "product": "lumetta-beta1", "channel": "beta", "build": 74, "platforms": {"linux": true}})", 0 },
    { "WrongChannel", R"({"schema": 1, "product": "lumetta-beta2", "channel": "stable", "build": 74, "platforms": {"linux": true}})", 0 },
    { "MissingBuild", R"({"schema": 1, "product": "lumetta-beta2", "channel": "beta", "platforms": {"linux": true}})", 0 },
    { "Utf8", manifest ("74", R"({"linux": true})", ", \"x\": \"caf\xc3\xa9 \xf0\x9f\x8e\xb8\""), 74 },
    // A lead byte whose next byte is the closing quote, as Latin-1 text would have it.
    { "NotUtf8", manifest ("74", R"({"linux": true})", ", \"x\": \"caf\xe9\""), 0 },
    { "NotUtf8Overlong", manifest ("74", R"({"linux": true})", ", \"x\": \"\xc0\xaf\""), 0 },
    { "NotUtf8Surrogate", manifest ("74", R"({"linux": true})", ", \"x\": \"\xed\xa0\x80\""), 0 },
    { "NulByte", manifest ("74", R"({"linux": true})", std::string (", \"x\": \"a\0b\"", 12)), 0 },
    { "Array", "[" + manifest ("74") + "]", 0 },
    { "Empty", "", 0 },
    { "Truncated", manifest ("74").substr (0, 60), 0 },
    // JUCE's parser reads single-quoted strings too: the double quote inside one must not hide
    // the brackets that follow from the nesting count.
    { "SingleQuotedStringHidingBrackets",
      manifest ("74", R"({"linux": true})", R"(, "a": '"', "b": [[[[[[[[[[1]]]]]]]]]], "c": '"')"), 0 },
};

class PublishedBuild : public ::testing::TestWithParam<Case>
{
};
} // namespace

// Each case is read for the linux platform and must give exactly its expected build.
TEST_P (PublishedBuild, IsTheBuildOfAValidManifestElseZero)
{
    EXPECT_EQ (publishedBuild (GetParam().text, "linux"), GetParam().build);
}

INSTANTIATE_TEST_SUITE_P (Manifest, PublishedBuild, ::testing::ValuesIn (kCases),
                          [] (const auto& test) { return std::string (test.param.name); });

// The flag is looked up under the platform name passed in: macos true gives 74, while linux false
// and an absent windows both give 0.
TEST (PublishedBuildPlatform, IsReadForTheRunningSystemOnly)
{
    const auto text = manifest ("74", R"({"linux": false, "macos": true})");
    EXPECT_EQ (publishedBuild (text, "macos"), 74);
    EXPECT_EQ (publishedBuild (text, "linux"), 0);
    EXPECT_EQ (publishedBuild (text, "windows"), 0);
}
