/*
 * Supplies the help texts as juce::String values: the footer description for a hovered control,
 * the getting-started steps, the per-control entries and the about lines that the help overlay
 * keeps as vectors. All wording lives in constexpr tables of UTF-8 literals in an anonymous
 * namespace, and each public function converts its table through utf8 when called. hoverText is
 * the only function that caches. On its first call it builds a map from every control key to
 * "TITLE — description", then finds a component by its name and then by its ID. The other
 * functions build a fresh vector on each call, in table order.
 */
#include "editor/HelpTexts.h"

#include "editor/BuildVersion.h"

#include <array>
#include <unordered_map>

namespace lumetta::help
{
namespace
{
// The texts are UTF-8 (dashes, degrees, Greek letters).
juce::String utf8 (const char* text)
{
    // The plain const char* String constructor is meant for ASCII, so every table text goes
    // through here to keep dashes, degree signs and Greek letters intact.
    return juce::String::fromUTF8 (text);
}

// One footer description and the controls that show it: component names, or for the LOW settings
// panel's controls their component IDs. A knob and its caption share a text.
struct HoverText
{
    // Holds up to two keys per row. A row that lists one key leaves the second slot
    // value-initialised to nullptr, so { "flipButton" } becomes { "flipButton", nullptr }, and
    // hoverText skips that empty slot.
    std::array<const char*, 2> controls;
    // Placed in front of the description with separator() between them, so the GRID row's footer
    // reads "GRID — Sets the oscilloscope time window…".
    const char* title;
    // Raw UTF-8 bytes, converted by utf8 only when the lookup map is built.
    const char* description;
};

// Only keys have to be unique across rows; titles may repeat, as with the two VIEW rows for the
// caption and the selector. If a key did appear twice, emplace in hoverText would keep the first
// row's text and ignore the later one. These descriptions are shorter than the overlay entries
// below and are kept separately, so editing one table leaves the other unchanged.
constexpr HoverText kHoverTexts[] {
    { { "gridDivisionSelector", "gridCaption" }, "GRID",
      "Sets the oscilloscope time window to a musical beat division. Use 1/4 for kick transients, 1/8 for hi-hat "
      "detail, 1/2 or 1 Bar for a full-pattern overview." },
    { { "scopeViewCaption" }, "VIEW",
      "Switches the display mode. Combined sums both signals. Separate overlays them in different colors for "
      "comparison. Phase Delta highlights alignment: green = in-phase, red = out-of-phase." },
    { { "flipButton" }, "POLARITY FLIP",
      "Inverts the main signal by 180°. This is the first thing to try when kick and bass look out of phase. Click "
      "the Ø button to toggle." },
    { { "analyzeButton" }, "ANALYZE",
      "Finds a manual alignment suggestion for the current kick and bass. Choose APPLY to accept it or CANCEL to "
      "keep your settings. Requires an active sidechain input." },
    { { "followButton" }, "FOLLOW",
      "Continuously measures kick and bass and updates phase rotation/polarity when reliable. Keeps your manual "
      "DELAY fixed. Locked AUTO controls show the correction currently playing, not a pending measurement. ANALYZE "
      "and BLEND are locked too. Your saved manual settings return after a safe switch off. Continues with the "
      "window closed and is independent of PRE/POST and SIDECHAIN LIVE." },
    { { "lookaheadButton" }, "FOLLOW LOOKAHEAD",
      "Buffers audio to measure a new bass note before playback. Adds fixed latency while FOLLOW is active. "
      "Switching it off retains conservative tracking at lower latency. Hover the FOLLOW status to see the current "
      "reported latency." },
    { { "followStatusLabel" }, "FOLLOW STATUS",
      "Acquiring: gathering a reliable measurement. Following: using an accepted correction. Holding: keeping the "
      "last stable correction. Restoring: waiting for a safe return to manual settings after switching off. AUTO "
      "controls show the correction currently playing through these states; a manual all-pass can remain active "
      "while acquiring the first correction. Off: manual settings active. The alignment ring still measures the "
      "selected PRE/POST output." },
    { { "delayKnob", "delayCaption" }, "DELAY",
      "Shifts the main signal ±10 ms to align transient peaks with the sidechain reference. Double-click the slider "
      "to reset to zero. Fine-tune by clicking the text box." },
    { { "allPassButton" }, "PHASE ROTATION",
      "Enables an all-pass filter that rotates phase without changing timing. Use this for frequency-dependent "
      "phase issues that a simple delay cannot fix. Click φ to toggle. In AUTO, the locked button shows whether the "
      "correction currently playing uses this filter; it does not change your saved manual setting." },
    { { "allPassKnob", "phaseCaption" }, "PHASE FREQUENCY",
      "Sets the center frequency of the all-pass filter. Typical range: 40–120 Hz for kick/bass alignment. Target "
      "the area where cancellation is most visible. In AUTO, the locked knob shows the current correction's "
      "frequency. Your manual frequency returns after a safe switch off." },
    { { "lowButton" }, "LOW",
      "Duck only the LOW band (below the crossover) — the bass's harmonics keep their pitch and presence while the "
      "sub makes room for the kick." },
    { { "scXoverHz" }, "CROSSOVER",
      "Where the LOW duck band ends. Set just above where kick and bass overlap; double-click resets to 180 Hz." },
    { { "lowLinearPhase" }, "LP",
      "Linear-phase split: ZERO phase rotation with LOW engaged (the correlation meter won't move). Adds ~11ms "
      "latency, compensated by the DAW." },
    { { "lowMonoEnabled" }, "MONO",
      "Collapse everything below the MONO BELOW frequency to mono — a rock-stable, club-ready low end. Works with "
      "or without the LOW duck." },
    { { "scopeViewSelector" }, "VIEW",
      "Oscilloscope view: Separate (bass + kick), Combined (summed), or Phase Delta (cancellation)." },
    { { "alignmentRing", "meterCaptionLabel" }, "LOW-END ALIGNMENT",
      "Shared low-end phase of the signal PRE/POST selects (the final output, including Dowsen, on POST or with "
      "SIDECHAIN off). 100% is the best phase relationship for this pair; 50% is neutral. No number is shown when "
      "interaction is too small or varies per beat." },
    { { "preButton" }, "PRE",
      "Analyse the original pair before Sidechain; the ring measures aligned bass before ducking." },
    { { "postButton" }, "POST",
      "View and analyse the heard output after Sidechain. The ring measures this selected output." },
    { { "oscilloscope" }, "OSCILLOSCOPE",
      "Beat-synced waveform display. The center line is the zero crossing. Triangle markers indicate transient "
      "peaks. Purple = main signal (bass), orange = sidechain (kick) in Separate view." },
    { { "sidechainStatusLabel" }, "SIDECHAIN",
      "ACTIVE means audio arrived above -80 dBFS within two seconds. A connected silent bus shows NO SIDECHAIN "
      "SIGNAL. Route the kick to this sidechain input." },
    { { "bpmLabel" }, "BPM",
      "Displays the current tempo from your DAW. The oscilloscope sweep is locked to the beat grid so waveforms "
      "stay stable and easy to read." },
    { { "tabBar" }, "MODULE TABS",
      "Switch between the PHASE alignment controls and the SIDECHAIN ducking module." },
    { { "onButton" }, "SIDECHAIN", "Enable the kick-shaped ducking module." },
    { { "mixKnob", "mixCaption" }, "MIX",
      "Ducking strength. 100% = the curve is followed exactly (curve at 0 = silence); lower for subtler pumping." },
    { { "learnButton" }, "LEARN KICK", "Capture the kick over the next duck cycle and fit the duck curve to it." },
    { { "gridTriggerButton" }, "GRID", "Retrigger the shape on every RATE division." },
    { { "audioTriggerButton" }, "AUDIO", "Retrigger the shape when the kick actually hits." },
    { { "liveTriggerButton" }, "LIVE",
      "Ring-mod sidechain: each kick detected in the sidechain ducks the bass through the LIVE envelope (attack, "
      "HOLD, RELEASE), zero-lag. The curve is not played (KICK SHAPE can borrow its recovery); MIX sets the depth." },
    { { "rateSelector", "rateCaption" }, "RATE",
      "How long one duck cycle lasts (1/16 to a bar). Independent of the scope's GRID zoom." },
    { { "syncButton", "syncKnob" }, "SYNC",
      "Global beat-grid offset shared by all modules. Shifts the scope and GRID duck timing, not AUDIO/LIVE "
      "detection or phase correction. Positive = earlier; double-click resets to 0." },
    { { "presetBar" }, "PRESETS",
      "Click a tile to load. SAVE names + stores the current curve. LOAD opens your library — star presets to pin "
      "them as quick tiles. Right-click tiles for overwrite/rename/delete." },
    { { "snapButton" }, "SNAP", "Quantize curve points to 1/16 grid (hold Shift for fine)." },
    { { "autoButton" }, "AUTO",
      "Auto level: holds the bass at a set distance below the KICK's punch (trance -2 dB, psy 0 dB, right-click the "
      "display to change). The kick always hits hardest." },
    { { "blendButton" }, "BLEND",
      "Perfect Blend (global): play 4 bars, press once — analyzes phase, applies the alignment, and LEARNs the "
      "kick's curve." },
    { { "undoButton" }, "UNDO",
      "Step back through curve edits — drags, adds, deletes, preset loads and LEARN (Cmd/Ctrl+Z)." },
    { { "shapeView" }, "SHAPE VIEW",
      "One duck cycle: kick (orange), bass in (copper), bass out (cream). CLICK to add a point, drag points to move, "
      "drag the small mid-segment handles to bend, double-click a handle to straighten, right-click a point to "
      "delete." },
    { { "kickLaneButton" }, "KICK", "Show/hide the kick (sidechain) waveform lane." },
    { { "inLaneButton" }, "IN", "Show/hide the bass waveform BEFORE ducking." },
    { { "outLaneButton" }, "OUT", "Show/hide the bass waveform AFTER ducking — the visible dip is the duck." },
    { { "shapeButton" }, "SHAPE",
      "Show or hide the controls below the waveform. HOLD and RELEASE set exact timing; KICK SHAPE follows your "
      "learned curve. Full bass by 1/8 follows the tempo." },
    { { "helpButton" }, "HELP",
      "Full help for every control, plus version, known issues and where to report a bug." },
};

// Title and body of one entry in the overlay's control list, held as raw literals so the table can
// stay constexpr; controlEntries turns each one into an Entry.
struct OverlayEntry
{
    // Unlike a hover title, this may carry a symbol or range, or a qualifier that tells apart two
    // controls with the same caption.
    const char* title;
    const char* text;
};

// The overlay shows these in this order. No component name or ID is attached, so nothing here is
// looked up per control. Titles such as "GRID (scope)" and "GRID (trigger)" separate the
// oscilloscope zoom from the duck trigger, which share the caption GRID in the hover table.
constexpr OverlayEntry kControlEntries[] {
    { "GRID (scope)",
      "Sets the oscilloscope time window to a musical beat division. Use 1/4 for kick transients, 1/8 for hi-hat "
      "detail, 1/2 or 1 Bar for a full-pattern overview." },
    { "VIEW",
      "Switches the display mode. Combined sums both signals into one waveform. Separate overlays them in different "
      "colors for comparison. Phase Delta highlights alignment: green = in-phase, red = out-of-phase." },
    { "BPM",
      "Displays the current tempo from your DAW. The oscilloscope sweep is locked to the beat grid so waveforms stay "
      "stable and easy to read." },
    { "POLARITY FLIP (Ø)",
      "Inverts the main signal by 180°. This is the first thing to try when kick and bass look out of phase. Click "
      "the Ø button to toggle." },
    { "DELAY (±10 ms)",
      "Shifts the main signal forward or backward in time to align transient peaks with the sidechain reference. "
      "Hold Shift while dragging for fine control. Double-click to reset to zero." },
    { "PHASE ROTATION (φ)",
      "Enables an all-pass filter that rotates phase without changing timing. Use this for frequency-dependent phase "
      "issues that a simple delay cannot fix." },
    { "PHASE FREQUENCY",
      "Sets the center frequency of the all-pass filter. Typical range: 40–120 Hz for kick/bass alignment. Target "
      "the area where cancellation is most visible. Hold Shift while dragging for fine control. Double-click to "
      "reset to 100 Hz." },
    { "PRE / POST",
      "Chooses what the oscilloscope shows: PRE is the bass after phase alignment but BEFORE the sidechain duck (use "
      "it for alignment work); POST is the final output with the ducking applied — the waveform your listeners "
      "hear." },
    { "ANALYZE",
      "Automatically finds the best phase alignment settings for your kick and bass. Collects 1 second of audio, "
      "then searches all combinations of polarity flip, all-pass rotation, and delay (on POST with SIDECHAIN on, "
      "flip and delay only, keeping your all-pass). Prefers non-destructive corrections (flip, all-pass) over time "
      "delay. Click APPLY to accept the suggestion or CANCEL to discard." },
    { "FOLLOW (PHASE)",
      "Continuously measures kick and bass and updates phase correction when reliable, including with this window "
      "closed. Manual settings remain your saved baseline; switch FOLLOW off to return to them. Separate from "
      "SIDECHAIN LIVE; PRE/POST changes the view, alignment ring and manual analysis, not FOLLOW." },
    { "FOLLOW STATUS",
      "Acquiring: gathering audio. Following: using an accepted correction. Holding: retaining the last stable "
      "correction. Restoring: waiting for a safe return to manual settings after switching off. Off: manual settings "
      "active. The ring still measures the signal PRE/POST selects." },
    { "FOLLOW LOOKAHEAD",
      "Buffers audio to measure changing bass before playback. Adds fixed latency while FOLLOW is active. Off keeps "
      "conservative lower-latency tracking. Hover the FOLLOW status for the current reported latency." },
    { "OSCILLOSCOPE",
      "Beat-synced waveform display. The center line is the zero crossing. Triangle markers indicate transient "
      "peaks. Purple = main signal (bass), orange = sidechain (kick) in Separate view." },
    { "SIDECHAIN INPUT",
      "Indicates whether a sidechain input is connected. Route your reference signal (e.g., kick drum) to Lumetta's "
      "sidechain bus in your DAW's routing or send setup." },
    { "LOW-END ALIGNMENT",
      "Measures shared low-end phase, using bands centered from 25 to 125 Hz, in the signal PRE/POST selects: the "
      "final output including Dowsen on POST (or with SIDECHAIN off), the aligned bass before ducking on PRE. 100% "
      "is the best possible phase relationship for this pair, 50% neutral, and 0% cancelling. MEASURING, NO LOW "
      "END, LOW INTERACTION or VARIES PER BEAT replace the number when needed. ANALYZE listens to the same signal; "
      "on PRE its prediction excludes Dowsen, so recheck the live ring after APPLY." },
    { "SIDECHAIN (ON)",
      "Enable the kick-shaped ducking module. When on, the bass is ducked in time with the kick for a tighter "
      "low-end feel." },
    { "GRID (trigger)", "Retrigger the duck shape on every RATE division, locked to the beat." },
    { "AUDIO", "Retrigger the duck shape whenever the kick actually hits, as detected in the sidechain audio." },
    { "LIVE",
      "LIVE ducks the bass on every kick it detects in the sidechain, with no beat grid and without playing the "
      "curve. Each kick starts its own duck: ATTACK down to full reduction, HOLD, then RELEASE back to full bass. "
      "Lumetta's latency lets the duck be timed so the bass is fully down just as the kick sounds: zero attack lag. "
      "KICK SHAPE bends the release toward the curve's own recovery, and \"Full bass by 1/8\" fits HOLD and RELEASE "
      "into one eighth note. MIX sets the depth; breakdowns without a kick pass the full signal." },
    { "LOW + CROSSOVER",
      "Spectral confinement: with LOW on, only the band below the crossover is ducked (MINIMAL PHASE: a one-pole "
      "low-pass and its exact complement — recombines perfectly flat). The bass's harmonics keep their pitch and "
      "small-speaker presence while the sub steps aside for the kick. 180 Hz suits most kick/bass pairs." },
    { "RATE",
      "How long one duck cycle lasts: 1/16 to a full bar. This is the duck's own musical window — it is independent "
      "of the oscilloscope's GRID zoom." },
    { "SYNC",
      "One beat-grid alignment for both modules (replaces the old PDC field): shifts the oscilloscope's beat grid "
      "and the GRID duck together, in milliseconds. Positive values fire earlier. Use it if other plugins in your "
      "chain add latency; double-click resets to 0. LIVE mode self-aligns and doesn't need it." },
    { "PRESETS",
      "Your preset library lives at the bottom of the tab. SAVE stores the current curve under a name you type. LOAD "
      "opens the full library: click a preset's star to pin it — starred presets appear as the quick-access tiles "
      "(factory shapes fill empty slots) — and click its name to load it. Right-click a tile to overwrite it with "
      "the current shape, rename, unstar or delete. Presets are global: they follow you across all projects." },
    { "MIX",
      "Ducking strength. At 100% the bass volume follows the curve exactly, and a curve drawn at 0 means full "
      "silence; lower values blend in the un-ducked signal for subtler pumping." },
    { "SNAP",
      "Quantize curve point edits to a 1/16 grid. Hold Shift while dragging a point for fine (unsnapped) "
      "placement." },
    { "LEARN KICK",
      "Ringmod-style capture: listens to one cycle of your kick and builds the complementary curve, always anchored "
      "on the kick — full cut at the start of the cycle, a clean buildup through the kick's body, then the bass "
      "fills back in exactly as the kick's tail decays. Press while the track is playing." },
    { "KICK / IN / OUT",
      "Show or hide each waveform lane in the shape view below: KICK (the sidechain trigger), IN (bass before "
      "ducking), OUT (bass after ducking). These replace the VIEW selector, which only applies to the PHASE tab's "
      "oscilloscope." },
    { "HOLD",
      "How long the bass stays fully down after each kick's attack, in ms. It is exact: the kick's own tail does "
      "not stretch it. Lives under the SHAPE button in LIVE. Default 0 ms (15 ms in older projects)." },
    { "RELEASE",
      "How long the bass takes to come all the way back after HOLD, in ms: a smooth S-curve that arrives exactly "
      "when the time is up, bent toward the curve's own recovery by KICK SHAPE. Lives under the SHAPE button in "
      "LIVE. Default 150 ms (90 ms in older projects)." },
    { "SHAPE (LIVE)",
      "Opens LIVE's timing: HOLD, RELEASE, ATTACK and KICK SHAPE, and \"Full bass by 1/8\", which fits HOLD and "
      "RELEASE into one eighth note at the song's tempo. Nothing else sets the duck's length: it does not stretch "
      "with the groove on its own." },
    { "AUTO",
      "Auto bass level. Measures the kick's punch and the bass level each duck cycle and holds the bass at a set "
      "distance BELOW the kick (trance -2 dB, psy 0 dB; right-click the sidechain display to change the target). "
      "The kick always punches hardest; range is +/-6 dB of trim." },
    { "BLEND",
      "One press does the whole job: play four bars, click BLEND, and it analyzes the phase, applies the alignment, "
      "and learns the kick's curve." },
    { "FILTER MODE",
      "How the LOW band is split off. MINIMAL PHASE is the zero-latency default. LINEAR PHASE recombines with no "
      "phase rotation at all — the correlation meter will not move when LOW engages — at the cost of a little "
      "latency, which the plugin reports to your DAW so everything stays in time." },
    { "HP (band low edge)",
      "With LOW on, raising HP means only the band BETWEEN HP and the crossover is ducked, leaving the deepest sub "
      "untouched. At its minimum it is bypassed entirely rather than merely set low." },
    { "MONO",
      "Collapses everything below its own corner to mono for a rock-stable low end. A separate decision from "
      "ducking, with a separate frequency — it works whether or not LOW is engaged." },
    { "UNDO", "Steps back through curve edits — drags, adds, deletes, preset loads and LEARN. Cmd/Ctrl+Z." },
    { "TABS",
      "PHASE aligns kick and bass so they stop cancelling; SIDECHAIN ducks the bass around the kick. Do them in that "
      "order — ducking cannot fix a phase problem, and alignment often removes the need for much ducking." },
    { "SHAPE VIEW",
      "One duck cycle with three waveform lanes — kick (orange), bass in (copper), bass out (cream) — under the "
      "editable curve. Click anywhere to add a point (and drag it right away), drag a point to move it, drag the "
      "small handle in the middle of a segment to bend it, double-click a handle to straighten, double-click or "
      "right-click a point to delete it." },
};

// Shown in order as numbered guidance. The last step is two adjacent literals that the compiler
// joins into one string, so the array holds six steps, not seven.
constexpr const char* kGettingStarted[] {
    "Insert Lumetta on the channel you want to analyze (e.g., bass).",
    "Route a reference signal (e.g., kick) to the sidechain input.",
    "Press play and set GRID to 1/4 to see one beat.",
    "Click ANALYZE to automatically find the best phase alignment settings.",
    "Or use Delay / Polarity / Phase Rotation to fine-tune alignment manually.",
    "If the grid looks misaligned (upstream latency plugins), trim the SYNC offset until the kick sits on the grid "
    "— or use LIVE mode, which self-aligns.",
};
} // namespace

// Joins a title to its text in the hover footer and in the maker line of the about list.
juce::String separator()
{
    // The dash is not ASCII, so it passes through utf8 like the table texts; a new String is built
    // on each call.
    return utf8 (" — ");
}

// Returns the footer text for the first of the control's name or component ID that is found in the
// hover table, or an empty String when neither matches.
juce::String hoverText (const juce::Component& control)
{
    // A function-local static, so the map is built once on the first call; C++ makes that
    // initialisation run exactly once even under concurrent first calls, and later calls only
    // search it.
    static const auto byControl = []
    {
        // Keyed by juce::String, so lookups compare whole strings and never pointers from the
        // table.
        std::unordered_map<juce::String, juce::String> texts;
        // Each non-null key in a row maps to the same composed text, so a knob and its caption
        // (for example "delayKnob" and "delayCaption") show an identical footer.
        for (const auto& row : kHoverTexts)
            for (const auto* key : row.controls)
                if (key != nullptr)
                    texts.emplace (key, utf8 (row.title) + separator() + utf8 (row.description));
        // After this, the map holds one entry for each distinct non-null key in kHoverTexts.
        return texts;
    }();

    // The name is tried before the component ID, so a control whose name matches a key wins even
    // if its ID matches another row. An empty name or ID is skipped by isNotEmpty, so an unnamed
    // component falls through to its ID instead of being looked up by an empty key.
    for (const auto& key : { control.getName(), control.getComponentID() })
        if (const auto found = byControl.find (key); key.isNotEmpty() && found != byControl.end())
            return found->second;
    // Reached when neither key matches, or both are empty. The caller then gets an empty String
    // and must decide for itself what to show for an unlisted control.
    return {};
}

// Converts kGettingStarted in order into a new vector on each call; nothing is cached, so the
// caller owns and keeps its copy.
std::vector<juce::String> gettingStartedSteps()
{
    std::vector<juce::String> steps;
    // Each step is UTF-8 text, so it goes through utf8 like the other tables.
    for (const auto* step : kGettingStarted)
        steps.push_back (utf8 (step));
    // Always six strings, one for each array element.
    return steps;
}

// Builds one Entry for each row of kControlEntries, in table order, converting both title and text
// through utf8.
std::vector<Entry> controlEntries()
{
    std::vector<Entry> entries;
    // Entry is brace-initialised from the two converted Strings, title first, which matches the
    // field order of OverlayEntry.
    for (const auto& entry : kControlEntries)
        entries.push_back ({ utf8 (entry.title), utf8 (entry.text) });
    // A fresh vector on each call; the overlay stores its own copy in its entries member.
    return entries;
}

// Lists the about section as plain Strings: a version line, a maker line, feedback instructions, a
// known-issue note and credits. Empty Strings separate the groups, and each group opens with a
// line that starts with '#'. The version text and the website and support-address macros are
// defined outside this file.
std::vector<juce::String> aboutLines()
{
    // The leading juce::String around a literal is needed where a literal is added to another char
    // pointer such as kVersionText, because adding two raw pointers does not produce a string. The
    // maker line can begin with a bare literal because separator() already returns a String. The
    // remaining literals are plain ASCII, so they convert directly without utf8, and {} gives the
    // empty separator lines.
    return {
        juce::String ("#Lumetta ") + kVersionText,
        "Tonveld Audio" + separator() + LUMETTA_MAKER_WEBSITE,
        {},
        "#Reporting a bug",
        juce::String ("Please send beta feedback to ") + LUMETTA_SUPPORT_EMAIL
            + ": name your DAW and its version, the plug-in version shown above, and what you did just before the "
              "problem. A screenshot of the plug-in window is worth more than a paragraph.",
        {},
        "#Known in this beta",
        "In Ardour the kick reaches the sidechain one latency late: AUDIO ducks start a few samples after the kick's "
        "rise, and FOLLOW with LOOKAHEAD cannot measure ahead of the bass.",
        {},
        "#Credits",
        "Built with JUCE. Thank you to everyone who tests Lumetta and tells us what is wrong.",
    };
}
} // namespace lumetta::help
