/*
 * Runs the preset command-line tool as a separate process against a library file in a fresh
 * temporary folder, then checks its printed output, its exit code and what it leaves on disk. Each
 * test goes through runPresets, which puts --file and the library path ahead of the command, and
 * reads the result back with onDisk and namesOf. The tests cover a round trip through add, list,
 * export, delete and import, and rejected input that must leave the file byte for byte unchanged.
 * They also cover a file that does not parse, writer processes running at the same time, and
 * writers killed partway through a write.
 */
#include "curve/PresetLibraryFile.h"

#include "helpers/PresetFiles.h"
#include "helpers/TempFolder.h"
#include "helpers/ToolRun.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using dowsen::CurveModel;
using dowsen::LibraryReading;
using dowsen::Preset;
using lumetta::testing::namesOf;
using lumetta::testing::onDisk;

namespace
{
// Inserting at index 0 and then 1 keeps the option ahead of the caller's command, so { "list" }
// becomes --file PATH list.
ToolRun runPresets (const juce::File& library, juce::StringArray args)
{
    args.insert (0, "--file");
    args.insert (1, library.getFullPathName());
    return ToolRun::of (LUMETTA_PRESETS_PATH, args);
}



// A curve text that fails to parse is recorded as a non-fatal failure tagged with that text. The
// model is returned either way, so the calling test keeps running.
CurveModel curveOf (const juce::String& text)
{
    CurveModel curve;
    EXPECT_TRUE (curve.fromString (text.toStdString())) << text;
    return curve;
}

// Each test gets its own TempFolder. file is declared after folder because members are initialised
// in declaration order and file is built from folder.
class PresetsTool : public testing::Test
{
protected:
    const TempFolder folder;
    const juce::File file = folder.file ("sidechain-shapes.xml");
};
} // namespace

TEST_F (PresetsTool, ListsAddsDeletesExportsAndImports)
{
    // The name is trimmed and upper-cased before it is saved, and --star marks the preset starred,
    // as the expected message shows.
    auto r = runPresets (file, { "add", " bass duck ", "0,0,0.45;1,1,0", "--star" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (r.output, "added BASS DUCK (starred)\n");
    ASSERT_EQ (runPresets (file, { "add", "soft", "0, 0.42, 0.25;1, 1, 0" }).exitCode, 0);

    r = runPresets (file, { "list" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // list prints one tab-separated line per preset in the order the presets were added: the name,
    // then starred or -, then the curve with six decimals per value and points joined by ;.
    EXPECT_EQ (r.output, "BASS DUCK\tstarred\t0.000000,0.000000,0.450000;1.000000,1.000000,0.000000\n"
                         "SOFT\t-\t0.000000,0.420000,0.250000;1.000000,1.000000,0.000000\n");

    const auto backup = folder.file ("backup.xml");
    r = runPresets (file, { "export", backup.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // export writes a byte-identical copy of the library file.
    EXPECT_EQ (backup.loadFileAsString(), file.loadFileAsString());

    // The name is upper-cased before matching, so "Bass Duck" removes BASS DUCK.
    r = runPresets (file, { "delete", "Bass Duck" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (r.output, "deleted 1 preset named BASS DUCK\n");
    // Deleting a name that is no longer there exits with 3, which is distinct from the 2 given for
    // bad input.
    r = runPresets (file, { "delete", "bass duck" });
    EXPECT_EQ (r.exitCode, 3) << r.output;
    EXPECT_TRUE (r.output.contains ("no preset named \"BASS DUCK\"")) << r.output;

    // The backup brings back what is missing and nothing twice.
    r = runPresets (file, { "import", backup.getFullPathName() });
    // SOFT is already in the library, so of the backup's two presets only BASS DUCK is added. It
    // goes after SOFT and keeps its star.
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (r.output, "imported 1 of 2 presets (1 already in the library)\n");
    const auto held = onDisk (file);
    EXPECT_EQ (namesOf (held), (juce::StringArray { "SOFT", "BASS DUCK" }));
    EXPECT_TRUE (held[1].starred);
    // The curve added as 0,0,0.45;1,1,0 must equal factory preset 0, so the curve has come through
    // export and import unchanged.
    EXPECT_EQ (held[1].curve, CurveModel::makeFactoryPreset (0));

    // Every preset of a name goes at once.
    ASSERT_EQ (runPresets (file, { "add", "soft", "0,0,0;1,1,0" }).exitCode, 0);
    // A second SOFT with a different curve is accepted beside the first. Deleting that name
    // removes both and reports the count 2.
    r = runPresets (file, { "delete", "SOFT" });
    EXPECT_EQ (r.output, "deleted 2 presets named SOFT\n");
    EXPECT_EQ (namesOf (onDisk (file)), juce::StringArray { "BASS DUCK" });
}

TEST_F (PresetsTool, BadInputGetsAMessageAndExitCodeTwoAndChangesNothing)
{
    // Seeds a one-preset library and keeps its exact text, so that each rejected call below can be
    // checked against it.
    ASSERT_TRUE (dowsen::writeLibraryFile (file, { { CurveModel(), "KEPT", true } }));
    const auto before = file.loadFileAsString();
    const auto notALibrary = folder.file ("not-a-library.xml");
    ASSERT_TRUE (notALibrary.replaceWithText ("<html></html>"));

    // Each case pairs arguments with a fragment the error must contain. Names are measured after
    // trimming, so blanks alone fail, and A to Y is 25 letters, one more than the 24 allowed. The
    // three curve texts the parser must refuse are a single point, a second point that repeats the
    // first's leading value, and a value of 1.5.
    const struct
    {
        juce::StringArray args;
        const char* message;
    } cases[] {
        { {}, "give a command: list, add, delete, export or import" },
        { { "rename", "A" }, "unknown command \"rename\"" },
        { { "list", "--verbose" }, "unknown option \"--verbose\"" },
        { { "list", "extra" }, "usage: lumetta-presets [--file FILE] list" },
        { { "add", "A" }, "usage: lumetta-presets [--file FILE] add NAME CURVE [--star]" },
        { { "add", "   ", "0,0,0;1,1,0" }, "a preset name has 1 to 24 characters besides leading and trailing blanks" },
        { { "add", "ABCDEFGHIJKLMNOPQRSTUVWXY", "0,0,0;1,1,0" }, "a preset name has 1 to 24 characters" },
        { { "add", "A", "0,0,0" }, "not a curve: \"0,0,0\"" },
        { { "add", "A", "0,0,0;0,1,0" }, "not a curve: \"0,0,0;0,1,0\"" },
        { { "add", "A", "0,0,0;1,1.5,0" }, "not a curve" },
        { { "list", "--star" }, "--star goes with add" },
        { { "delete", " " }, "a preset name has 1 to 24 characters" },
        { { "import", folder.file ("missing.xml").getFullPathName() }, "no file " },
        { { "import", notALibrary.getFullPathName() }, "is not a preset library" },
        { { "export", folder.dir.getFullPathName() }, "is a folder" },
    };
    // Every case must exit with 2, begin its message with the tool name, and leave the library
    // exactly as it was.
    for (const auto& c : cases)
    {
        const auto r = runPresets (file, c.args);
        SCOPED_TRACE (c.args.joinIntoString (" ").toStdString());
        EXPECT_EQ (r.exitCode, 2) << r.output;
        EXPECT_TRUE (r.output.startsWith ("lumetta-presets: ")) << r.output;
        EXPECT_TRUE (r.output.contains (c.message)) << r.output;
        EXPECT_EQ (file.loadFileAsString(), before);
    }
    // --file with nothing after it is also bad input. It is run through ToolRun directly because
    // runPresets always supplies a path.
    EXPECT_EQ (ToolRun::of (LUMETTA_PRESETS_PATH, { "--file" }).exitCode, 2);
}

TEST_F (PresetsTool, SaysWhenTheFileIsNoLibraryAndKeepsItAtTheFirstChange)
{
    // Cut-off XML that does not parse as a library.
    ASSERT_TRUE (file.replaceWithText ("<SidechainShapes><Preset name=\"HALF"));
    auto r = runPresets (file, { "list" });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    // list still exits with 0: it warns and treats the library as empty.
    EXPECT_TRUE (r.output.contains ("is not a preset library; it reads as empty")) << r.output;

    r = runPresets (file, { "add", "fresh", "0,0,0;1,1,0" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // After the first change the folder must hold exactly two files: the library, which now holds
    // only the new preset, and one other file.
    EXPECT_EQ (folder.fileNames().size(), 2);
    EXPECT_EQ (namesOf (onDisk (file)), juce::StringArray { "FRESH" });
}

// Two writers each add fifty presets, one process per preset, while a third deletes old presets
// and some of the new ones as they arrive. Whatever the interleaving, the file ends up holding
// exactly what the operations say.
TEST_F (PresetsTool, WritersAtOnceLoseNothing)
{
    // sh runs this with $1 as the tool, $2 as the library and $3 as the name prefix. Preset i gets
    // a third curve value of 0.01 to 0.50 written with two digits, so each name has its own curve.
    // Any failed add ends the script with status 1.
    const juce::String adder = R"sh(i=1
while [ $i -le 50 ]; do
  "$1" --file "$2" add "$3 $i" "0,0,0.$(printf %02d $i);1,1,0" >/dev/null || exit 1
  i=$((i + 1))
done)sh";
    // Deletes the ten even seeds and fails the script if any of them cannot be deleted. It also
    // tries A 5, A 10 and so on up to A 50, which may not have been added yet; for those it prints
    // the name and the tool's exit status instead of failing.
    const juce::String deleter = R"sh(k=1
while [ $k -le 10 ]; do
  "$1" --file "$2" delete "SEED $((2 * k))" >/dev/null || exit 1
  "$1" --file "$2" delete "A $((5 * k))" >/dev/null 2>&1
  echo "A $((5 * k)) $?"
  k=$((k + 1))
done)sh";

    // Five rounds, each starting from a freshly written seed library, give the three processes
    // several chances to interleave differently.
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        // Twenty seeds whose third values are negative, so none matches an added curve; seeds 1 to
        // 8 are starred.
        std::vector<Preset> seeds;
        for (int k = 1; k <= 20; ++k)
            seeds.push_back ({ curveOf ("0,0,-0." + juce::String (k).paddedLeft ('0', 2) + ";1,1,0"), "SEED " + juce::String (k), k <= 8 });
        ASSERT_TRUE (dowsen::writeLibraryFile (file, seeds));

        const auto start = [&] (const juce::String& script, const char* prefix)
        {
            auto process = std::make_unique<juce::ChildProcess>();
            // sh -c takes the word after the script as $0, so the tool path, the library and the
            // prefix arrive as $1, $2 and $3.
            EXPECT_TRUE (process->start ({ "sh", "-c", script, "sh", LUMETTA_PRESETS_PATH, file.getFullPathName(), prefix },
                                         juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
            return process;
        };
        auto a = start (adder, "A");
        auto b = start (adder, "B");
        auto d = start (deleter, "");
        // This returns once the deleter closes its output, so all ten report lines are in hand
        // before the waits below.
        const auto deletions = d->readAllProcessOutput();
        for (auto* p : { a.get(), b.get(), d.get() })
        {
            // Each process gets up to a minute and must exit with 0, which means every add and
            // every even-seed delete succeeded.
            ASSERT_TRUE (p->waitForProcessToFinish (60000));
            EXPECT_EQ (p->getExitCode(), 0u) << p->readAllProcessOutput();
        }

        // What the operations say: the odd seeds, every B, and every A the deleter did not find
        // gone (it reports 0 when it deleted one, 3 when that one was not there yet).
        std::map<juce::String, juce::String> expected; // name -> curve text
        // The odd seeds 1 to 19 must survive with their original curves, because the deleter
        // removed every even one.
        for (int k = 1; k <= 19; k += 2)
            expected["SEED " + juce::String (k)] = seeds[static_cast<size_t> (k - 1)].curve.toString();
        // Every A and B preset, with its curve built the same way the adder builds it.
        for (int i = 1; i <= 50; ++i)
            for (const char* prefix : { "A ", "B " })
                expected[prefix + juce::String (i)] = curveOf ("0,0,0." + juce::String (i).paddedLeft ('0', 2) + ";1,1,0").toString();
        juce::StringArray lines;
        lines.addLines (deletions.trim());
        // One report line per attempted A deletion, ten in all.
        ASSERT_EQ (lines.size(), 10) << deletions;
        for (const auto& line : lines)
        {
            // A line reads as name then status, for example "A 15 0". Status 0 means A 15 was
            // deleted and must be absent from the file. Status 3 means A 15 had not been added
            // yet, so it must be present.
            const auto code = line.fromLastOccurrenceOf (" ", false, false);
            ASSERT_TRUE (code == "0" || code == "3") << line;
            if (code == "0")
                expected.erase (line.upToLastOccurrenceOf (" ", false, false));
        }

        const auto held = onDisk (file);
        juce::StringArray unexpected;
        for (const auto& p : held)
        {
            const auto wanted = expected.find (p.name);
            // Each held preset must match an expected name with the same curve text.
            if (wanted == expected.end() || wanted->second != juce::String (p.curve.toString()))
                unexpected.add (p.name);
            else
                expected.erase (wanted); // found once; a second one is unexpected
        }
        // Whatever is still expected after the scan was lost under this round's interleaving.
        juce::StringArray lost;
        for (const auto& entry : expected)
            lost.add (entry.first);
        EXPECT_TRUE (unexpected.isEmpty()) << "unexpected: " << unexpected.joinIntoString (", ");
        EXPECT_TRUE (lost.isEmpty()) << "lost: " << lost.joinIntoString (", ");
        // Each writer's presets keep the order it added them in.
        for (const char* prefix : { "A ", "B " })
        {
            // The trailing numbers of one prefix must rise through the file, for example A 3
            // before A 7, because each adder works through i in increasing order.
            int last = 0;
            for (const auto& p : held)
                if (p.name.startsWith (prefix))
                {
                    EXPECT_GT (p.name.getTrailingIntValue(), last) << p.name;
                    last = p.name.getTrailingIntValue();
                }
        }
        // Nothing may be left beside the library once all the writers have finished.
        EXPECT_EQ (folder.fileNames(), juce::StringArray { "sidechain-shapes.xml" });
    }
}

TEST_F (PresetsTool, AWriterKilledMidWriteLeavesTheOldFileOrTheNewOne)
{
    ASSERT_TRUE (dowsen::writeLibraryFile (file, { { CurveModel::makeFactoryPreset (1), "OLD A", true },
                                                   { CurveModel::makeFactoryPreset (2), "OLD B", false } }));
    const auto old = file.loadFileAsString();

    // Stopped with the new library complete in its temporary file, just before the rename.
    juce::ChildProcess writer;
    // With this variable set, the tool is expected to print the path of its temporary file and
    // then pause for up to 60000 ms before replacing the library, as the reads below rely on.
    ASSERT_TRUE (writer.start ({ "env", "LUMETTA_PRESETS_PAUSE_BEFORE_REPLACE=60000", LUMETTA_PRESETS_PATH, "--file",
                                 file.getFullPathName(), "add", "new", "0,0,0;1,1,0" }));
    juce::String said;
    // Reads one byte at a time up to the first newline, so only the announcement is consumed while
    // the writer is paused.
    for (char c = 0; writer.readProcessOutput (&c, 1) == 1 && c != '\n';)
        said += c;
    ASSERT_TRUE (said.startsWith ("temporary written: ")) << said;
    const juce::File temporary (said.fromFirstOccurrenceOf (": ", false, false));
    // The temporary file sits in the library's own folder and already holds the complete new list,
    // while the library itself still holds the old text.
    EXPECT_EQ (temporary.getParentDirectory(), folder.dir);
    EXPECT_EQ (namesOf (onDisk (temporary)), (juce::StringArray { "OLD A", "OLD B", "NEW" }));
    EXPECT_EQ (file.loadFileAsString(), old);

    // Killing the writer during the pause must leave the old file in place.
    ASSERT_TRUE (writer.kill());
    ASSERT_TRUE (writer.waitForProcessToFinish (10000));
    EXPECT_EQ (file.loadFileAsString(), old);

    // The next writer is not held up by the dead one's lock and builds on the old file.
    const auto r = runPresets (file, { "add", "next", "0,0,0;1,1,0" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (namesOf (onDisk (file)), (juce::StringArray { "OLD A", "OLD B", "NEXT" }));

    // Killed at any moment, a writer leaves the file as it was or with its preset added.
    std::mt19937 random (17);
    auto names = namesOf (onDisk (file));
    for (int n = 0; n < 20; ++n)
    {
        const auto name = "KILLED " + juce::String (n);
        juce::ChildProcess victim;
        // Passing 0 as the flags captures none of this process's output.
        ASSERT_TRUE (victim.start ({ LUMETTA_PRESETS_PATH, "--file", file.getFullPathName(), "add", name, "0,0,0;1,1,0" }, 0));
        juce::Thread::sleep (static_cast<int> (random() % 6));
        victim.kill();
        ASSERT_TRUE (victim.waitForProcessToFinish (10000));
        const auto now = namesOf (onDisk (file));
        auto withIt = names;
        withIt.add (name);
        // Only these two outcomes are accepted: the list as it was, or the list with this name
        // appended. Whichever it is becomes the baseline for the next process.
        EXPECT_TRUE (now == names || now == withIt) << n << ": " << now.joinIntoString (", ");
        names = now;
    }
}
