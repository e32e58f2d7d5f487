/*
 * Tests the conversion between presets and library XML in both directions. writeLibrary turns
 * presets into bytes; readLibrary turns bytes into a LibraryReading whose kind says whether they
 * were a library or damaged, and readLibraryFile and writeLibraryFile do the same through files.
 * The helpers in the anonymous namespace wrap Preset elements in a full document, so each case
 * only states the attributes it varies. The cases cover the exact written text, how loosely
 * attributes are read, the letter case of tags, entries that get dropped, older Slot elements
 * turned into starred presets, which inputs count as damaged, and a round trip through a temporary
 * folder.
 */
#include "curve/PresetLibraryFile.h"

#include "helpers/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

using dowsen::CurveModel;
using dowsen::LibraryReading;
using dowsen::Preset;
using Kind = LibraryReading::Kind;

namespace
{
// Curve text that must read back as factory preset 0, as the last check in
// ReadsEachPresetsNameAndStarAsStored compares: two points of three numbers each, with the points
// split by a semicolon.
constexpr const char* kClassicText = "0.000000,0.000000,0.450000;1.000000,1.000000,0.000000";
// Just the first point of kClassicText; a curve of one point does not load, so any entry using it
// is dropped.
constexpr const char* kSinglePoint = "0.000000,0.000000,0.450000";

LibraryReading readText (const std::string& text)
{
    // Passes the bytes and the length rather than a C string, so embedded zero bytes, as in the
    // damaged cases, reach the reader.
    return dowsen::readLibrary (text.data(), text.size());
}

// The default root is the one a library must have; the tag-case and damage tests pass other roots
// to see which ones still count.
std::string document (const std::string& children, const std::string& root = "SidechainShapes")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " version=\"2\">\n" + children + "</" + root + ">\n";
}

std::string presetElement (const std::string& attributes)
{
    return "  <Preset " + attributes + "/>\n";
}

// Gathers names in order, so a whole list can be compared in one EXPECT_EQ.
juce::StringArray namesOf (const std::vector<Preset>& presets)
{
    juce::StringArray names;
    for (const auto& p : presets)
        names.add (p.name);
    return names;
}
} // namespace

// The expected text is exact to the byte: the ampersand and angle brackets in the second name are
// escaped, the star is written as 1 or 0, and factory preset 2 writes as three points.
TEST (PresetLibraryFile, WritesTheDocumentEveryVersionReads)
{
    // Preset is built from curve, name and star, in that order.
    Preset classic { CurveModel::makeFactoryPreset (0), "MY SHAPE 1", true };
    Preset punch { CurveModel::makeFactoryPreset (2), "PUNCH & <CO>", false };
    juce::MemoryOutputStream out;
    dowsen::writeLibrary ({ classic, punch }, out);

    // UTF-8 declaration, CR LF line ends, attributes in the order name, curve, starred, wrapped
    // after 60 columns.
    EXPECT_EQ (out.toString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
               "<SidechainShapes version=\"2\">\r\n"
               "  <Preset name=\"MY SHAPE 1\" curve=\"0.000000,0.000000,0.450000;1.000000,1.000000,0.000000\"\r\n"
               "          starred=\"1\"/>\r\n"
               "  <Preset name=\"PUNCH &amp; &lt;CO&gt;\" curve=\"0.000000,0.000000,0.550000;0.450000,1.000000,0.000000;1.000000,1.000000,0.000000\"\r\n"
               "          starred=\"0\"/>\r\n"
               "</SidechainShapes>\r\n");
}

// All the rows go into one document, so besides each value the test checks that presets come back
// in row order; a missing name reads as PRESET and a missing star as unstarred.
TEST (PresetLibraryFile, ReadsEachPresetsNameAndStarAsStored)
{
    const struct
    {
        std::string attributes;
        const char* name;
        bool starred;
    } cases[] {
        { "name=\"A\" curve=\"CURVE\" starred=\"1\"", "A", true },
        { "curve=\"CURVE\" starred=\"0\"", "PRESET", false }, // no name
        { "name=\"\" curve=\"CURVE\"", "", false },           // an empty name stays empty
        { "name=\"Y\" curve=\"CURVE\" starred=\"yes\"", "Y", true },
        { "name=\"T\" curve=\"CURVE\" starred=\" True\"", "T", true },
        { "name=\"N\" curve=\"CURVE\" starred=\"no\"", "N", false },
        { "name=\"2\" curve=\"CURVE\" starred=\"2\"", "2", false },
        { "name=\"  spaced  \" curve=\"CURVE\" starred=\"\"", "  spaced  ", false },
        { "name='&#38; &#x2605;&AMP;&bogus; &#0;&#xD800;' curve='CURVE' starred='1'", "& \u2605&&bogus; ", true },
    };
    // Every CURVE token becomes kClassicText, so every preset must read back with factory preset
    // 0's curve.
    std::string children;
    for (const auto& c : cases)
        children += presetElement (juce::String (c.attributes).replace ("CURVE", kClassicText).toStdString());

    const auto reading = readText (document (children));
    ASSERT_EQ (reading.kind, Kind::library);
    // No Slot elements are present, so nothing counts as imported from the older form.
    EXPECT_FALSE (reading.hasSlots);
    ASSERT_EQ (reading.presets.size(), std::size (cases));
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].attributes);
        EXPECT_EQ (reading.presets[i].name, juce::String::fromUTF8 (cases[i].name));
        EXPECT_EQ (reading.presets[i].starred, cases[i].starred);
        EXPECT_EQ (reading.presets[i].curve, CurveModel::makeFactoryPreset (0));
    }
}

// Only letter case is ignored: a root with another name, a singular root or a prefixed root makes
// the whole reading damaged with no presets, even though its child would load.
TEST (PresetLibraryFile, RootAndChildTagsAreReadInAnyCaseButAnotherRootIsDamaged)
{
    const auto child = "  <preset name=\"LOWER\" curve=\"" + std::string (kClassicText) + "\" starred=\"1\"/>\n";
    for (const char* root : { "SidechainShapes", "sidechainshapes", "SIDECHAINSHAPES" })
    {
        const auto reading = readText (document (child, root));
        EXPECT_EQ (reading.kind, Kind::library) << root;
        EXPECT_EQ (namesOf (reading.presets), juce::StringArray { "LOWER" }) << root;
    }
    for (const char* root : { "Presets", "SidechainShape", "x:SidechainShapes" })
    {
        const auto reading = readText (document (child, root));
        EXPECT_EQ (reading.kind, Kind::damaged) << root;
        EXPECT_TRUE (reading.presets.empty()) << root;
    }
}

TEST (PresetLibraryFile, AnEntryWhoseCurveDoesNotLoadIsDropped)
{
    const std::string classic = kClassicText;
    // Three Preset entries fail to load (a single point, no curve, a nan value) and leave only
    // KEPT; the Slot with one point fails the same way.
    const auto reading = readText (document (presetElement ("name=\"ONE POINT\" curve=\"" + std::string (kSinglePoint) + "\"")
                                             + presetElement ("name=\"NO CURVE\"")
                                             + presetElement ("name=\"NAN\" curve=\"0,nan,0;1,1,0\"")
                                             + presetElement ("name=\"KEPT\" curve=\"" + classic + "\"")
                                             + "  <Slot index=\"0\" curve=\"" + kSinglePoint + "\"/>\n"));
    ASSERT_EQ (reading.kind, Kind::library);
    EXPECT_EQ (namesOf (reading.presets), juce::StringArray { "KEPT" });
    EXPECT_FALSE (reading.hasSlots); // the one slot was dropped, so nothing was imported
}

// Slot tags are matched in any case and always come after the Preset entries. The expected names
// fit slots sorted by index and named USER index+1: -3 gives USER -2, and 0 and the slot without
// an index both give USER 1. The slot with index 7th keeps its own name NAMED and comes last.
TEST (PresetLibraryFile, OlderSlotsFollowThePresetsInSlotOrderAllStarred)
{
    const std::string c = kClassicText;
    const auto reading = readText (document ("  <Slot index=\"2\" curve=\"" + c + "\"/>\n"
                                             "  <Slot index=\"0\" curve=\"" + c + "\"/>\n"
                                             + presetElement ("name=\"MINE\" curve=\"" + c + "\" starred=\"0\"")
                                             + "  <SLOT index=\"1\" curve=\"" + c + "\"/>\n"
                                               "  <Slot index=\"7th\" name=\"NAMED\" curve=\"" + c + "\"/>\n"
                                               "  <Slot index=\"-3\" curve=\"" + c + "\"/>\n"
                                               "  <Slot curve=\"" + c + "\"/>\n"));
    ASSERT_EQ (reading.kind, Kind::library);
    EXPECT_TRUE (reading.hasSlots);
    EXPECT_EQ (namesOf (reading.presets), (juce::StringArray { "MINE", "USER -2", "USER 1", "USER 1", "USER 2", "USER 3", "NAMED" }));
    EXPECT_FALSE (reading.presets[0].starred);
    for (size_t i = 1; i < reading.presets.size(); ++i)
        EXPECT_TRUE (reading.presets[i].starred) << i;
}

// Empty or blank input and a bare root are empty libraries, not damage; so is a valid document cut
// just before its final closing bracket. Cutting anywhere inside a preset makes the whole file
// damaged, with no partial list.
TEST (PresetLibraryFile, TellsALibraryFromADamagedOrUnreadableFile)
{
    const std::string valid = document (presetElement ("name=\"A\" curve=\"" + std::string (kClassicText) + "\""));
    std::string deep;
    // Forty nested a elements inside the root, deep enough that the reader must refuse the file as
    // damaged.
    for (int i = 0; i < 40; ++i)
        deep = "<a>" + deep + "</a>";
    const struct
    {
        const char* what;
        std::string bytes;
        Kind kind;
        size_t presets;
    } cases[] {
        { "empty", "", Kind::library, 0 },
        { "blank", " \r\n\t", Kind::library, 0 },
        { "bare root", "<SidechainShapes/>", Kind::library, 0 },
        { "valid", valid, Kind::library, 1 },
        { "comments, instructions and text around",
          "<!-- a --><?pi?>\n<SidechainShapes>text<!-- b --><?pi?><![CDATA[<x>]]><Other><Deeper/></Other>" + presetElement ("name='B' curve='0,0,0;1,1,0'")
              + "</SidechainShapes> trailing",
          Kind::library, 1 },
        { "the end tag cut off, as JUCE read it", valid.substr (0, valid.rfind ('>')), Kind::library, 1 },
        { "garbage", std::string ("\x00\xff\xfe garbage \x01", 14), Kind::damaged, 0 },
        { "only a zero byte", std::string (1, '\0'), Kind::damaged, 0 },
        { "truncated", valid.substr (0, valid.size() / 2), Kind::damaged, 0 },
        { "cut inside the last preset", valid.substr (0, valid.rfind ("/>")), Kind::damaged, 0 },
        { "wrong root", document ("", "Shapes"), Kind::damaged, 0 },
        { "nested too deep", "<SidechainShapes>" + deep + "</SidechainShapes>", Kind::damaged, 0 },
        { "an unterminated comment", "<SidechainShapes><!-- </SidechainShapes>", Kind::damaged, 0 },
        { "a DTD", "<!DOCTYPE SidechainShapes [<!ENTITY a \"&a;\">]><SidechainShapes>&a;</SidechainShapes>", Kind::damaged, 0 },
        { "lead bytes in a row", "<SidechainShapes><Preset name=\"\xde\xde\"/></SidechainShapes>", Kind::damaged, 0 },
    };
    for (const auto& c : cases)
    {
        const auto reading = readText (c.bytes);
        EXPECT_EQ (reading.kind, c.kind) << c.what;
        EXPECT_EQ (reading.presets.size(), c.presets) << c.what;
    }

    // A missing file reads as an empty library; a folder in its place cannot be read at all.
    const TempFolder folder;
    EXPECT_EQ (dowsen::readLibraryFile (folder.file ("none.xml")).kind, Kind::library);
    EXPECT_EQ (dowsen::readLibraryFile (folder.dir).kind, Kind::unreadable);
}

// Names with edge blanks, markup characters, tab, newline, CR and characters outside ASCII must
// come back unchanged after a real file write and read.
TEST (PresetLibraryFile, NamesAndCurvesSurviveWritingAndReading)
{
    std::vector<Preset> presets;
    // presets.size() is the index the new preset will take, so presets 0, 2 and 4 are starred and
    // each uses the factory curve of the same number.
    for (const char* name : { "", "  BLANKS  ", "A&B <C> \"D\" 'E'", "TAB\tNEWLINE\nCR\r", "ÉCHO ★ 低音" })
        presets.push_back ({ CurveModel::makeFactoryPreset (static_cast<int> (presets.size())), juce::String::fromUTF8 (name),
                             presets.size() % 2 == 0 });

    const TempFolder folder;
    const auto file = folder.file ("library.xml");
    ASSERT_TRUE (dowsen::writeLibraryFile (file, presets));
    const auto reading = dowsen::readLibraryFile (file);
    ASSERT_EQ (reading.kind, Kind::library);
    ASSERT_EQ (reading.presets.size(), presets.size());
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (reading.presets[i].name, presets[i].name) << i;
        EXPECT_EQ (reading.presets[i].curve, presets[i].curve) << i;
        EXPECT_EQ (reading.presets[i].starred, presets[i].starred) << i;
    }
    EXPECT_EQ (folder.fileNames(), juce::StringArray { "library.xml" }); // no temporary file left
}
