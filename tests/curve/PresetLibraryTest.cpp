/*
 * Tests PresetLibrary, which keeps presets in memory over a library file that several instances
 * may share. loadLibrary reads the file, and each change (add, rename, overwrite, setStarred,
 * deletePreset, importPresets) returns an Outcome and the index where the preset ends up. The
 * PresetStore fixture writes a starting file into a temporary folder and opens instances on it;
 * curveNo gives each preset its own curve. The cases cover the eight-place quick row, name rules,
 * starring on save, importing older Slot entries, merging onto another instance's writes, picking
 * the preset the user saw among identical ones, damaged files kept aside, read-only folders and
 * symbolic links.
 */
#include "curve/PresetLibrary.h"

#include "helpers/PresetFiles.h"
#include "helpers/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using dowsen::CurveModel;
using dowsen::LibraryReading;
using dowsen::Preset;
using lumetta::testing::namesOf;
using lumetta::testing::onDisk;
using dowsen::PresetLibrary;
using Outcome = PresetLibrary::Outcome;
using Star = PresetLibrary::Star;

namespace
{
// Distinct curves for distinct presets: LINEAR with its start bent by k/100.
CurveModel curveNo (int k)
{
    // Each k used here, from 0 to 30, gives a different bend, so presets differ by curve even when
    // their names match.
    auto curve = CurveModel::makeFactoryPreset (6);
    curve.points[0].bend = static_cast<float> (k) / 100.0f;
    return curve;
}

Preset preset (const char* name, int curve, bool starred)
{
    return { curveNo (curve), name, starred };
}



// The file's full bytes, compared before and after to show that an operation wrote nothing.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

class PresetStore : public testing::Test
{
protected:
    // A library file already holding these presets, and an instance that has read it.
    std::unique_ptr<PresetLibrary> openWith (const std::vector<Preset>& presets)
    {
        EXPECT_TRUE (dowsen::writeLibraryFile (file, presets));
        return open();
    }

    std::unique_ptr<PresetLibrary> open()
    {
        // Reading happens at once, since loadLibrary fills getPresets and rewrites a file still in
        // the older form.
        auto library = std::make_unique<PresetLibrary> (file);
        library->loadLibrary();
        return library;
    }

    const TempFolder folder;
    // Declared after folder, so folder is already built when this initializer uses it.
    const juce::File file = folder.file ("sidechain-shapes.xml");
};

// Root writes wherever it likes: for the length of a scope a test run as root runs as nobody,
// whom a read-only folder stops as it stops a user.
class AsOrdinaryUser
{
public:
    // Only the effective ids change, so the destructor can return to root. The group goes first,
    // because once the user id is no longer root, changing the group would be refused.
    AsOrdinaryUser()
    {
        if (geteuid() == 0)
        {
            EXPECT_EQ (setegid (65534), 0);
            EXPECT_EQ (seteuid (65534), 0);
            dropped = true;
        }
    }
    ~AsOrdinaryUser()
    {
        if (dropped)
        {
            // The user comes back to root before the group, since only root may set the group
            // back.
            EXPECT_EQ (seteuid (0), 0);
            EXPECT_EQ (setegid (0), 0);
        }
    }

private:
    bool dropped = false;
};
} // namespace

TEST_F (PresetStore, NoFileIsAnEmptyLibraryWithTheFactoryRowAndTheFirstSaveCreatesTheFolders)
{
    const auto nested = folder.file ("TonveldAudio").getChildFile ("Lumetta").getChildFile ("sidechain-shapes.xml");
    PresetLibrary library (nested);
    // A missing file counts as an empty library, not as damage.
    EXPECT_EQ (library.loadLibrary(), LibraryReading::Kind::library);
    EXPECT_TRUE (library.getPresets().empty());
    EXPECT_FALSE (nested.getParentDirectory().exists()); // reading alone writes nothing

    // The first save creates both missing parent folders and stores the name in upper case.
    const auto saved = library.add ("first", curveNo (1), Star::whileQuickRowHasRoom);
    EXPECT_EQ (saved.outcome, Outcome::saved);
    EXPECT_EQ (saved.index, 0);
    EXPECT_EQ (namesOf (onDisk (nested)), juce::StringArray { "FIRST" });
}

#if JUCE_LINUX
// The file goes under XDG_CONFIG_HOME only when that path is absolute. A relative or unset value
// falls back to the default data folder.
TEST (PresetStorageFile, LivesInTheUsersConfigFolder)
{
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto inDefault = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                               .getChildFile ("TonveldAudio/Lumetta/sidechain-shapes.xml");
    const TempFolder config;
    setenv ("XDG_CONFIG_HOME", config.dir.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (PresetLibrary::getStorageFile().getFullPathName(), config.file ("TonveldAudio/Lumetta/sidechain-shapes.xml").getFullPathName());
    setenv ("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ (PresetLibrary::getStorageFile().getFullPathName(), inDefault.getFullPathName());
    unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (PresetLibrary::getStorageFile().getFullPathName(), inDefault.getFullPathName());
    // The variable is put back only if it had a value; an empty earlier value leaves it unset.
    if (previous.isNotEmpty())
        setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
}
#endif

// Each place is a library index or a factory index, with -1 in the other. Starred presets fill the
// row in library order, and factory shapes from 0 pad it to eight.
TEST_F (PresetStore, QuickRowShowsStarredPresetsInLibraryOrderThenFactoryShapes)
{
    using Place = std::pair<int, int>; // library index, factory index
    // Pads the given row to eight places with factory shapes numbered from first.
    const auto factoryFrom = [] (int first, std::vector<Place> row)
    {
        for (int f = 0; row.size() < 8; ++f)
            row.push_back ({ -1, first + f });
        return row;
    };
    const struct
    {
        const char* what;
        std::vector<bool> stars;
        std::vector<Place> row;
    } cases[] {
        { "none starred", { false, false }, factoryFrom (0, {}) },
        { "three starred", { false, true, true, false, true }, factoryFrom (0, { { 1, -1 }, { 2, -1 }, { 4, -1 } }) },
        { "nine starred", std::vector<bool> (10, true), { { 0, -1 }, { 1, -1 }, { 2, -1 }, { 3, -1 }, { 4, -1 }, { 5, -1 }, { 6, -1 }, { 7, -1 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<Preset> presets;
        for (size_t i = 0; i < c.stars.size(); ++i)
            presets.push_back (preset ("P", static_cast<int> (i), c.stars[i]));
        // Ten entries, all starred, then the last unstarred gives nine stars; the row holds only
        // the first eight, with no factory shapes.
        if (c.stars.size() == 10)
            presets.back().starred = false; // nine starred and one not
        const auto library = openWith (presets);
        std::vector<Place> row;
        for (const auto& place : library->quickRow())
            row.push_back ({ place.libraryIndex, place.factoryIndex });
        EXPECT_EQ (row, c.row);
    }
}

// Names are trimmed and turned to upper case. A blank name or one of 25 characters is refused by
// both add and rename, and neither writes the file.
TEST_F (PresetStore, SaveStoresTheTrimmedUpperCaseNameAndRefusesBlanks)
{
    auto library = openWith ({});
    const auto saved = library->add (" bass duck ", curveNo (3), Star::whileQuickRowHasRoom);
    EXPECT_EQ (saved.outcome, Outcome::saved);
    EXPECT_EQ (namesOf (library->getPresets()), juce::StringArray { "BASS DUCK" });

    const auto before = bytesOf (file);
    for (const char* typed : { "", "   ", "\t \n", "ABCDEFGHIJKLMNOPQRSTUVWXY" /* 25 */ })
    {
        EXPECT_EQ (library->add (typed, curveNo (4), Star::yes).outcome, Outcome::refused) << typed;
        EXPECT_EQ (library->rename (library->getPresets()[0], 0, typed).outcome, Outcome::refused) << typed;
    }
    EXPECT_EQ (bytesOf (file), before);
    EXPECT_EQ (namesOf (library->getPresets()), juce::StringArray { "BASS DUCK" });
    // The input is 25 characters with its blanks but 22 once trimmed, so trimming happens before
    // the length limit that refused the 25-letter name above.
    EXPECT_EQ (PresetLibrary::presetName ("  twenty four characters "), juce::String ("TWENTY FOUR CHARACTERS"));
}

// The decision to star a new preset counts the stars in the file at save time, not the stars this
// instance holds in memory.
TEST_F (PresetStore, SaveStarsWhileTheQuickRowHasRoomAsTheFileHoldsItNow)
{
    std::vector<Preset> presets;
    for (int i = 0; i < 7; ++i)
        presets.push_back (preset ("S", i, true));
    auto mine = openWith (presets);

    // The eighth star fits: the new preset takes the last place of the row.
    auto saved = mine->add ("eighth", curveNo (20), Star::whileQuickRowHasRoom);
    ASSERT_EQ (saved.outcome, Outcome::saved);
    EXPECT_TRUE (mine->getPresets()[static_cast<size_t> (saved.index)].starred);
    EXPECT_EQ (mine->quickRow()[7].libraryIndex, saved.index);

    // Another instance unstars one; this one still shows eight, but the file has room again.
    auto other = open();
    // The file now holds seven stars while mine still shows eight, so the ninth is starred.
    ASSERT_EQ (other->setStarred (other->getPresets()[0], 0, false).outcome, Outcome::saved);
    saved = mine->add ("ninth", curveNo (21), Star::whileQuickRowHasRoom);
    EXPECT_TRUE (mine->getPresets()[static_cast<size_t> (saved.index)].starred);

    // Now eight are starred in the file: the next one is stored without a star and gets no tile.
    saved = mine->add ("tenth", curveNo (22), Star::whileQuickRowHasRoom);
    ASSERT_EQ (saved.outcome, Outcome::saved);
    EXPECT_FALSE (mine->getPresets()[static_cast<size_t> (saved.index)].starred);
    for (const auto& place : mine->quickRow())
        EXPECT_NE (place.libraryIndex, saved.index);
    // Seven starting presets plus the three added.
    EXPECT_EQ (onDisk (file).size(), 10u);
}

TEST_F (PresetStore, OlderSlotsAreImportedAndTheFileRewrittenAtOnceWithoutSinglePointCurves)
{
    // The slot curves come from curveNo(0); the ONE POINT preset and slot 3 hold single points, so
    // they are dropped.
    const auto c = std::string (curveNo (0).toString());
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?>\n<sidechainshapes>\n"
                                       "  <Slot index=\"2\" curve=\""
                                       + c + "\"/>\n  <Slot index=\"0\" curve=\"" + c + "\"/>\n  <Slot index=\"1\" curve=\"" + c
                                       + "\"/>\n  <Preset name=\"KEPT\" curve=\"" + c + "\" starred=\"0\"/>\n"
                                         "  <Preset name=\"ONE POINT\" curve=\"0,0,0.4\"/>\n  <Slot index=\"3\" curve=\"1,1,0\"/>\n"
                                         "</sidechainshapes>\n"));
    // Opening alone rewrites the file: the slots become USER 1 to USER 3 after KEPT, in index
    // order and starred, while KEPT stays unstarred.
    const auto library = open();
    const juce::StringArray expected { "KEPT", "USER 1", "USER 2", "USER 3" };
    EXPECT_EQ (namesOf (library->getPresets()), expected);

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("<SidechainShapes version=\"2\">")) << text;
    EXPECT_FALSE (text.containsIgnoreCase ("<Slot")) << text;
    const auto rewritten = onDisk (file);
    EXPECT_EQ (namesOf (rewritten), expected);
    for (size_t i = 1; i < rewritten.size(); ++i)
        EXPECT_TRUE (rewritten[i].starred) << i;
    EXPECT_FALSE (rewritten[0].starred);

    // Read again, the file is in the current form and is left alone.
    const auto now = bytesOf (file);
    open();
    EXPECT_EQ (bytesOf (file), now);
}

// Every change first reads the file and applies itself on top of it, so neither instance loses the
// other's writes. After each save, memory matches the file.
TEST_F (PresetStore, AnInstanceNeverWritesItsStaleLibraryOverAnotherInstancesChanges)
{
    auto first = openWith ({ preset ("A", 1, true), preset ("B", 2, false), preset ("C", 3, true) });
    auto second = open();

    // Each adds one without having seen the other's.
    ASSERT_EQ (second->add ("from second", curveNo (10), Star::no).outcome, Outcome::saved);
    const auto added = first->add ("from first", curveNo (11), Star::no);
    ASSERT_EQ (added.outcome, Outcome::saved);
    // The first instance saw three presets, but the file already held four, so its preset lands at
    // index 4.
    EXPECT_EQ (added.index, 4);
    const juce::StringArray both { "A", "B", "C", "FROM SECOND", "FROM FIRST" };
    EXPECT_EQ (namesOf (onDisk (file)), both);
    EXPECT_EQ (namesOf (first->getPresets()), both); // memory is what the file now holds

    // The second instance still shows C at index 2; the first deletes A, so C moves up. The
    // changes reach C wherever it now stands.
    const Preset seenC = second->getPresets()[2];
    ASSERT_EQ (first->deletePreset (first->getPresets()[0], 0).outcome, Outcome::saved);
    // C is found by its contents, even though the index given is the one second saw before the
    // delete.
    auto renamed = second->rename (seenC, 2, "see");
    ASSERT_EQ (renamed.outcome, Outcome::saved);
    EXPECT_EQ (renamed.index, 1);
    // A preset is identified by its contents, so after each change the fresh copy must be used;
    // the stale seenC gets notFound further down.
    const Preset seenSee = second->getPresets()[1];
    EXPECT_EQ (second->overwrite (seenSee, 1, curveNo (30)).outcome, Outcome::saved);
    const Preset overwritten = second->getPresets()[1];
    EXPECT_EQ (second->setStarred (overwritten, 1, false).outcome, Outcome::saved);

    const auto held = onDisk (file);
    EXPECT_EQ (namesOf (held), (juce::StringArray { "B", "SEE", "FROM SECOND", "FROM FIRST" }));
    EXPECT_EQ (held[1].curve, curveNo (30));
    EXPECT_FALSE (held[1].starred);

    // A change to a preset another instance has deleted does nothing, and says so.
    const auto before = bytesOf (file);
    EXPECT_EQ (first->rename (seenC, 2, "gone").outcome, Outcome::notFound);
    // This is the A the first instance already deleted: nothing matches, so nothing is written.
    EXPECT_EQ (first->deletePreset (preset ("A", 1, true), 0).outcome, Outcome::notFound);
    EXPECT_EQ (bytesOf (file), before);
    EXPECT_EQ (namesOf (first->getPresets()), namesOf (held)); // and memory caught up with the file
}

// The index the user saw chooses between presets with equal contents. The star is part of the
// match, so the starred twin never matches an unstarred one.
TEST_F (PresetStore, AmongIdenticalPresetsTheOneTheUserSawIsChanged)
{
    // Two identical presets around a third: deleting the second one seen keeps the order of the rest.
    auto library = openWith ({ preset ("TWIN", 1, false), preset ("MID", 2, true), preset ("TWIN", 1, false),
                               preset ("TWIN", 1, true) });
    const auto seen = library->getPresets()[2];
    ASSERT_EQ (library->deletePreset (seen, 2).outcome, Outcome::saved);
    auto held = onDisk (file);
    EXPECT_EQ (namesOf (held), (juce::StringArray { "TWIN", "MID", "TWIN" }));
    EXPECT_TRUE (held[2].starred); // the starred twin was not the one seen

    // Starring the unstarred twin, seen where the starred one stands, still stars the unstarred one.
    ASSERT_EQ (library->setStarred (held[0], 2, true).index, 0);
    held = onDisk (file);
    EXPECT_TRUE (held[0].starred && held[2].starred);
}

// Only two are added, so the star is not compared. A with curve 1 counts as held despite its
// missing star, A with curve 9 is new, and the second C repeats the first.
TEST_F (PresetStore, ImportAddsOnlyPresetsNotAlreadyHeld)
{
    auto library = openWith ({ preset ("A", 1, true), preset ("B", 2, false) });
    const auto imported = library->importPresets ({ preset ("A", 1, false), preset ("A", 9, false), preset ("C", 3, true),
                                                    preset ("C", 3, true) });
    EXPECT_EQ (imported.outcome, Outcome::saved);
    EXPECT_EQ (imported.added, 2);
    EXPECT_EQ (namesOf (onDisk (file)), (juce::StringArray { "A", "B", "A", "C" }));
    // When nothing is new, the outcome is notFound instead of saved.
    EXPECT_EQ (library->importPresets ({ preset ("B", 2, true) }).outcome, Outcome::notFound);
}

// Reading a damaged file leaves it alone. The first write moves the damaged bytes, unchanged, to a
// side file whose name carries an eight-character and a six-character part, and then writes a
// fresh library.
TEST_F (PresetStore, ADamagedFileIsKeptAsideBeforeTheFirstWriteAndTheLibraryWorks)
{
    const auto valid = [&]
    {
        juce::MemoryOutputStream out;
        dowsen::writeLibrary ({ preset ("LOST?", 1, true) }, out);
        return out.toString().toStdString();
    }();
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] {
        { "garbage", std::string ("\x89PNG\r\n\x1a\n\x00\x01garbage", 16) },
        { "truncated", valid.substr (0, valid.size() - 25) },
        { "wrong root", "<?xml version=\"1.0\"?>\n<Presets><Preset name=\"X\" curve=\"0,0,0;1,1,0\"/></Presets>\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const TempFolder own;
        const auto damaged = own.file ("sidechain-shapes.xml");
        ASSERT_TRUE (damaged.replaceWithData (c.bytes.data(), c.bytes.size()));

        PresetLibrary library (damaged);
        EXPECT_EQ (library.loadLibrary(), LibraryReading::Kind::damaged);
        EXPECT_TRUE (library.getPresets().empty());
        EXPECT_EQ (own.fileNames(), juce::StringArray { "sidechain-shapes.xml" }); // reading changes nothing

        ASSERT_EQ (library.add ("new", curveNo (5), Star::whileQuickRowHasRoom).outcome, Outcome::saved);
        const auto names = own.fileNames();
        ASSERT_EQ (names.size(), 2) << names.joinIntoString (", ").toStdString();
        EXPECT_TRUE (names[0].matchesWildcard ("sidechain-shapes.unreadable-\?\?\?\?\?\?\?\?-\?\?\?\?\?\?.xml", false)) << names[0];
        EXPECT_EQ (bytesOf (own.file (names[0])), juce::MemoryBlock (c.bytes.data(), c.bytes.size()));
        EXPECT_EQ (namesOf (onDisk (damaged)), juce::StringArray { "NEW" });

        // The file is sound again: the next change keeps nothing more aside.
        ASSERT_EQ (library.add ("newer", curveNo (6), Star::no).outcome, Outcome::saved);
        // The file is valid now, so no second side file appears.
        EXPECT_EQ (own.fileNames().size(), 2);
        PresetLibrary again (damaged);
        EXPECT_EQ (again.loadLibrary(), LibraryReading::Kind::library);
        EXPECT_EQ (namesOf (again.getPresets()), (juce::StringArray { "NEW", "NEWER" }));
    }
}

// While the folder cannot be written, each change returns keptInMemory and the file stays as it
// was. The pending changes survive loadLibrary and are written on top of later changes from others
// once saving works again.
TEST_F (PresetStore, AnUnwritableFolderKeepsTheChangeInMemoryAndLosesNothingOnDisk)
{
    auto library = openWith ({ preset ("A", 1, true), preset ("B", 2, false) });
    const auto before = bytesOf (file);
    const auto folderPath = folder.dir.getFullPathName().toRawUTF8();
    // Only the folder loses write permission; it is restored once the scope below has put the
    // effective user back.
    ASSERT_EQ (chmod (folderPath, 0555), 0);
    {
        // The scope ends before the chmod below, so the folder's mode is changed back as root.
        const AsOrdinaryUser ordinary;

        const auto kept = library->add ("unsaved", curveNo (3), Star::no);
        EXPECT_EQ (kept.outcome, Outcome::keptInMemory);
        EXPECT_EQ (kept.index, 2);
        EXPECT_EQ (library->rename (library->getPresets()[0], 0, "a2").outcome, Outcome::keptInMemory);
        EXPECT_EQ (namesOf (library->getPresets()), (juce::StringArray { "A2", "B", "UNSAVED" }));
        EXPECT_EQ (bytesOf (file), before);
        EXPECT_EQ (folder.fileNames(), juce::StringArray { "sidechain-shapes.xml" });

        // Reading the file again keeps what could not be written.
        library->loadLibrary();
        EXPECT_EQ (namesOf (library->getPresets()), (juce::StringArray { "A2", "B", "UNSAVED" }));
    }
    ASSERT_EQ (chmod (folderPath, 0755), 0);

    // Meanwhile another instance saved a preset; once the folder can be written, the next change
    // writes the earlier ones too, on top of it.
    ASSERT_EQ (open()->add ("other", curveNo (4), Star::no).outcome, Outcome::saved);
    // This save also writes the pending rename and add. UNSAVED lands after OTHER because it is
    // applied on top of the file as it is now.
    ASSERT_EQ (library->setStarred (library->getPresets()[1], 1, true).outcome, Outcome::saved);
    const auto held = onDisk (file);
    EXPECT_EQ (namesOf (held), (juce::StringArray { "A2", "B", "OTHER", "UNSAVED" }));
    EXPECT_TRUE (held[1].starred);
    EXPECT_EQ (namesOf (library->getPresets()), namesOf (held));
}

// The library file is a symbolic link to a file in another folder. Saving must update the target
// and leave the link in place.
TEST_F (PresetStore, WritesThroughASymbolicLinkAndKeepsTheLink)
{
    const auto real = folder.file ("synced").getChildFile ("shapes.xml");
    ASSERT_TRUE (dowsen::writeLibraryFile (real, { preset ("A", 1, false) }));
    // real is the link's target and file is the link itself, replacing anything already there.
    ASSERT_TRUE (real.createSymbolicLink (file, true));
    auto library = open();
    ASSERT_EQ (library->add ("b", curveNo (2), Star::no).outcome, Outcome::saved);
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (namesOf (onDisk (real)), (juce::StringArray { "A", "B" }));
}
