#pragma once

#include "SettingsRecords.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

// Tunings in the Scala formats every microtonal synthesiser and archive
// uses: a scale (".scl": a description, a count, then each degree's pitch
// above 1/1 as cents or a ratio, the last one being the period) and a
// keyboard mapping (".kbm": which MIDI key plays which scale degree, and
// the frequency of one key). Text from files is untrusted: every refusal
// names the line and the reason.
namespace scala
{
// What a refused text is told: its line (1 for the first) and why.
struct Refusal
{
    int line = 0;
    juce::String reason;

    juce::String describe() const { return "line " + juce::String (line) + ": " + reason; }
};

struct Scale
{
    juce::String description;
    // The pitch of degrees 1..n above degree 0, in cents; the last is the period.
    std::vector<double> cents;

    // The pitch of any degree, in cents above degree 0, periods repeating.
    double centsOf (int degree) const;
    int size() const { return static_cast<int> (cents.size()); }
};

struct KeyboardMapping
{
    static constexpr int unmapped = -1;

    int size = 0;          // 0: every key one degree further than the key below it
    int firstNote = 0;
    int lastNote = 127;
    int middleNote = 60;   // the key of degree 0
    int referenceNote = 69;
    double referenceFrequency = 440.0;
    int octaveDegree = 0;  // the degree one repetition of the mapping moves by; 0: the scale's period
    std::vector<int> degrees; // by key from the middle note; unmapped for 'x'
};

// A scale or mapping text is refused above this size; together with the
// rest of the settings, a ".manta" file holding both stays within what a
// settings file may be.
constexpr int largestScaleText = 24 * 1024;
constexpr int largestMappingText = 8 * 1024;

// Parses the text of a file; either the result or the refusal.
struct ScaleParse
{
    std::optional<Scale> scale;
    Refusal refusal;
};
struct MappingParse
{
    std::optional<KeyboardMapping> mapping;
    Refusal refusal;
};

ScaleParse parseScale (const juce::String& text);
MappingParse parseMapping (const juce::String& text);

// A file's bytes as text: UTF-8 where they are, else Latin-1 (as older
// Scala files are written).
juce::String textOfBytes (const juce::MemoryBlock& bytes);

// Reads a scale or mapping file of at most `largest` bytes: its text, or
// why not as the end of a sentence. Only a regular file is opened, so no
// pipe or device can make the reader wait.
struct FileText
{
    std::optional<juce::String> text;
    juce::String whyNot;
};
FileText readFile (const juce::File& file, int largest);
} // namespace scala

// What each MIDI key plays: a pitch in MIDI note units (69.0 is 440 Hz,
// 60.5 a quarter tone above middle C) or nothing. Made on the message
// thread from a scale and an optional mapping; the engine reads a copy.
class Tuning final
{
public:
    static constexpr int numKeys = 128;

    // Equal temperament of twelve steps, A 440: every key its own pitch.
    Tuning();

    // The scale without a mapping: key 60 is degree 0 at 261.625565 Hz and
    // each key up or down one degree, as Scala does.
    static Tuning of (const scala::Scale& scale, const std::optional<scala::KeyboardMapping>& mapping = std::nullopt);

    // The tuning saved texts give: the scale (twelve equal steps when there
    // is none) through the mapping (the default when there is none); or why
    // they give none, naming the text and its line.
    static struct MadeTuning of (const TuningSettings& texts);

    // The key's frequency in Hz, or nothing for a key that plays no degree.
    std::optional<double> frequencyOf (int key) const;
    // The same as a pitch in MIDI note units.
    std::optional<double> pitchOf (int key) const;

    // For labels: the key's degree in the scale and its period, the period
    // of degree 0 counted as the fourth (as middle C is C4); nothing for a
    // key that plays no degree.
    struct DegreeInPeriod
    {
        int degree = 0;
        int period = 4;
    };
    std::optional<DegreeInPeriod> degreeOf (int key) const;

    // The entry of a layout's pitch-class colours (0 is A, 3 is C) that a
    // key shows, or nothing. In twelve equal steps that is the key's own
    // class. In any other scale the key's degree decides: degree 0 shows C's
    // colour, and each of the twelve classes is shown by the one degree
    // nearest its place in the period (a twelfth of the period per class),
    // so a 31-note scale lights its C, its E flat, its A once per period
    // and leaves the degrees between dark.
    std::optional<int> pitchClassOf (int key) const;

    // Every key plays its own note in equal temperament (within a hundredth
    // of a cent): no bend is needed anywhere.
    bool isTwelveTone() const { return twelveTone; }

    const juce::String& description() const { return name; }

private:
    std::array<double, numKeys> pitches {};
    std::array<bool, numKeys> mapped {};
    std::array<DegreeInPeriod, numKeys> degrees {};
    std::array<int, numKeys> pitchClasses {};
    bool twelveTone = true;
    juce::String name;
};

struct MadeTuning
{
    std::optional<Tuning> tuning;
    juce::String whyNot;
};

// The tuning that plays, shared by the message thread (which sets it) and
// the engine thread (which reads each key's pitch as a note starts). The
// texts and the tuning made from them change together under a lock the
// engine never takes; the engine reads the keys' pitches from atomics.
class LiveTuning final
{
public:
    LiveTuning();

    // Plays the texts' tuning; texts that make none (which a file loaded or a
    // file chosen was checked for first) leave everything as it was.
    void set (const TuningSettings& texts);
    TuningSettings texts() const;
    Tuning tuning() const;

    // A pad label: the key's degree and period ("7·4"), "x" for a key that
    // plays nothing; empty in twelve equal steps, where note names serve.
    juce::String labelOf (int key) const;

    // For the engine: a key's pitch in MIDI note units, or nothing for a key
    // that plays no degree.
    std::optional<float> pitchOf (int key) const;
    // For the LEDs, from either thread: Tuning::pitchClassOf, with -1 for a
    // key that shows no class.
    const std::atomic<int>* pitchClasses() const { return classes.data(); }
    // Some key plays off its equal-tempered pitch, or not at all: notes
    // need bends, and receivers need to be told their bend range.
    bool needsBends() const { return bends.load(); }
    // Counts the changes of tuning, so that notes started under one end
    // before another plays.
    int generation() const { return changes.load(); }

private:
    mutable std::mutex mutex;
    TuningSettings current;
    Tuning made;
    std::array<std::atomic<float>, Tuning::numKeys> pitches;
    std::array<std::atomic<int>, Tuning::numKeys> classes;
    std::atomic<bool> bends { false };
    std::atomic<int> changes { 0 };
};
