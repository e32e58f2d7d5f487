// The processor's saved state: a little-endian binary block with a fixed head, the curve text, a
// tail and two tagged blocks added by later versions. Older, shorter states restore what they hold
// and leave defaults for the rest; damaged ones never put a non-finite value anywhere.
//
// One table lists the fields in the order they are stored; saving and restoring both walk it, so
// the two can never disagree about where a field is.

#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace
{
namespace p = lumetta::param;
using Processor = LumettaAudioProcessor;

constexpr std::int32_t kTimingMagic = 0x4C4D5439; // "LMT9"
constexpr std::int32_t kFollowMagic = 0x4C4D4631; // "LMF1"

enum class Kind
{
    int32,
    intPair, // two ints restored together or not at all
    float32,
    boolean, // one byte
    text,    // up to and with its zero byte
    tag,     // an int that opens a tagged block
};

// The bytes a field takes; for a text, the fewest (its zero byte alone).
constexpr int sizeOf (Kind kind)
{
    switch (kind)
    {
        case Kind::boolean:
        case Kind::text:
            return 1;
        case Kind::intPair:
            return 8;
        case Kind::int32:
        case Kind::float32:
        case Kind::tag:
            return 4;
    }
    return 0;
}

using IntPair = std::array<std::int32_t, 2>;
using Value = std::variant<std::int32_t, IntPair, float, bool, std::string>; // as the kind says

// When the reader takes a field.
enum class Presence
{
    // At the position the sizes of the fields before it give, and only when the data holds all of
    // it (a text: its first byte). The first one the data does not hold ends the state: an older
    // version wrote no more.
    fixed,
    // While any data is left; one cut short by the end reads its missing bytes as zero.
    whileData,
    // Counted in its tagged block's length (as is the tag), so there whenever the block is.
    withBlock,
};

// What a state without the field means for it: nothing (the instance keeps its own value), the
// parameter's default, or a value of its own.
struct Absent
{
    enum class Means
    {
        nothing,
        parameterDefault,
        value
    };
    Means means = Means::nothing;
    float value = 0.0f;
};

// What a field is saved from: the processor, and its reading of the all-pass frequency the next
// block plays (an automated value wins).
struct Saving
{
    const Processor& processor;
    float (*playingAllPassFreqHz) (const Processor&);
};

// What a field is restored into: the processor, the chain that plays its delay, and how it
// resamples the shape table from the curve.
struct Restoring
{
    Processor& processor;
    PhaseChain& phase;
    void (*sampleShapeTable) (Processor&);
};

// One stored field: how it is stored, when the reader takes it, and what it is saved from and
// restored into.
struct Field
{
    using Save = Value (*) (const Saving&, const Field&);
    using Restore = void (*) (const Restoring&, const Field&, const Value&);

    Kind kind;
    Presence presence;
    Save save;
    Restore restore;
    const char* parameter; // the parameter the field holds, if it holds one
    std::int32_t tag;      // a tag's value
    Absent absent;

    constexpr Field whileData() const { return with (Presence::whileData); }
    constexpr Field withBlock() const { return with (Presence::withBlock); }
    constexpr Field absentMeans (float plain) const
    {
        auto f = *this;
        f.absent = { Absent::Means::value, plain };
        return f;
    }
    constexpr Field absentMeansDefault() const
    {
        auto f = *this;
        f.absent = { Absent::Means::parameterDefault, 0.0f };
        return f;
    }

private:
    constexpr Field with (Presence taken) const
    {
        auto f = *this;
        f.presence = taken;
        return f;
    }
};

float parameterValue (const Processor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// Parameters are restored with notification so that host and editor see every value. A
// non-finite stored value leaves the parameter as it is.
void setParameter (Processor& processor, const char* id, float plain)
{
    if (! std::isfinite (plain))
        return;
    auto* param = processor.parameters.getParameter (id);
    const float normalised = param->convertTo0to1 (plain);
    param->setValue (normalised);
    param->sendValueChangedMessageToListeners (normalised);
}

// A parameter is stored as a float, as the int of its choice, or as on/off.
Value saveParameter (const Saving& from, const Field& field)
{
    const float v = parameterValue (from.processor, field.parameter);
    if (field.kind == Kind::int32)
        return static_cast<std::int32_t> (v);
    if (field.kind == Kind::boolean)
        return v > 0.5f;
    return v;
}

void restoreParameter (const Restoring& into, const Field& field, const Value& v)
{
    float plain = 0.0f;
    if (field.kind == Kind::int32)
        plain = static_cast<float> (std::get<std::int32_t> (v));
    else if (field.kind == Kind::boolean)
        plain = std::get<bool> (v) ? 1.0f : 0.0f;
    else
        plain = std::get<float> (v);
    setParameter (into.processor, field.parameter, plain);
}

void restoreAbsent (Processor& processor, const Field& field)
{
    switch (field.absent.means)
    {
        case Absent::Means::nothing:
            return;
        case Absent::Means::parameterDefault:
        {
            auto* param = processor.parameters.getParameter (field.parameter);
            setParameter (processor, field.parameter, param->convertFrom0to1 (param->getDefaultValue()));
            return;
        }
        case Absent::Means::value:
            setParameter (processor, field.parameter, field.absent.value);
            return;
    }
}

// What the host or editor set last, whether or not a block has taken it in since: a session saved
// before it plays must not lose its settings. Restored, the delay plays at once.
Value saveDelay (const Saving& from, const Field& field)
{
    return AlignmentStage::clampDelayMs (parameterValue (from.processor, field.parameter));
}

void restoreDelay (const Restoring& into, const Field& field, const Value& v)
{
    if (const float stored = std::get<float> (v); std::isfinite (stored))
    {
        const float ms = juce::jlimit (-AlignmentStage::kMaxDelayMs, AlignmentStage::kMaxDelayMs, stored);
        setParameter (into.processor, field.parameter, ms);
        into.phase.setCurrentDelayMs (ms);
    }
}

Value saveAllPassFreq (const Saving& from, const Field&) { return from.playingAllPassFreqHz (from.processor); }

void restoreAllPassFreq (const Restoring& into, const Field& field, const Value& v)
{
    if (const float hz = std::get<float> (v); std::isfinite (hz))
    {
        setParameter (into.processor, field.parameter, hz);
        into.processor.allPassFreqHz = juce::jlimit (20.0f, 500.0f, hz);
    }
}

// Older versions stored the duck depth as a (negative) level in dB.
void restoreDuckDepth (const Restoring& into, const Field& field, const Value& v)
{
    const float stored = std::get<float> (v);
    setParameter (into.processor, field.parameter, stored < 0.0f ? (1.0f - std::pow (10.0f, stored / 20.0f)) * 100.0f : stored);
}

Value saveEditorSize (const Saving& from, const Field&)
{
    return IntPair { from.processor.editorWidth.load(), from.processor.editorHeight.load() };
}

// Only a size the editor can take, width and height together.
void restoreEditorSize (const Restoring& into, const Field&, const Value& v)
{
    if (const auto [w, h] = std::get<IntPair> (v); w >= 700 && w <= 1980 && h >= 450 && h <= 1274)
    {
        into.processor.editorWidth = w;
        into.processor.editorHeight = h;
    }
}

Value saveCurve (const Saving& from, const Field&)
{
    const juce::ScopedLock lock (from.processor.curveLock);
    return from.processor.curve.toString();
}

// An empty or unreadable curve text leaves the curve as it is.
void restoreCurve (const Restoring& into, const Field&, const Value& v)
{
    const auto& text = std::get<std::string> (v);
    if (text.empty())
        return;
    bool parsed = false;
    {
        const juce::ScopedLock lock (into.processor.curveLock);
        parsed = into.processor.curve.fromString (text);
    }
    if (parsed)
        into.sampleShapeTable (into.processor);
}

Value saveTag (const Saving&, const Field& field) { return field.tag; }

// For the byte no version has used: written as zero, read past.
Value saveZero (const Saving&, const Field&) { return false; }
void ignore (const Restoring&, const Field&, const Value&) {}

// A settings fit: the value a stored one restores, or none to leave the setting as it is.
template <int min, int max>
std::optional<int> ifWithin (int v)
{
    return v >= min && v <= max ? std::optional<int> (v) : std::nullopt;
}

std::optional<int> atLeastZero (int v) { return std::max (v, 0); }

// The quick tile the curve was last loaded from belongs to the curve's history, which keeps it.
Value saveActiveTile (const Saving& from, const Field&) { return static_cast<std::int32_t> (from.processor.activeTile.load()); }
void restoreActiveTile (const Restoring& into, const Field&, const Value& v)
{
    into.processor.activeTile = juce::jlimit (-1, dowsen::CurveModel::numFactoryPresets() - 1, static_cast<int> (std::get<std::int32_t> (v)));
}

std::optional<float> allPassQInRange (float v)
{
    return std::isfinite (v) ? std::optional<float> (juce::jlimit (0.1f, 5.0f, v)) : std::nullopt;
}

constexpr Field parameter (Kind kind, const char* id, Field::Save save = saveParameter, Field::Restore restore = restoreParameter)
{
    return { kind, Presence::fixed, save, restore, id, 0, {} };
}

// One of the processor's own atomic settings, stored as its type says; restored as stored, or
// through `fit`.
template <auto member, auto fit = nullptr>
constexpr Field setting()
{
    using T = typename std::remove_reference_t<decltype (std::declval<Processor&>().*member)>::value_type;
    constexpr Kind kind = std::is_same_v<T, bool> ? Kind::boolean : std::is_same_v<T, float> ? Kind::float32 : Kind::int32;
    const Field::Save save = [] (const Saving& from, const Field&) -> Value { return (from.processor.*member).load(); };
    const Field::Restore restore = [] (const Restoring& into, const Field&, const Value& v)
    {
        const T stored = std::get<T> (v);
        if constexpr (std::is_same_v<decltype (fit), std::nullptr_t>)
            into.processor.*member = stored;
        else if (const std::optional<T> fitted = fit (stored))
            into.processor.*member = *fitted;
    };
    return { kind, Presence::fixed, save, restore, nullptr, 0, {} };
}

constexpr Field rule (Kind kind, Field::Save save, Field::Restore restore)
{
    return { kind, Presence::fixed, save, restore, nullptr, 0, {} };
}

constexpr Field block (std::int32_t tag) { return { Kind::tag, Presence::withBlock, saveTag, nullptr, nullptr, tag, {} }; }

constexpr std::array kFields {
    // The head, as the first versions wrote it.
    setting<&Processor::displayDivision, ifWithin<0, 4>>(),
    setting<&Processor::scopeViewMode, ifWithin<0, 2>>(),
    setting<&Processor::polarityFlip>(),
    parameter (Kind::float32, p::delayMs, saveDelay, restoreDelay),
    setting<&Processor::allPassOn>(),
    parameter (Kind::float32, p::allPassFreq, saveAllPassFreq, restoreAllPassFreq),
    setting<&Processor::allPassQ, allPassQInRange>(),
    rule (Kind::boolean, saveZero, ignore), // reserved
    setting<&Processor::legacyInt, atLeastZero>(),
    rule (Kind::intPair, saveEditorSize, restoreEditorSize),
    parameter (Kind::boolean, p::dowsenOn),
    parameter (Kind::int32, p::duckMode),
    parameter (Kind::float32, p::duckDepth, saveParameter, restoreDuckDepth),
    parameter (Kind::float32, p::duckAttack),
    parameter (Kind::float32, p::duckRelease),
    parameter (Kind::float32, p::detHp),
    parameter (Kind::float32, p::detSens),
    parameter (Kind::float32, p::scTrigger),
    parameter (Kind::boolean, p::scSnap),
    rule (Kind::text, saveCurve, restoreCurve),

    // The tail, read while data is left.
    parameter (Kind::float32, p::scRate).whileData(),
    parameter (Kind::boolean, p::scShowKick).whileData(),
    parameter (Kind::boolean, p::scShowIn).whileData(),
    parameter (Kind::boolean, p::scShowOut).whileData(),
    rule (Kind::int32, saveActiveTile, restoreActiveTile).whileData(),
    parameter (Kind::float32, p::scOffsetMs).whileData(),
    setting<&Processor::scopePost>().whileData(),
    parameter (Kind::boolean, p::scLive).whileData(),
    parameter (Kind::boolean, p::scLowOnly).whileData(),
    parameter (Kind::float32, p::scXoverHz).whileData(),
    parameter (Kind::boolean, p::scLpXover).whileData(),
    parameter (Kind::boolean, p::scMonoLow).whileData(),
    parameter (Kind::boolean, p::scAutoGain).whileData(),
    setting<&Processor::showGrReadout>().whileData(),
    setting<&Processor::showCollisionMeter>().whileData(),
    parameter (Kind::float32, p::scMonoHz).whileData(),
    parameter (Kind::float32, p::scHpHz).whileData(),
    parameter (Kind::float32, p::scLiveHoldMs).whileData(),
    parameter (Kind::float32, p::scLiveRelMs).whileData(),
    parameter (Kind::float32, p::scAutoTargetDb).whileData(),

    // The timing block. States from before it ran the live duck the legacy way.
    block (kTimingMagic),
    parameter (Kind::float32, p::scLiveTiming).withBlock().absentMeans (0.0f),
    parameter (Kind::float32, p::scTimedHoldMs).withBlock().absentMeansDefault(),
    parameter (Kind::float32, p::scTimedReleaseMs).withBlock().absentMeansDefault(),
    parameter (Kind::float32, p::scTimedAttackMs).withBlock().absentMeansDefault(),
    parameter (Kind::float32, p::scTimedShape).withBlock().absentMeansDefault(),
    parameter (Kind::boolean, p::scTimedEighth).withBlock().absentMeansDefault(),

    // The follow block. States from before it did not follow.
    block (kFollowMagic),
    parameter (Kind::boolean, p::phaseFollow).withBlock().absentMeans (0.0f),
    parameter (Kind::boolean, p::phaseFollowLookahead).whileData().absentMeans (1.0f), // optional within the block
};

using FieldIterator = decltype (kFields)::const_iterator;

// The bytes a tagged block must hold to be read: its tag and the fields counted with it.
constexpr int blockLength (FieldIterator tag)
{
    int length = sizeOf (tag->kind);
    for (auto f = tag + 1; f != kFields.end() && f->kind != Kind::tag && f->presence == Presence::withBlock; ++f)
        length += sizeOf (f->kind);
    return length;
}

// What the reader relies on: a fixed field has only fixed fields of a known size before it, and a
// block's counted fields come straight after its tag.
constexpr bool readable()
{
    bool positionKnown = true, opensBlock = false;
    for (const auto& f : kFields)
    {
        if (f.kind == Kind::tag)
        {
            positionKnown = false;
            opensBlock = true;
            continue;
        }
        if ((f.presence == Presence::fixed && ! positionKnown) || (f.presence == Presence::withBlock && ! opensBlock))
            return false;
        positionKnown = f.presence == Presence::fixed && f.kind != Kind::text;
        opensBlock = f.presence == Presence::withBlock;
    }
    return true;
}
static_assert (readable());

// Reads fields from the state bytes in order. A field cut short by the end of the data reads as
// zero, as a stream would return it; nothing is ever read beyond the end.
class StateReader
{
public:
    StateReader (const void* data, int numBytes)
        : bytes (static_cast<const unsigned char*> (data)), size (data != nullptr ? std::max (numBytes, 0) : 0) {}

    int totalSize() const noexcept { return size; }
    int remaining() const noexcept { return size - position; }

    Value read (Kind kind)
    {
        switch (kind)
        {
            case Kind::int32:
            case Kind::tag:
                return readInt();
            case Kind::intPair:
                return IntPair { readInt(), readInt() };
            case Kind::float32:
                return readFloat();
            case Kind::boolean:
                return readBool();
            case Kind::text:
                return readText();
        }
        return {};
    }

    std::int32_t readInt() noexcept
    {
        unsigned char b[4] {};
        take (b, 4);
        return static_cast<std::int32_t> (static_cast<std::uint32_t> (b[0]) | (static_cast<std::uint32_t> (b[1]) << 8)
                                          | (static_cast<std::uint32_t> (b[2]) << 16) | (static_cast<std::uint32_t> (b[3]) << 24));
    }

private:
    float readFloat() noexcept
    {
        const auto bits = static_cast<std::uint32_t> (readInt());
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        return f;
    }
    bool readBool() noexcept
    {
        unsigned char b = 0;
        take (&b, 1);
        return b != 0;
    }
    // The text up to its zero byte (or the end of the data), which is consumed too.
    std::string readText()
    {
        const auto* start = bytes + position;
        const auto* zero = static_cast<const unsigned char*> (std::memchr (start, 0, static_cast<size_t> (remaining())));
        const auto length = zero != nullptr ? zero - start : remaining();
        std::string text (reinterpret_cast<const char*> (start), static_cast<size_t> (length));
        position = zero != nullptr ? position + static_cast<int> (length) + 1 : size;
        return text;
    }

    void take (unsigned char* out, int n) noexcept
    {
        const int available = std::min (n, remaining());
        if (available > 0)
            std::memcpy (out, bytes + position, static_cast<size_t> (available));
        position += available;
    }

    const unsigned char* bytes;
    int size;
    int position = 0;
};

class StateWriter
{
public:
    explicit StateWriter (juce::MemoryBlock& block) : out (block, true) {}

    void write (Kind kind, const Value& v)
    {
        switch (kind)
        {
            case Kind::int32:
            case Kind::tag:
                out.writeInt (std::get<std::int32_t> (v));
                return;
            case Kind::intPair:
                for (const auto i : std::get<IntPair> (v))
                    out.writeInt (i);
                return;
            case Kind::float32:
                out.writeFloat (std::get<float> (v));
                return;
            case Kind::boolean:
                out.writeBool (std::get<bool> (v));
                return;
            case Kind::text:
            {
                const auto& text = std::get<std::string> (v);
                out.write (text.data(), text.size());
                out.writeByte (0);
                return;
            }
        }
    }

private:
    juce::MemoryOutputStream out; // little-endian, like the format
};
} // namespace

void LumettaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const Saving from { *this, [] (const LumettaAudioProcessor& p) { return p.manualAllPassFreqHz(); } };
    StateWriter w (destData);
    for (const auto& field : kFields)
        w.write (field.kind, field.save (from, field));
}

void LumettaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const Restoring into { *this, phase, [] (LumettaAudioProcessor& p) { p.sampleShapeTable(); } };

    ++followEpoch;
    for (const auto& field : kFields)
        restoreAbsent (*this, field);

    StateReader r (data, sizeInBytes);
    int fixedEnd = 0;         // where the fixed fields taken so far end
    bool blockMissing = false; // the tagged block being walked is not in the data
    for (auto f = kFields.begin(); f != kFields.end(); ++f)
    {
        if (f->kind == Kind::tag)
        {
            blockMissing = r.remaining() < blockLength (f) || r.readInt() != f->tag;
            continue;
        }
        if (blockMissing)
            continue;
        if (f->presence == Presence::fixed)
        {
            fixedEnd += sizeOf (f->kind);
            if (r.totalSize() < fixedEnd)
                return;
        }
        if (f->presence == Presence::whileData && r.remaining() == 0)
            continue;
        f->restore (into, *f, r.read (f->kind));
    }
}
