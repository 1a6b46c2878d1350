/*
 * Defines the default settings, turns a settings value into a tree and reads one back with every
 * value checked. Reading starts from the defaults and passes each entry through Reader, which
 * stores a good value, notes an absent one in the caller's list and throws Invalid for a bad one.
 * Line graph nodes get a second pass in checkNodes, because their rules depend on each other and
 * on the node count. A setting must be handled alike in toValueTree, fromValueTree and operator==,
 * or it is lost or ignored somewhere.
 */
#include "MantaSettings.h"

#include "ArbEditor.h"
#include "IsoEditor.h"
#include "LayoutLeds.h"
#include "LineGraph.h"
#include "MapperGraph.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

// The body reads upLeft, upRight and numNodes, so these need their initial values before it runs.
MantaSettings::MantaSettings()
{
    for (int pad = 0; pad < LayoutLeds::numPads; ++pad)
        isoNote[static_cast<size_t> (pad)] = IsoEditor::isoNoteFor (pad, 30, upLeft, upRight);
    // std::copy does not check the destination's length, so the arrays must be at least as long as
    // the default tables copied into them.
    std::copy (std::begin (ArbEditor::defaultNotes), std::end (ArbEditor::defaultNotes), arbNote.begin());
    std::copy (std::begin (LayoutLeds::defaultPitchClassLeds), std::end (LayoutLeds::defaultPitchClassLeds), pitchClassLedArrayIso.begin());
    // Has to follow the copy above, so that both layouts start with the same pitch class LEDs.
    pitchClassLedArrayArb = pitchClassLedArrayIso;

    for (size_t i = 0; i < mapGraph.size(); ++i)
        mapGraph[i] = MapperGraph::resetValue (static_cast<int> (i));

    // Only the first numNodes slots are given a reset position; the others keep their initial
    // values.
    for (int i = 0; i < numNodes; ++i)
    {
        const auto node = LineGraph::resetNode (i, numNodes);
        nodeX[static_cast<size_t> (i)] = node.x;
        nodeY[static_cast<size_t> (i)] = node.y;
    }
}

namespace
{
// The letter is needed because an XML attribute name cannot begin with a digit.
juce::String entryName (size_t index)
{
    return "i" + juce::String (static_cast<int> (index));
}

template <typename T, size_t N>
juce::ValueTree arrayElement (const char* name, const std::array<T, N>& values)
{
    juce::ValueTree element (name);
    for (size_t i = 0; i < N; ++i)
    {
        // juce::var has no float type, so floats are widened to double. Integers are stored as
        // they are.
        if constexpr (std::is_floating_point_v<T>)
            element.setProperty (entryName (i), static_cast<double> (values[i]), nullptr);
        else
            element.setProperty (entryName (i), values[i], nullptr);
    }
    return element;
}

// A number written as text (from a file) or held as a number (a tree built in
// code). Text must be a number and nothing else.
std::optional<double> numberOf (const juce::var& value)
{
    // A bool counts as 0 or 1, so a tree straight from toValueTree reads the same as one parsed
    // from a file, where values arrive as text.
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return static_cast<double> (value);

    const auto text = value.toString().trim();
    if (text.isEmpty())
        return std::nullopt;

    auto start = text.getCharPointer();
    auto end = start;
    // readDoubleValue moves end past the characters it used, which shows below whether the whole
    // text was a number.
    const double number = juce::CharacterFunctions::readDoubleValue (end);
    // "12abc" stops at the "a" and is refused rather than read as 12. Infinity and NaN are refused
    // too, so the range checks that follow compare finite numbers only.
    if (end == start || ! end.isEmpty() || ! std::isfinite (number))
        return std::nullopt;
    return number;
}

// Reads one entry per call into a field that already holds its default, which stays when the entry
// is absent. The list of missing names is held by reference and must outlive the reader.
class Reader
{
public:
    explicit Reader (juce::StringArray& missingKeys) : missing (missingKeys) {}

    void readBool (const juce::ValueTree& node, const juce::String& label, const char* key, bool& field)
    {
        // Going through an int lets the whole number check refuse values such as 2. If the key is
        // absent, value still holds the field's own setting and is written back unchanged.
        int value = field ? 1 : 0;
        readInt (node, label, key, value, 0, 1, "0 or 1");
        field = value != 0;
    }

    void readInt (const juce::ValueTree& node, const juce::String& label, const char* key, int& field,
                  int lowest, int highest)
    {
        // Calls the private overload, which differs by its last argument, the wording used in the
        // error message.
        readInt (node, label, key, field, lowest, highest,
                 "a whole number from " + juce::String (lowest) + " to " + juce::String (highest));
    }

    // A value that must be one of a list: whole numbers exactly, a float as
    // the float the text reads as (0.2 is 0.2f).
    template <typename T, size_t N>
    void readFromList (const juce::ValueTree& node, const juce::String& label, const char* key, T& field,
                       const T (&allowed)[N])
    {
        if (auto number = readNumber (node, label, key))
        {
            // Whole numbers are compared as doubles: casting the text's value to int instead would
            // turn 2.5 into 2 and accept it.
            const auto matches = [&number] (T candidate) {
                if constexpr (std::is_floating_point_v<T>)
                    return static_cast<T> (*number) == candidate;
                else
                    return static_cast<double> (candidate) == *number;
            };
            const auto found = std::find_if (std::begin (allowed), std::end (allowed), matches);
            if (found == std::end (allowed))
            {
                juce::StringArray names;
                for (T candidate : allowed)
                    names.add (juce::String (candidate));
                reject (node, label, key, "one of " + names.joinIntoString (", "));
            }
            field = *found;
        }
    }

    void readFloat (const juce::ValueTree& node, const juce::String& label, const char* key, float& field,
                    float lowest, float highest)
    {
        if (auto number = readNumber (node, label, key))
        {
            // The range is checked in double before narrowing, so a number too big for a float is
            // refused and never converted.
            if (*number < static_cast<double> (lowest) || *number > static_cast<double> (highest))
                reject (node, label, key, "a number from " + juce::String (lowest) + " to " + juce::String (highest));
            field = static_cast<float> (*number);
        }
    }

    // One attribute "i0", "i1", ... per entry of a child element.
    template <typename T, size_t N>
    void readArray (const juce::ValueTree& root, const char* element, std::array<T, N>& field, T lowest, T highest)
    {
        // An absent element is listed once under its own name. If the element exists but lacks
        // single entries, each is listed by itself, such as "isoNote i5".
        const auto node = root.getChildWithName (element);
        if (! node.isValid())
        {
            missing.add (element);
            return;
        }
        for (size_t i = 0; i < N; ++i)
        {
            const auto label = juce::String (element) + " " + entryName (i);
            // The string made by entryName lives until the end of the full call expression, so the
            // raw pointer taken from it is valid throughout the call.
            if constexpr (std::is_floating_point_v<T>)
                readFloat (node, label, entryName (i).toRawUTF8(), field[i], lowest, highest);
            else
                readInt (node, label, entryName (i).toRawUTF8(), field[i], lowest, highest);
        }
    }

    // Callers rely on this never returning: readFromList dereferences its search result right
    // after a failed search would have ended here. It is static and public so that checkNodes can
    // use it without a reader.
    [[noreturn]] static void reject (const juce::ValueTree& node, const juce::String& label, const char* key,
                                     const juce::String& expectation)
    {
        const auto text = node.getProperty (key).toString();
        // A channel of 17 gives: channel = "17", expected a whole number from 1 to 16. The
        // offending text is cut to 40 characters to keep the message short.
        throw MantaSettings::Invalid (label + " = \"" + text.substring (0, 40) + "\", expected " + expectation);
    }

private:
    void readInt (const juce::ValueTree& node, const juce::String& label, const char* key, int& field,
                  int lowest, int highest, const juce::String& expectation)
    {
        if (auto number = readNumber (node, label, key))
        {
            // "3.0" passes as 3 and "3.5" is refused. The bounds are tested before the cast,
            // because converting a double that does not fit an int is undefined.
            if (*number != std::floor (*number) || *number < lowest || *number > highest)
                reject (node, label, key, expectation);
            field = static_cast<int> (*number);
        }
    }

    std::optional<double> readNumber (const juce::ValueTree& node, const juce::String& label, const char* key)
    {
        // Absent and unreadable are kept apart: an absent key is noted and the default stays,
        // while a key with empty or non-numeric text rejects the file.
        if (! node.hasProperty (key))
        {
            missing.add (label);
            return std::nullopt;
        }
        auto number = numberOf (node.getProperty (key));
        if (! number)
            reject (node, label, key, "a number");
        return number;
    }

    juce::StringArray& missing;
};

// Checks only the nodes in use, the first numNodes; positions in later slots may be anything
// finite.
void checkNodes (const MantaSettings& s, const juce::ValueTree& nodes)
{
    float previousX = 0.0f;
    for (int k = 0; k < s.numNodes; ++k)
    {
        const auto index = static_cast<size_t> (k);
        const juce::String xKey = "x" + juce::String (k);
        const juce::String yKey = "y" + juce::String (k);
        if (s.nodeX[index] < 0.0f || s.nodeX[index] > 210.0f)
            Reader::reject (nodes, "lineGraphNodes " + xKey, xKey.toRawUTF8(), "a number from 0 to 210");
        // Equal positions are allowed: x values 0, 50, 50 pass, while 0, 50, 40 are refused at x2.
        // The first node has none before it, so it is held to the bounds alone.
        if (k > 0 && s.nodeX[index] < previousX)
            Reader::reject (nodes, "lineGraphNodes " + xKey, xKey.toRawUTF8(), "no less than the node before it");
        if (s.nodeY[index] < 0.0f || s.nodeY[index] > 1.0f)
            Reader::reject (nodes, "lineGraphNodes " + yKey, yKey.toRawUTF8(), "a number from 0 to 1");
        previousX = s.nodeX[index];
    }
}
} // namespace

bool MantaSettings::operator== (const MantaSettings& o) const
{
    // std::tie builds tuples of references, so nothing is copied and the comparison stops at the
    // first difference. Floats must match exactly. A field left out here would be ignored by the
    // comparison.
    const auto fields = [] (const MantaSettings& s) {
        return std::tie (s.fastVel, s.channel, s.pollInterval, s.editMode, s.thin, s.slider0CC, s.slider1CC,
                         s.numMultiChannels, s.expressionMode, s.ccToUse, s.hirescc, s.exprOut, s.ledMantaModeIso,
                         s.upLeft, s.upRight, s.settingModeIso, s.ledMantaModeArb, s.settingModeArb, s.isoNote,
                         s.padLedArrayIso, s.pitchClassLedArrayIso, s.midiNoteLedArrayIso, s.arbNote,
                         s.padLedArrayArb, s.pitchClassLedArrayArb, s.midiNoteLedArrayArb, s.mapGraph, s.numNodes,
                         s.nodeX, s.nodeY);
    };
    return fields (*this) == fields (o);
}

juce::ValueTree MantaSettings::toValueTree() const
{
    // Single values become properties of the root and arrays become child elements. The nullptr
    // arguments mean that no undo manager records the changes.
    juce::ValueTree root ("dataTree");
    root.setProperty ("fastVel", fastVel, nullptr);
    root.setProperty ("channel", channel, nullptr);
    root.setProperty ("pollInterval", pollInterval, nullptr);
    root.setProperty ("editMode", editMode, nullptr);
    root.setProperty ("thin", static_cast<double> (thin), nullptr);
    root.setProperty ("slider0CC", slider0CC, nullptr);
    root.setProperty ("slider1CC", slider1CC, nullptr);
    root.setProperty ("numMultiChannels", numMultiChannels, nullptr);
    root.setProperty ("expressionMode", expressionMode, nullptr);
    root.setProperty ("ccToUse", ccToUse, nullptr);
    root.setProperty ("hirescc", hirescc, nullptr);
    root.setProperty ("exprOut", exprOut, nullptr);
    root.setProperty ("ledMantaModeIso", ledMantaModeIso, nullptr);
    root.setProperty ("upLeft", upLeft, nullptr);
    root.setProperty ("upRight", upRight, nullptr);
    root.setProperty ("settingModeIso", settingModeIso, nullptr);

    root.appendChild (arrayElement ("isoNote", isoNote), nullptr);
    root.appendChild (arrayElement ("padLedArrayIso", padLedArrayIso), nullptr);
    root.appendChild (arrayElement ("pitchClassLedArrayIso", pitchClassLedArrayIso), nullptr);
    root.appendChild (arrayElement ("midiNoteLedArrayIso", midiNoteLedArrayIso), nullptr);

    root.setProperty ("ledMantaModeArb", ledMantaModeArb, nullptr);
    root.setProperty ("settingModeArb", settingModeArb, nullptr);

    root.appendChild (arrayElement ("arbNote", arbNote), nullptr);
    root.appendChild (arrayElement ("padLedArrayArb", padLedArrayArb), nullptr);
    root.appendChild (arrayElement ("pitchClassLedArrayArb", pitchClassLedArrayArb), nullptr);
    root.appendChild (arrayElement ("midiNoteLedArrayArb", midiNoteLedArrayArb), nullptr);
    root.appendChild (arrayElement ("mapGraph", mapGraph), nullptr);

    juce::ValueTree nodes ("lineGraphNodes");
    nodes.setProperty ("numNodes", numNodes, nullptr);
    root.appendChild (nodes, nullptr);
    // A ValueTree is a handle to shared data, so properties set on nodes after it was appended
    // still appear under root. All slots are written, including those past numNodes.
    for (size_t k = 0; k < nodeX.size(); ++k)
    {
        nodes.setProperty ("x" + juce::String (static_cast<int> (k)), static_cast<double> (nodeX[k]), nullptr);
        nodes.setProperty ("y" + juce::String (static_cast<int> (k)), static_cast<double> (nodeY[k]), nullptr);
    }
    return root;
}

MantaSettings MantaSettings::fromValueTree (const juce::ValueTree& root, juce::StringArray& missingKeys)
{
    // Checked first, because a tree of another type would otherwise just look like one with every
    // entry missing and load as plain defaults.
    if (! root.hasType ("dataTree"))
        throw Invalid ("its root element is <" + root.getType().toString() + ">, not <dataTree>");

    // Starts out as the defaults and is returned only when no check has thrown, so a caller never
    // receives a half-read value.
    MantaSettings s;
    Reader r (missingKeys);

    r.readBool (root, "fastVel", "fastVel", s.fastVel);
    r.readInt (root, "channel", "channel", s.channel, 1, 16);
    r.readInt (root, "pollInterval", "pollInterval", s.pollInterval, 1, 6);
    r.readInt (root, "editMode", "editMode", s.editMode, 1, 4);
    // These settings accept only the listed values, so a number between two entries is refused and
    // not rounded to the nearest.
    r.readFromList (root, "thin", "thin", s.thin, thinningValues);
    r.readFromList (root, "slider0CC", "slider0CC", s.slider0CC, controllerNumbers);
    r.readFromList (root, "slider1CC", "slider1CC", s.slider1CC, controllerNumbers);
    r.readInt (root, "numMultiChannels", "numMultiChannels", s.numMultiChannels, 2, 16);
    r.readInt (root, "expressionMode", "expressionMode", s.expressionMode, 1, 4);
    r.readFromList (root, "ccToUse", "ccToUse", s.ccToUse, padControllerNumbers);
    r.readBool (root, "hirescc", "hirescc", s.hirescc);
    r.readBool (root, "exprOut", "exprOut", s.exprOut);
    r.readInt (root, "ledMantaModeIso", "ledMantaModeIso", s.ledMantaModeIso, 0, 2);
    r.readInt (root, "upLeft", "upLeft", s.upLeft, -12, 12);
    r.readInt (root, "upRight", "upRight", s.upRight, -12, 12);
    r.readInt (root, "settingModeIso", "settingModeIso", s.settingModeIso, 1, 3);
    r.readInt (root, "ledMantaModeArb", "ledMantaModeArb", s.ledMantaModeArb, 0, 2);
    r.readInt (root, "settingModeArb", "settingModeArb", s.settingModeArb, 1, 3);

    r.readArray (root, "isoNote", s.isoNote, -150, 210);
    r.readArray (root, "padLedArrayIso", s.padLedArrayIso, 0, 2);
    r.readArray (root, "pitchClassLedArrayIso", s.pitchClassLedArrayIso, 0, 2);
    r.readArray (root, "midiNoteLedArrayIso", s.midiNoteLedArrayIso, 0, 2);
    r.readArray (root, "arbNote", s.arbNote, -150, 210);
    r.readArray (root, "padLedArrayArb", s.padLedArrayArb, 0, 2);
    r.readArray (root, "pitchClassLedArrayArb", s.pitchClassLedArrayArb, 0, 2);
    r.readArray (root, "midiNoteLedArrayArb", s.midiNoteLedArrayArb, 0, 2);
    // The element type is deduced from the array and from both bounds, so they must agree: a float
    // array needs 0.0f and 128.0f, not 0 and 128.
    r.readArray (root, "mapGraph", s.mapGraph, 0.0f, 128.0f);

    const auto nodes = root.getChildWithName ("lineGraphNodes");
    // Without this element the default nodes stay as a set and the node check is skipped, as
    // nothing in them came from the file.
    if (! nodes.isValid())
    {
        missingKeys.add ("lineGraphNodes");
        return s;
    }

    // The upper limit must not exceed the length of nodeX and nodeY, because checkNodes uses
    // numNodes to index them.
    r.readInt (nodes, "lineGraphNodes numNodes", "numNodes", s.numNodes, 2, 10);
    // Any number that fits a float is accepted at this stage, since slots past numNodes may hold
    // unused positions; checkNodes applies the real limits to the rest.
    const float huge = std::numeric_limits<float>::max();
    for (size_t k = 0; k < s.nodeX.size(); ++k)
    {
        const juce::String xKey = "x" + juce::String (static_cast<int> (k));
        const juce::String yKey = "y" + juce::String (static_cast<int> (k));
        r.readFloat (nodes, "lineGraphNodes " + xKey, xKey.toRawUTF8(), s.nodeX[k], -huge, huge);
        r.readFloat (nodes, "lineGraphNodes " + yKey, yKey.toRawUTF8(), s.nodeY[k], -huge, huge);
    }
    // Runs after the loop because it needs the final node count and compares each position with
    // the one before it.
    checkNodes (s, nodes);
    return s;
}
