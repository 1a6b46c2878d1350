#include "MantaSettings.h"

#include "StrictNumber.h"
#include "Tuning.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>

namespace
{
using namespace setting;

juce::String entryName (size_t index)
{
    return "i" + juce::String (static_cast<int> (index));
}

juce::String nodeKey (char axis, size_t index)
{
    return juce::String::charToString (axis) + juce::String (static_cast<int> (index));
}

// Floats are written as the double of the float, as JUCE's var holds them.
juce::var toVar (float value) { return static_cast<double> (value); }
juce::var toVar (int value) { return value; }
juce::var toVar (bool value) { return value; }
// An LED colour is saved as its number: 0 off, 1 yellow, 2 red.
juce::var toVar (LedColour colour) { return numberOf (colour); }

// Builds the file's tree from a record.
class TreeWriter
{
public:
    explicit TreeWriter (juce::ValueTree& rootToFill) : root (rootToFill) {}

    void operator() (const Flag& rule, bool value) { root.setProperty (rule.key, toVar (value), nullptr); }
    void operator() (const WholeNumber& rule, int value) { root.setProperty (rule.key, toVar (value), nullptr); }

    template <typename Mode>
    void operator() (const ModeNumber<Mode>& rule, Mode value)
    {
        root.setProperty (rule.key, numberOf (value), nullptr);
    }

    template <typename T, size_t N>
    void operator() (const OneOf<T, N>& rule, T value)
    {
        root.setProperty (rule.key, toVar (value), nullptr);
    }

    template <typename T, size_t N>
    void operator() (const Entries<T>& rule, const std::array<T, N>& values)
    {
        juce::ValueTree element (rule.element);
        for (size_t i = 0; i < std::min (rule.saved, N); ++i)
            element.setProperty (entryName (i), toVar (values[i]), nullptr);
        root.appendChild (element, nullptr);
    }

    void operator() (const WholeNumberIn& rule, int value)
    {
        childNamed (rule.element).setProperty (rule.key, value, nullptr);
    }

    template <size_t N>
    void operator() (const NodeSlots& rule, const std::array<LineGraphSettings::Node, N>& nodes)
    {
        auto element = childNamed (rule.element);
        for (size_t k = 0; k < std::min (rule.saved, N); ++k)
        {
            element.setProperty (nodeKey ('x', k), toVar (nodes[k].x), nullptr);
            element.setProperty (nodeKey ('y', k), toVar (nodes[k].y), nullptr);
        }
    }

    void operator() (const TextIn& rule, const juce::String& text)
    {
        if (text.isNotEmpty())
            childNamed (rule.element).setProperty (rule.key, text, nullptr);
    }

private:
    juce::ValueTree childNamed (const char* name)
    {
        auto child = root.getChildWithName (name);
        if (! child.isValid())
        {
            child = juce::ValueTree (name);
            root.appendChild (child, nullptr);
        }
        return child;
    }

    juce::ValueTree& root;
};

// A number written as text (from a file) or held as a number (a tree built in
// code). Text must be a number and nothing else; the spaces around it that
// files written by hand or by older releases may hold are taken.
std::optional<double> numberOf (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return static_cast<double> (value);
    return strictnumber::decimal (value.toString().trim());
}

[[noreturn]] void reject (const juce::ValueTree& node, const juce::String& label, const juce::String& key,
                          const juce::String& expectation)
{
    const auto text = node.getProperty (juce::Identifier (key)).toString();
    throw MantaSettings::Invalid (label + " = \"" + text.substring (0, 40) + "\", expected " + expectation);
}

// Reads a record from the file's tree, checking every value. Root attributes
// are read in a first pass and child elements in a second, so that missing
// keys are named in the order of the file's attributes, then its elements.
class TreeReader
{
public:
    enum class Pass
    {
        attributes,
        elements
    };

    TreeReader (const juce::ValueTree& rootToRead, juce::StringArray& missingKeys)
        : root (rootToRead), missing (missingKeys)
    {
    }

    Pass pass = Pass::attributes;

    void operator() (const Flag& rule, bool& field)
    {
        if (pass != Pass::attributes)
            return;
        int value = field ? 1 : 0;
        readInt (root, rule.key, rule.key, value, 0, 1, "0 or 1");
        field = value != 0;
    }

    void operator() (const WholeNumber& rule, int& field)
    {
        if (pass != Pass::attributes)
            return;
        if (! rule.namedWhenMissing && ! root.hasProperty (rule.key))
            return;
        readInt (root, rule.key, rule.key, field, rule.lowest, rule.highest);
    }

    // A mode is read as the whole number it is saved as.
    template <typename Mode>
    void operator() (const ModeNumber<Mode>& rule, Mode& field)
    {
        int value = numberOf (field);
        (*this) (WholeNumber { rule.key, modeNumbers<Mode>.lowest, modeNumbers<Mode>.highest, {}, rule.namedWhenMissing },
                 value);
        field = static_cast<Mode> (value);
    }

    // A value that must be one of a list: whole numbers exactly, a float as
    // the float the text reads as (0.2 is 0.2f).
    template <typename T, size_t N>
    void operator() (const OneOf<T, N>& rule, T& field)
    {
        if (pass != Pass::attributes)
            return;
        if (auto number = readNumber (root, rule.key, rule.key))
        {
            const auto matches = [&number] (T candidate) {
                if constexpr (std::is_floating_point_v<T>)
                    return static_cast<T> (*number) == candidate;
                else
                    return static_cast<double> (candidate) == *number;
            };
            const auto found = std::find_if (std::begin (rule.values), std::end (rule.values), matches);
            if (found == std::end (rule.values))
            {
                juce::StringArray names;
                for (T candidate : rule.values)
                    names.add (juce::String (candidate));
                reject (root, rule.key, rule.key, "one of " + names.joinIntoString (", "));
            }
            field = *found;
        }
    }

    // One attribute "i0", "i1", ... per entry of a child element.
    template <typename T, size_t N>
    void operator() (const Entries<T>& rule, std::array<T, N>& field)
    {
        if (pass != Pass::elements)
            return;
        const auto node = child (rule.element);
        if (! node.isValid())
            return;
        for (size_t i = 0; i < std::min (rule.saved, N); ++i)
        {
            const auto label = juce::String (rule.element) + " " + entryName (i);
            if constexpr (std::is_floating_point_v<T>)
                readFloat (node, label, entryName (i), field[i], rule.lowest, rule.highest);
            else if constexpr (std::is_enum_v<T>)
                readModeNumber (node, label, entryName (i), field[i], rule.lowest, rule.highest);
            else
                readInt (node, label, entryName (i), field[i], rule.lowest, rule.highest);
        }
    }

    void operator() (const WholeNumberIn& rule, int& field)
    {
        if (pass != Pass::elements)
            return;
        const auto node = child (rule.element);
        if (node.isValid())
            readInt (node, juce::String (rule.element) + " " + rule.key, rule.key, field, rule.lowest, rule.highest);
    }

    // A text is taken as it is (its content is checked by what uses it); a
    // file without it holds none, which is no loss to name.
    void operator() (const TextIn& rule, juce::String& text)
    {
        if (pass == Pass::elements)
            text = root.getChildWithName (rule.element).getProperty (rule.key).toString();
    }

    // The slots beyond the nodes in use may hold any finite number; the nodes
    // in use are checked once the count is known (checkNodes).
    template <size_t N>
    void operator() (const NodeSlots& rule, std::array<LineGraphSettings::Node, N>& nodes)
    {
        if (pass != Pass::elements)
            return;
        const auto node = child (rule.element);
        if (! node.isValid())
            return;
        const float huge = std::numeric_limits<float>::max();
        for (size_t k = 0; k < std::min (rule.saved, N); ++k)
        {
            for (auto [axis, field] : { std::pair<char, float*> { 'x', &nodes[k].x }, { 'y', &nodes[k].y } })
            {
                const auto key = nodeKey (axis, k);
                readFloat (node, juce::String (rule.element) + " " + key, key, *field, -huge, huge);
            }
        }
    }

private:
    // A mode (an LED colour) saved as its number, within the given modes' numbers.
    template <typename Mode>
    void readModeNumber (const juce::ValueTree& node, const juce::String& label, const juce::String& key, Mode& field,
                         Mode lowest, Mode highest)
    {
        int value = numberOf (field);
        readInt (node, label, key, value, numberOf (lowest), numberOf (highest));
        field = modeFromNumber<Mode> (value);
    }

    // A child element; a missing one is named once and keeps its defaults.
    juce::ValueTree child (const char* name)
    {
        const auto node = root.getChildWithName (name);
        if (! node.isValid() && reportedElements.insert (name).second)
            missing.add (name);
        return node;
    }

    void readInt (const juce::ValueTree& node, const juce::String& label, const juce::String& key, int& field,
                  int lowest, int highest)
    {
        readInt (node, label, key, field, lowest, highest,
                 "a whole number from " + juce::String (lowest) + " to " + juce::String (highest));
    }

    void readInt (const juce::ValueTree& node, const juce::String& label, const juce::String& key, int& field,
                  int lowest, int highest, const juce::String& expectation)
    {
        if (auto number = readNumber (node, label, key))
        {
            if (*number != std::floor (*number) || *number < lowest || *number > highest)
                reject (node, label, key, expectation);
            field = static_cast<int> (*number);
        }
    }

    void readFloat (const juce::ValueTree& node, const juce::String& label, const juce::String& key, float& field,
                    float lowest, float highest)
    {
        if (auto number = readNumber (node, label, key))
        {
            if (*number < static_cast<double> (lowest) || *number > static_cast<double> (highest))
                reject (node, label, key, "a number from " + juce::String (lowest) + " to " + juce::String (highest));
            field = static_cast<float> (*number);
        }
    }

    std::optional<double> readNumber (const juce::ValueTree& node, const juce::String& label, const juce::String& key)
    {
        const juce::Identifier id (key);
        if (! node.hasProperty (id))
        {
            missing.add (label);
            return std::nullopt;
        }
        auto number = numberOf (node.getProperty (id));
        if (! number)
            reject (node, label, key, "a number");
        return number;
    }

    const juce::ValueTree& root;
    juce::StringArray& missing;
    std::set<std::string> reportedElements;
};

// The nodes in use must lie within 0..210 and 0..1, each no left of the one
// before it. Positions computed on screen may stray from a bound or a
// neighbour by float rounding; such values are taken and held there. The
// previous release wrote nodes up to a pixel out of place and could count a
// node (0, 0) after the last: those are repaired, and the repair is named.
void checkNodes (MantaSettings& s, const juce::ValueTree& nodes, juce::StringArray& repairs)
{
    using Node = LineGraphSettings::Node;
    const auto label = [] (const juce::String& key) { return "lineGraphNodes " + key; };

    const auto last = static_cast<size_t> (s.numNodes - 1);
    if (s.numNodes > LineGraphSettings::minNodes && s.nodeArray[last] == Node {} && s.nodeArray[last - 1].x > 0.0f)
    {
        --s.numNodes;
        repairs.add ("lineGraphNodes: the node (0, 0) after the last dropped");
    }

    // Holds a value within its bounds, or throws when it strays further than a pixel.
    const auto hold = [&] (float& value, float lowest, float highest, float pixel, const juce::String& key,
                           const juce::String& expectation) {
        constexpr float tolerance = MantaSettings::nodeTolerance;
        const float held = juce::jlimit (lowest, highest, value);
        if (value < lowest - std::max (tolerance, pixel) || value > highest + std::max (tolerance, pixel))
            reject (nodes, label (key), key, expectation);
        if (value < lowest - tolerance || value > highest + tolerance)
            repairs.add (label (key) + " " + juce::String (value) + " to " + juce::String (held));
        value = held;
    };

    for (int k = 0; k < s.numNodes; ++k)
    {
        const auto index = static_cast<size_t> (k);
        auto& node = s.nodeArray[index];
        const auto xKey = nodeKey ('x', index);
        const auto yKey = nodeKey ('y', index);

        hold (node.x, 0.0f, LineGraphSettings::lastX, MantaSettings::pixelOfX, xKey, "a number from 0 to 210");
        if (k > 0)
            hold (node.x, s.nodeArray[index - 1].x, LineGraphSettings::lastX, MantaSettings::pixelOfX, xKey,
                  "no less than the node before it");
        hold (node.y, 0.0f, 1.0f, MantaSettings::pixelOfY, yKey, "a number from 0 to 1");
    }
}

// After a file written by an older version without the isomorphic notes,
// the notes follow the file's intervals, as the boxes show them.
void fillMissingIsoNotes (MantaSettings& s)
{
    for (int pad = 0; pad < LayoutLeds::numPads; ++pad)
        s.isoNote[static_cast<size_t> (pad)] = MantaSettings::isoNoteFor (pad, MantaSettings::defaultBaseNote, s.upLeft, s.upRight);
    s.isoNote[48] = 0;
    s.isoNote[49] = 0;
}
} // namespace

bool MantaSettings::operator== (const MantaSettings& other) const
{
    bool equal = true;
    visitAll ([&equal] (const auto&, const auto& mine, const auto& theirs) { equal = equal && mine == theirs; },
              *this, other);
    return equal;
}

juce::ValueTree MantaSettings::toValueTree() const
{
    juce::ValueTree root ("dataTree");
    TreeWriter writer (root);
    visitAll (writer, *this);
    return root;
}

MantaSettings MantaSettings::fromValueTree (const juce::ValueTree& root, juce::StringArray& missingKeys,
                                            juce::StringArray& repairs, const PlayingSettings& playing)
{
    if (! root.hasType ("dataTree"))
        throw Invalid ("its root element is <" + root.getType().toString() + ">, not <dataTree>");

    MantaSettings s;
    static_cast<PlayingSettings&> (s) = playing;
    TreeReader reader (root, missingKeys);
    for (auto pass : { TreeReader::Pass::attributes, TreeReader::Pass::elements })
    {
        reader.pass = pass;
        visitAll (reader, s);
    }
    // The editor the file shows plays what it edits, as showing it always makes it.
    s.show (s.editMode);

    if (! root.getChildWithName ("isoNote").isValid())
        fillMissingIsoNotes (s);

    const auto nodes = root.getChildWithName ("lineGraphNodes");
    if (nodes.isValid())
        checkNodes (s, nodes, repairs);

    if (const auto made = Tuning::of (static_cast<const TuningSettings&> (s)); ! made.tuning)
        throw Invalid ("tuning: " + made.whyNot);
    return s;
}
