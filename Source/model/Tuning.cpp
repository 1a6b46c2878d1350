#include "Tuning.h"

#include "OutsideText.h"
#include "StrictNumber.h"

#include <cmath>

#include <sys/stat.h>
#include <limits>

namespace scala
{
namespace
{
// The lines of a text, numbered from 1. Scala files come from every system:
// a line ends with LF (Unix), CR LF (DOS) or a lone CR (the Mac before OS X).
struct Line
{
    int number = 0;
    juce::String text;
};

class Lines
{
public:
    explicit Lines (const juce::String& text)
    {
        // A byte-order mark, which some editors put first in a UTF-8 file, is
        // no part of the first line.
        auto p = text.getCharPointer();
        if (*p == byteOrderMark)
            ++p;
        // A final line end ends the last line; it starts no empty one.
        while (! p.isEmpty())
        {
            const auto start = p;
            while (! p.isEmpty() && *p != '\n' && *p != '\r')
                ++p;
            lines.push_back ({ static_cast<int> (lines.size()) + 1, juce::String (start, p) });
            const bool carriageReturn = *p == '\r';
            if (! p.isEmpty())
                ++p;
            if (carriageReturn && *p == '\n')
                ++p;
        }
    }

    // The next line that is not a comment; blank lines too unless skipped.
    std::optional<Line> next (bool skipBlank)
    {
        while (position < lines.size())
        {
            const auto& line = lines[position++];
            if (line.text.startsWithChar ('!'))
                continue;
            if (skipBlank && line.text.trim().isEmpty())
                continue;
            return line;
        }
        return std::nullopt;
    }

    int afterLast() const { return static_cast<int> (lines.size()) + 1; }

    // The first line holding a control character, or 0.
    int lineWithControlCharacter() const
    {
        for (const auto& line : lines)
            for (auto p = line.text.getCharPointer(); ! p.isEmpty(); ++p)
                if ((*p < 0x20 && *p != '\t') || *p == 0x7f)
                    return line.number;
        return 0;
    }

private:
    static constexpr juce::juce_wchar byteOrderMark = 0xfeff;

    std::vector<Line> lines;
    size_t position = 0;
};

struct Failure
{
    Refusal refusal;
};

[[noreturn]] void refuse (int line, const juce::String& reason)
{
    throw Failure { { line, reason } };
}

// The first word of a line: what comes before the first space or tab.
juce::String firstWord (const Line& line)
{
    const auto text = line.text.trimStart();
    const int end = text.indexOfAnyOf (" \t");
    return end < 0 ? text : text.substring (0, end);
}

// What follows the first word, the spaces before it taken off.
juce::String afterFirstWord (const Line& line)
{
    const auto text = line.text.trimStart();
    const int end = text.indexOfAnyOf (" \t");
    return end < 0 ? juce::String() : text.substring (end).trimStart();
}

juce::String quoted (const juce::String& word)
{
    return "\"" + word.substring (0, 20) + "\"";
}

bool allDigits (const juce::String& s)
{
    return s.isNotEmpty() && s.containsOnly ("0123456789");
}

// A whole number, perhaps signed, within the bounds; else the line is refused.
int wholeNumber (const Line& line, const juce::String& what, int lowest, int highest)
{
    const auto word = firstWord (line);
    const auto value = strictnumber::whole (word);
    if (! value)
        refuse (line.number, what + " must be a whole number, not " + quoted (word));
    if (*value < lowest || *value > highest)
        refuse (line.number, what + " must be from " + juce::String (lowest) + " to " + juce::String (highest)
                                 + ", not " + quoted (word));
    return static_cast<int> (*value);
}

// Cents beyond this are refused: far beyond hearing, and small enough that
// every degree of a scale of them stays finite.
constexpr int mostCents = 999999999;

// A pitch: cents when it holds a point, else a ratio n/d or a whole number n.
double pitchInCents (const Line& line)
{
    const auto word = firstWord (line);
    if (word.isEmpty())
        refuse (line.number, "a pitch is missing");

    // Cents as Scala writes them: no exponent.
    if (word.containsChar ('.'))
    {
        const auto cents = strictnumber::decimal (word, strictnumber::Exponent::refused);
        if (! cents)
            refuse (line.number, quoted (word) + " is neither cents nor a ratio");
        if (std::abs (*cents) > static_cast<double> (mostCents))
            refuse (line.number, quoted (word) + " is more than " + juce::String (mostCents) + " cents from 1/1");
        return *cents;
    }

    const int slash = word.indexOfChar ('/');
    const auto numerator = slash < 0 ? word : word.substring (0, slash);
    const auto denominator = slash < 0 ? juce::String ("1") : word.substring (slash + 1);
    if (! allDigits (numerator) || ! allDigits (denominator))
        refuse (line.number, quoted (word) + " is neither cents nor a ratio");
    // The format ends a pitch at a space and takes the rest as a comment,
    // which would read "3 / 2" as 3/1, an octave and a fifth; whoever wrote
    // it meant 3/2 and is told so rather than hearing a wrong pitch.
    if (const auto rest = afterFirstWord (line); slash < 0 && rest.startsWithChar ('/'))
    {
        const auto meant = rest.substring (1).trimStart().initialSectionContainingOnly ("0123456789");
        refuse (line.number, "a ratio is written without spaces, as "
                                 + (meant.isEmpty() ? juce::String ("3/2") : (numerator + "/" + meant).substring (0, 32)));
    }
    // Beyond 15 digits a double no longer holds every whole number.
    if (numerator.length() > 15 || denominator.length() > 15)
        refuse (line.number, "the ratio " + quoted (word) + " has more than 15 digits");
    const auto n = strictnumber::whole (numerator), d = strictnumber::whole (denominator);
    if (! n || ! d || *n <= 0 || *d <= 0)
        refuse (line.number, "the ratio " + quoted (word) + " is not above 0");
    return 1200.0 * std::log2 (static_cast<double> (*n) / static_cast<double> (*d));
}

void refuseControlCharacters (const Lines& lines)
{
    if (const int line = lines.lineWithControlCharacter(); line != 0)
        refuse (line, "it holds a control character; a Scala file is text");
}

void refuseWhenLarger (const juce::String& text, int largest)
{
    if (static_cast<int> (text.getNumBytesAsUTF8()) > largest)
        refuse (1, "the file is larger than " + juce::String (largest / 1024) + " KB");
}
} // namespace

double Scale::centsOf (int degree) const
{
    const int n = size();
    const int period = degree >= 0 ? degree / n : -((-degree + n - 1) / n);
    const int step = degree - period * n;
    return period * cents.back() + (step == 0 ? 0.0 : cents[static_cast<size_t> (step - 1)]);
}

ScaleParse parseScale (const juce::String& text)
{
    try
    {
        refuseWhenLarger (text, largestScaleText);
        Lines lines (text);
        refuseControlCharacters (lines);

        Scale scale;
        const auto description = lines.next (false);
        if (! description)
            refuse (lines.afterLast(), "the description line is missing");
        scale.description = description->text.trim();

        const auto countLine = lines.next (true);
        if (! countLine)
            refuse (lines.afterLast(), "the number of notes is missing");
        const int count = wholeNumber (*countLine, "the number of notes", 1, 4096);

        int periodLine = 0;
        for (int k = 0; k < count; ++k)
        {
            const auto line = lines.next (true);
            if (! line)
                refuse (lines.afterLast(), "the file ends after " + juce::String (k) + " of " + juce::String (count) + " pitches");
            scale.cents.push_back (pitchInCents (*line));
            periodLine = line->number;
        }
        if (const auto extra = lines.next (true))
            refuse (extra->number, "there are more pitches than the " + juce::String (count) + " the file counts");
        if (! (scale.cents.back() > 0.0))
            refuse (periodLine, "the last pitch is the period and must lie above 1/1");
        return { scale, {} };
    }
    catch (const Failure& f)
    {
        return { std::nullopt, f.refusal };
    }
}

MappingParse parseMapping (const juce::String& text)
{
    try
    {
        refuseWhenLarger (text, largestMappingText);
        Lines lines (text);
        refuseControlCharacters (lines);

        const auto nextLine = [&lines] (const char* what) {
            auto line = lines.next (true);
            if (! line)
                refuse (lines.afterLast(), juce::String (what) + " is missing");
            return *line;
        };

        KeyboardMapping m;
        m.size = wholeNumber (nextLine ("the map size"), "the map size", 0, 1024);
        m.firstNote = wholeNumber (nextLine ("the first note"), "the first note", 0, 127);
        const auto lastLine = nextLine ("the last note");
        m.lastNote = wholeNumber (lastLine, "the last note", m.firstNote, 127);
        m.middleNote = wholeNumber (nextLine ("the middle note"), "the middle note", 0, 127);
        m.referenceNote = wholeNumber (nextLine ("the reference note"), "the reference note", 0, 127);

        const auto frequencyLine = nextLine ("the reference frequency");
        const auto frequency = strictnumber::decimal (firstWord (frequencyLine));
        if (! frequency)
            refuse (frequencyLine.number, "the reference frequency must be a number, not " + quoted (firstWord (frequencyLine)));
        m.referenceFrequency = *frequency;
        if (! (m.referenceFrequency >= 1.0 && m.referenceFrequency <= 20000.0))
            refuse (frequencyLine.number, "the reference frequency must be from 1 to 20000 Hz");

        m.octaveDegree = wholeNumber (nextLine ("the octave degree"), "the octave degree", 0, 4096);

        // Keys missing at the end of the mapping are unmapped.
        for (int k = 0; k < m.size; ++k)
        {
            const auto line = lines.next (true);
            if (! line)
                break;
            if (firstWord (*line).equalsIgnoreCase ("x"))
                m.degrees.push_back (KeyboardMapping::unmapped);
            else
                m.degrees.push_back (wholeNumber (*line, "a mapped degree", 0, 4096));
        }
        m.degrees.resize (static_cast<size_t> (m.size), KeyboardMapping::unmapped);
        if (const auto extra = lines.next (true))
            refuse (extra->number, "there are more keys than the map size " + juce::String (m.size));
        return { m, {} };
    }
    catch (const Failure& f)
    {
        return { std::nullopt, f.refusal };
    }
}

FileText readFile (const juce::File& file, int largest)
{
    struct stat status {};
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return { std::nullopt, "there is no such file" };
    if (! S_ISREG (status.st_mode))
        return { std::nullopt, "it is not a file" };
    if (status.st_size > largest)
        return { std::nullopt, "it is larger than " + juce::String (largest / 1024) + " KB" };
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return { std::nullopt, "it cannot be read" };
    return { textOfBytes (bytes), {} };
}

juce::String textOfBytes (const juce::MemoryBlock& bytes)
{
    // Scala files older than UTF-8 are often ISO 8859-1 in their comments.
    return outsidetext::utf8ElseLatin1 (bytes.getData(), bytes.getSize());
}
} // namespace scala

namespace
{
constexpr double middleC = 261.625565;

double pitchOfFrequency (double hz)
{
    return 69.0 + 12.0 * std::log2 (hz / 440.0);
}

// A pitch this far from MIDI's notes, in semitones, is far beyond hearing
// and beyond any note and bend; only an absurd scale (a degree of millions
// of cents) gives one. Such a key plays nothing, so that every key that
// plays has a finite frequency above zero.
constexpr double farthestPitch = 10000.0;

int floorDivide (int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

constexpr int noClass = -1;
constexpr int classOfC = 3; // in the LED table, where A is 0

int twelveToneClassOf (int key)
{
    return (key + classOfC) % 12;
}

// Each degree's entry in the LED table: every class goes to the degree
// nearest its place in the period (ties to the lower degree), so degree 0
// always shows C and no class is shown twice in a period.
std::vector<int> pitchClassesOfDegrees (const scala::Scale& scale)
{
    const int size = scale.size();
    std::vector<int> classes (static_cast<size_t> (size), noClass);
    const double period = size > 0 ? scale.cents.back() : 0.0;
    if (! (period > 0.0))
    {
        // A scale that does not rise has no place for a class: only degree 0 shows C.
        if (size > 0)
            classes[0] = classOfC;
        return classes;
    }

    std::array<int, 12> nearestDegree;
    std::array<double, 12> nearestDistance;
    nearestDegree.fill (noClass);
    nearestDistance.fill (1.0);
    for (int degree = 0; degree < size; ++degree)
    {
        const double twelfths = 12.0 * scale.centsOf (degree) / period;
        if (! std::isfinite (twelfths))
            continue;
        const double nearest = std::round (twelfths);
        const double distance = std::abs (twelfths - nearest);
        const int semitone = static_cast<int> (std::fmod (std::fmod (nearest, 12.0) + 12.0, 12.0));
        if (distance < nearestDistance[static_cast<size_t> (semitone)])
        {
            nearestDistance[static_cast<size_t> (semitone)] = distance;
            nearestDegree[static_cast<size_t> (semitone)] = degree;
        }
    }
    for (int semitone = 0; semitone < 12; ++semitone)
        if (const int degree = nearestDegree[static_cast<size_t> (semitone)]; degree != noClass)
            classes[static_cast<size_t> (degree)] = (semitone + classOfC) % 12;
    return classes;
}
} // namespace

Tuning::Tuning()
{
    for (int key = 0; key < numKeys; ++key)
    {
        const auto k = static_cast<size_t> (key);
        pitches[k] = key;
        mapped[k] = true;
        degrees[k] = { (key % 12), key / 12 - 1 };
        pitchClasses[k] = twelveToneClassOf (key);
    }
    name = "12-TET";
}

Tuning Tuning::of (const scala::Scale& scale, const std::optional<scala::KeyboardMapping>& mapping)
{
    scala::KeyboardMapping m;
    m.middleNote = 60;
    m.referenceNote = 60;
    m.referenceFrequency = middleC;
    if (mapping)
        m = *mapping;

    // The scale degree a key plays, if any. Each repetition of the map moves
    // by its octave degree; 0 there means the scale's period, its last degree.
    const int repetitionDegrees = m.octaveDegree == 0 ? scale.size() : m.octaveDegree;
    const auto degreeOfKey = [&m, repetitionDegrees] (int key) -> std::optional<int> {
        if (key < m.firstNote || key > m.lastNote)
            return std::nullopt;
        const int fromMiddle = key - m.middleNote;
        if (m.size == 0)
            return fromMiddle;
        const int repetition = floorDivide (fromMiddle, m.size);
        const int entry = m.degrees[static_cast<size_t> (fromMiddle - repetition * m.size)];
        if (entry == scala::KeyboardMapping::unmapped)
            return std::nullopt;
        return entry + repetition * repetitionDegrees;
    };

    Tuning t;
    t.name = scale.description.isNotEmpty() ? scale.description : juce::String (scale.size()) + "-note scale";
    t.twelveTone = true;

    // The reference key's degree, mapped or not, fixes the frequencies; an
    // unmapped reference key counts as the degree its place would give.
    auto referenceDegree = degreeOfKey (m.referenceNote);
    if (! referenceDegree)
        referenceDegree = m.referenceNote - m.middleNote;
    const double referenceCents = scale.centsOf (*referenceDegree);
    // Worked out in pitch, not in Hz: a frequency of a far degree would
    // overflow before its pitch could be seen to be out of reach.
    const double referencePitch = pitchOfFrequency (m.referenceFrequency);

    const auto classOfDegree = pitchClassesOfDegrees (scale);
    for (int key = 0; key < numKeys; ++key)
    {
        const auto k = static_cast<size_t> (key);
        const auto degree = degreeOfKey (key);
        const double pitch = degree ? referencePitch + (scale.centsOf (*degree) - referenceCents) / 100.0 : 0.0;
        t.mapped[k] = degree.has_value() && std::abs (pitch) <= farthestPitch;
        if (! t.mapped[k])
        {
            t.twelveTone = false;
            continue;
        }
        t.pitches[k] = pitch;
        t.degrees[k] = { *degree - floorDivide (*degree, scale.size()) * scale.size(), floorDivide (*degree, scale.size()) + 4 };
        t.pitchClasses[k] = classOfDegree[static_cast<size_t> (t.degrees[k].degree)];
        if (std::abs (t.pitches[k] - key) > 1.0e-4)
            t.twelveTone = false;
    }
    return t;
}

MadeTuning Tuning::of (const TuningSettings& texts)
{
    // Saved as attributes, the texts grow by XML's escapes; what a settings
    // file may hold bounds them as saved, so a saved file always loads again.
    juce::XmlElement saved ("tuning");
    saved.setAttribute ("scale", texts.scale);
    saved.setAttribute ("mapping", texts.mapping);
    if (saved.toString().getNumBytesAsUTF8() > static_cast<size_t> (scala::largestScaleText + scala::largestMappingText))
        return { std::nullopt, "the scale and mapping are too large to be kept in a settings file" };

    auto scale = scala::Scale { "12-TET", {} };
    if (texts.scale.isEmpty())
        for (int step = 1; step <= 12; ++step)
            scale.cents.push_back (100.0 * step);
    else
    {
        auto parsed = scala::parseScale (texts.scale);
        if (! parsed.scale)
            return { std::nullopt, "its scale, " + parsed.refusal.describe() };
        scale = std::move (*parsed.scale);
    }

    std::optional<scala::KeyboardMapping> mapping;
    if (texts.mapping.isNotEmpty())
    {
        auto parsed = scala::parseMapping (texts.mapping);
        if (! parsed.mapping)
            return { std::nullopt, "its mapping, " + parsed.refusal.describe() };
        mapping = std::move (parsed.mapping);
        if (mapping->size > 0 && mapping->octaveDegree > scale.size())
            return { std::nullopt, "its mapping's octave degree, " + juce::String (mapping->octaveDegree)
                                       + ", lies beyond the scale's " + juce::String (scale.size()) + " degrees" };
    }
    return { of (scale, mapping), {} };
}

std::optional<double> Tuning::pitchOf (int key) const
{
    if (key < 0 || key >= numKeys || ! mapped[static_cast<size_t> (key)])
        return std::nullopt;
    return pitches[static_cast<size_t> (key)];
}

std::optional<double> Tuning::frequencyOf (int key) const
{
    if (const auto pitch = pitchOf (key))
        return 440.0 * std::pow (2.0, (*pitch - 69.0) / 12.0);
    return std::nullopt;
}

std::optional<Tuning::DegreeInPeriod> Tuning::degreeOf (int key) const
{
    if (key < 0 || key >= numKeys || ! mapped[static_cast<size_t> (key)])
        return std::nullopt;
    return degrees[static_cast<size_t> (key)];
}

std::optional<int> Tuning::pitchClassOf (int key) const
{
    if (key < 0 || key >= numKeys || ! mapped[static_cast<size_t> (key)] || pitchClasses[static_cast<size_t> (key)] == noClass)
        return std::nullopt;
    return pitchClasses[static_cast<size_t> (key)];
}

LiveTuning::LiveTuning()
{
    for (int key = 0; key < Tuning::numKeys; ++key)
    {
        pitches[static_cast<size_t> (key)].store (static_cast<float> (key));
        classes[static_cast<size_t> (key)].store (twelveToneClassOf (key));
    }
}

void LiveTuning::set (const TuningSettings& texts)
{
    auto next = Tuning::of (texts);
    if (! next.tuning)
        return;

    std::lock_guard<std::mutex> lock (mutex);
    if (texts.scale == current.scale && texts.mapping == current.mapping)
        return;
    current = texts;
    made = *next.tuning;
    for (int key = 0; key < Tuning::numKeys; ++key)
    {
        const auto pitch = made.pitchOf (key);
        pitches[static_cast<size_t> (key)].store (pitch ? static_cast<float> (*pitch) : std::numeric_limits<float>::quiet_NaN());
        classes[static_cast<size_t> (key)].store (made.pitchClassOf (key).value_or (noClass));
    }
    bends.store (! made.isTwelveTone());
    changes.fetch_add (1);
}

TuningSettings LiveTuning::texts() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return current;
}

Tuning LiveTuning::tuning() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return made;
}

juce::String LiveTuning::labelOf (int key) const
{
    std::lock_guard<std::mutex> lock (mutex);
    if (made.isTwelveTone() || key < 0 || key >= Tuning::numKeys)
        return {};
    if (const auto d = made.degreeOf (key))
        return juce::String (d->degree) + juce::String::fromUTF8 ("\xc2\xb7") + juce::String (d->period);
    return "x";
}

std::optional<float> LiveTuning::pitchOf (int key) const
{
    if (key < 0 || key >= Tuning::numKeys)
        return std::nullopt;
    const float pitch = pitches[static_cast<size_t> (key)].load();
    if (std::isnan (pitch))
        return std::nullopt;
    return pitch;
}
