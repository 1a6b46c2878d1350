#include "MantaData.h"
#include "Tuning.h"
#include "ModePrinting.h"
#include "TestFolder.h"
#include "TestTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

#include <functional>
#include <random>

#include <sys/stat.h>

namespace
{
void expectSameSettings (const MantaSettings& a, const MantaSettings& b)
{
    EXPECT_EQ (a.fastVel, b.fastVel);
    EXPECT_EQ (a.channel, b.channel);
    EXPECT_EQ (a.pollInterval, b.pollInterval);
    EXPECT_EQ (a.editMode, b.editMode);
    EXPECT_EQ (a.thin, b.thin);
    EXPECT_EQ (a.slider0CC, b.slider0CC);
    EXPECT_EQ (a.slider1CC, b.slider1CC);
    EXPECT_EQ (a.numMultiChannels, b.numMultiChannels);
    EXPECT_EQ (a.expressionMode, b.expressionMode);
    EXPECT_EQ (a.ccToUse, b.ccToUse);
    EXPECT_EQ (a.hirescc, b.hirescc);
    EXPECT_EQ (a.exprOut, b.exprOut);
    EXPECT_EQ (a.expChan, b.expChan);
    EXPECT_EQ (a.mpeMembers, b.mpeMembers);
    EXPECT_EQ (a.polyMono, b.polyMono);
    EXPECT_EQ (a.activeLayout, b.activeLayout);
    EXPECT_EQ (a.activeCurve, b.activeCurve);
    EXPECT_EQ (a.ledMantaModeIso, b.ledMantaModeIso);
    EXPECT_EQ (a.upLeft, b.upLeft);
    EXPECT_EQ (a.upRight, b.upRight);
    EXPECT_EQ (a.settingModeIso, b.settingModeIso);
    EXPECT_EQ (a.ledMantaModeArb, b.ledMantaModeArb);
    EXPECT_EQ (a.settingModeArb, b.settingModeArb);
    EXPECT_EQ (a.isoNote, b.isoNote);
    EXPECT_EQ (a.padLedArrayIso, b.padLedArrayIso);
    EXPECT_EQ (a.pitchClassLedArrayIso, b.pitchClassLedArrayIso);
    EXPECT_EQ (a.midiNoteLedArrayIso, b.midiNoteLedArrayIso);
    EXPECT_EQ (a.arbNote, b.arbNote);
    EXPECT_EQ (a.padLedArrayArb, b.padLedArrayArb);
    EXPECT_EQ (a.pitchClassLedArrayArb, b.pitchClassLedArrayArb);
    EXPECT_EQ (a.midiNoteLedArrayArb, b.midiNoteLedArrayArb);
    EXPECT_EQ (a.mapGraph, b.mapGraph);
    EXPECT_EQ (a.numNodes, b.numNodes);
    for (size_t k = 0; k < a.nodeArray.size(); ++k)
    {
        EXPECT_EQ (a.nodeArray[k].x, b.nodeArray[k].x) << "node " << k;
        EXPECT_EQ (a.nodeArray[k].y, b.nodeArray[k].y) << "node " << k;
    }
    EXPECT_EQ (a.mpeBendRange, b.mpeBendRange);
    EXPECT_EQ (a.multiBendRange, b.multiBendRange);
    EXPECT_EQ (a.scale, b.scale);
    EXPECT_EQ (a.mapping, b.mapping);
}

// Every saved setting away from its default, all within the usable ranges.
MantaSettings unusualSettings()
{
    std::mt19937 random (1234);
    auto pick = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };

    MantaSettings s;
    s.fastVel = false;
    s.channel = 11;
    s.expChan = 5;
    s.mpeMembers = 6;
    s.polyMono = PolyMono::monoRetrig;
    s.activeLayout = ActiveLayout::free; // the editor shown
    s.activeCurve = ActiveCurve::mapperGraph;
    s.pollInterval = 4;
    s.editMode = EditMode::freeLayout;
    s.thin = 0.2f;
    s.slider0CC = 10;
    s.slider1CC = 7;
    s.numMultiChannels = 13;
    s.expressionMode = ExpressionMode::multiChannelCc;
    s.ccToUse = 11;
    s.hirescc = true;
    s.exprOut = true;
    s.ledMantaModeIso = DeviceLedMode::yellowOnTouchOnly;
    s.upLeft = -3;
    s.upRight = 9;
    s.settingModeIso = LedSettingMode::byMidiNote;
    s.ledMantaModeArb = DeviceLedMode::redOnly;
    s.settingModeArb = LedSettingMode::byPad;
    for (auto* notes : { &s.isoNote, &s.arbNote })
        for (auto& n : *notes)
            n = pick (-150, 210);
    for (auto* leds : { &s.padLedArrayIso, &s.padLedArrayArb })
        for (auto& v : *leds)
            v = static_cast<LedColour> (pick (0, 2));
    for (auto* leds : { &s.pitchClassLedArrayIso, &s.pitchClassLedArrayArb })
        for (auto& v : *leds)
            v = static_cast<LedColour> (pick (0, 2));
    for (auto* leds : { &s.midiNoteLedArrayIso, &s.midiNoteLedArrayArb })
        for (auto& v : *leds)
            v = static_cast<LedColour> (pick (0, 2));
    for (auto& v : s.mapGraph)
        v = static_cast<float> (pick (0, 128));
    s.mapGraph[7] = 33.375f;
    s.numNodes = 4;
    const float xs[] = { 0, 17.25f, 180.5f, 210, 3, 4, 5, 6, 7, 8 };
    const float ys[] = { 0.1f, 0.9f, 0.333f, 1, 0, 0, 0, 0, 0, 0.5f };
    for (size_t k = 0; k < 10; ++k)
        s.nodeArray[k] = { xs[k], ys[k] };
    s.mpeBendRange = 24;
    s.multiBendRange = 12;
    // Quotes, angle brackets and line ends, as XML has to escape them.
    s.scale = "! 5edo.scl \"<&>\"\r\n5 equal steps\n5\n240.0\n480.0\n720.0\n960.0\n2/1 'octave'\n";
    s.mapping = "5\n0\n127\n60\n69\n440.0\n5\n0\n1\nx\n3\n4\n";
    return s;
}

juce::String readText (const juce::File& file)
{
    return file.loadFileAsString();
}

// The root element's attributes as they stand in the file, in order.
std::vector<std::pair<juce::String, juce::String>> attributesOf (const juce::XmlElement& element)
{
    std::vector<std::pair<juce::String, juce::String>> result;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        result.emplace_back (element.getAttributeName (i), element.getAttributeValue (i));
    return result;
}

juce::String doubleText (float value)
{
    return juce::var (static_cast<double> (value)).toString();
}
} // namespace

TEST (SettingsFile, DefaultModelWritesTheExpectedXml)
{
    TestFolder temp { "padweave-test" };
    MantaData data;
    const auto file = temp.getChildFile ("default.manta");
    const auto result = MantaData::saveToFile (data.createValueTree(), file);
    ASSERT_EQ (result.outcome, FileResult::succeeded) << result.message;
    EXPECT_EQ (result.message, "Saved settings to \"default.manta\"");

    const auto text = readText (file);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<dataTree fastVel=\"1\" channel=\"1\""));

    // JUCE wraps the attributes of a long start tag once a line passes 60 characters.
    const auto lines = juce::StringArray::fromLines (text);
    EXPECT_EQ (lines[2], "<dataTree fastVel=\"1\" channel=\"1\" pollInterval=\"1\" editMode=\"1\" thin=\"1.0\"");
    EXPECT_EQ (lines[3], "          slider0CC=\"2\" slider1CC=\"5\" numMultiChannels=\"8\" expressionMode=\"1\"");

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "dataTree");

    const std::vector<std::pair<juce::String, juce::String>> expectedRoot {
        { "fastVel", "1" }, { "channel", "1" }, { "pollInterval", "1" }, { "editMode", "1" },
        { "thin", "1.0" }, { "slider0CC", "2" }, { "slider1CC", "5" }, { "numMultiChannels", "8" },
        { "expressionMode", "1" }, { "ccToUse", "-1" }, { "hirescc", "0" }, { "exprOut", "0" }, { "expChan", "1" },
        { "mpeMembers", "15" },
        { "polyMono", "1" }, { "mpeBendRange", "48" }, { "multiBendRange", "2" },
        { "hostLedChannel", "1" }, { "hostLedMode", "1" }, { "activeLayout", "1" }, { "activeCurve", "1" },
        { "ledMantaModeIso", "0" }, { "upLeft", "5" }, { "upRight", "7" }, { "settingModeIso", "1" },
        { "ledMantaModeArb", "0" }, { "settingModeArb", "1" }
    };
    EXPECT_EQ (attributesOf (*xml), expectedRoot);

    const std::vector<juce::String> expectedChildren { "isoNote", "padLedArrayIso", "pitchClassLedArrayIso",
                                                       "midiNoteLedArrayIso", "arbNote", "padLedArrayArb",
                                                       "pitchClassLedArrayArb", "midiNoteLedArrayArb", "mapGraph",
                                                       "lineGraphNodes" };
    std::vector<juce::String> children;
    for (auto* child : xml->getChildIterator())
    {
        children.push_back (child->getTagName());
        EXPECT_EQ (child->getNumChildElements(), 0);
    }
    EXPECT_EQ (children, expectedChildren);

    const std::pair<const char*, int> sizes[] = { { "isoNote", 50 }, { "padLedArrayIso", 50 }, { "pitchClassLedArrayIso", 14 },
                                                   { "midiNoteLedArrayIso", 128 }, { "arbNote", 50 }, { "mapGraph", 210 } };
    for (const auto& [name, size] : sizes)
    {
        const auto* child = xml->getChildByName (name);
        ASSERT_NE (child, nullptr);
        ASSERT_EQ (child->getNumAttributes(), size) << name;
        for (int i = 0; i < size; ++i)
            EXPECT_EQ (child->getAttributeName (i), "i" + juce::String (i));
    }

    const auto* iso = xml->getChildByName ("isoNote");
    EXPECT_EQ (iso->getStringAttribute ("i0"), "30");
    EXPECT_EQ (iso->getStringAttribute ("i1"), "32");
    EXPECT_EQ (iso->getStringAttribute ("i49"), "0");

    const auto* pitch = xml->getChildByName ("pitchClassLedArrayIso");
    const char* const pitchValues[] = { "2", "0", "0", "2", "0", "0", "1", "1", "0", "0", "0", "0", "0", "0" };
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (pitch->getStringAttribute ("i" + juce::String (i)), pitchValues[i]);

    EXPECT_EQ (xml->getChildByName ("mapGraph")->getStringAttribute ("i105"), "64.0");

    const auto* nodes = xml->getChildByName ("lineGraphNodes");
    EXPECT_EQ (nodes->getAttributeName (0), "numNodes");
    EXPECT_EQ (nodes->getStringAttribute ("numNodes"), "5");
    EXPECT_EQ (nodes->getAttributeName (1), "x0");
    EXPECT_EQ (nodes->getAttributeName (2), "y0");
    EXPECT_EQ (nodes->getAttributeName (20), "y9");
    EXPECT_EQ (nodes->getStringAttribute ("x1"), "52.5");
    EXPECT_EQ (nodes->getStringAttribute ("y1"), "0.25");
    EXPECT_EQ (nodes->getStringAttribute ("x5"), "0.0");

    // The whole text, as kept in the test data (a change of format shows here).
    const juce::File golden (juce::String (PADWEAVE_TEST_DATA) + "/default.manta");
    // After a deliberate change of format, PADWEAVE_UPDATE_GOLDEN=1 rewrites the file; review its diff.
    if (juce::SystemStats::getEnvironmentVariable ("PADWEAVE_UPDATE_GOLDEN", {}) == "1")
        golden.replaceWithText (text, false, false, nullptr);
    EXPECT_EQ (text, golden.loadFileAsString());
}

TEST (SettingsFile, FloatsAreWrittenAsTheDoubleOfTheFloat)
{
    TestFolder temp { "padweave-test" };
    MantaData data;
    data.thin.store (0.2f);
    const auto file = temp.getChildFile ("thin.manta");
    ASSERT_EQ (MantaData::saveToFile (data.createValueTree(), file).outcome, FileResult::succeeded);
    const auto xml = juce::parseXML (file);
    EXPECT_EQ (xml->getStringAttribute ("thin"), doubleText (0.2f));
    EXPECT_NE (xml->getStringAttribute ("thin"), "0.2") << "the float's own value, as the format has it";
}

TEST (SettingsFile, SaveAndLoadRestoreEverySavedField)
{
    TestFolder temp { "padweave-test" };
    const auto file = temp.getChildFile ("all.manta");
    const auto written = unusualSettings();
    {
        MantaData data;
        data.apply (written);
        ASSERT_EQ (MantaData::saveToFile (data.createValueTree(), file).outcome, FileResult::succeeded);
    }

    MantaData loaded;
    const auto result = loaded.loadFromFile (file);
    ASSERT_EQ (result.outcome, FileResult::succeeded) << result.message;
    EXPECT_EQ (result.message, "Loaded \"all.manta\"");
    expectSameSettings (loaded.snapshot(), written);
}

TEST (SettingsFile, DefaultsSurviveASaveAndALoad)
{
    TestFolder temp { "padweave-test" };
    const auto file = temp.getChildFile ("defaults.manta");
    MantaData original;
    ASSERT_EQ (MantaData::saveToFile (original.createValueTree(), file).outcome, FileResult::succeeded);

    MantaData other;
    other.apply (unusualSettings());
    ASSERT_EQ (other.loadFromFile (file).outcome, FileResult::succeeded);
    expectSameSettings (other.snapshot(), original.snapshot());
    EXPECT_EQ (other.ccToUse.load(), -1);
}

TEST (SettingsFile, LoadingBringsDerivedStateUpToDate)
{
    TestFolder temp { "padweave-test" };
    const auto file = temp.getChildFile ("curves.manta");
    auto settings = MantaSettings();
    settings.mapGraph.fill (127.0f);
    settings.numNodes = 2;
    settings.nodeArray[0] = { 0, 0.5f };
    settings.nodeArray[1] = { 210, 0.5f };
    settings.settingModeIso = LedSettingMode::byPad;
    settings.padLedArrayIso[4] = LedColour::red;
    ASSERT_EQ (MantaData::saveToFile (settings.toValueTree(), file).outcome, FileResult::succeeded);

    MantaData data;
    data.takeLedRequest();
    ASSERT_EQ (data.loadFromFile (file).outcome, FileResult::succeeded);
    EXPECT_FLOAT_EQ (data.mapperCurve.curveTable[0].load(), 1.0f);
    EXPECT_FLOAT_EQ (data.lineGraphCurve.graphMap[100].load(), 0.5f) << "the engine plays the loaded curve at once";
    EXPECT_EQ (data.isoLayout.ledsShown[4].load(), LedColour::red);
    EXPECT_EQ (data.ledRequest.load(), 50);
}

struct BadFile
{
    const char* name;
    std::function<std::string (juce::ValueTree)> make; // returns the file's bytes
    const char* mustMention;
};

void PrintTo (const BadFile& b, std::ostream* os) { *os << b.name; }

namespace
{
std::string xmlOf (const juce::ValueTree& tree)
{
    return tree.createXml()->toString().toStdString();
}

std::function<std::string (juce::ValueTree)> withRoot (const char* key, const char* value)
{
    return [key, value] (juce::ValueTree t) { t.setProperty (key, value, nullptr); return xmlOf (t); };
}

std::function<std::string (juce::ValueTree)> withChild (const char* child, const char* key, const char* value)
{
    return [child, key, value] (juce::ValueTree t) {
        t.getChildWithName (child).setProperty (key, value, nullptr);
        return xmlOf (t);
    };
}

std::function<std::string (juce::ValueTree)> fixedText (const char* text)
{
    return [text] (juce::ValueTree) { return std::string (text); };
}

std::function<std::string (juce::ValueTree)> bytesOf (std::string bytes)
{
    return [bytes] (juce::ValueTree) { return bytes; };
}

// The file as the program writes it, cut off just before the marker.
std::function<std::string (juce::ValueTree)> cutBefore (const char* marker)
{
    return [marker] (juce::ValueTree t) {
        const auto text = xmlOf (t);
        return text.substr (0, text.find (marker));
    };
}
} // namespace

class RejectedFile : public ::testing::TestWithParam<BadFile> {};

TEST_P (RejectedFile, LeavesTheModelUntouchedAndSaysWhy)
{
    const auto& bad = GetParam();
    TestFolder temp { "padweave-test" };
    const auto file = temp.getChildFile ("bad.manta");
    const auto bytes = bad.make (MantaSettings().toValueTree());
    ASSERT_TRUE (bytes.empty() ? file.create().wasOk() : file.replaceWithData (bytes.data(), bytes.size()));

    MantaData data;
    data.apply (unusualSettings());
    const auto before = data.snapshot();
    data.takeLedRequest();

    const auto result = data.loadFromFile (file);
    EXPECT_EQ (result.outcome, FileResult::failed);
    EXPECT_TRUE (result.message.contains ("\"bad.manta\"")) << result.message;
    EXPECT_TRUE (result.message.contains (bad.mustMention)) << result.message;
    EXPECT_FALSE (result.message.contains ("()")) << result.message;
    expectSameSettings (data.snapshot(), before);
    EXPECT_EQ (data.ledRequest.load(), -1) << "nothing was applied";
}

INSTANTIATE_TEST_SUITE_P (
    Files, RejectedFile,
    ::testing::Values (
        BadFile { "NotXml", fixedText ("this is not a settings file"), "not an XML file" },
        BadFile { "Empty", fixedText (""), "not an XML file" },
        // The bytes are checked before they are decoded as text.
        BadFile { "NotUtf8", fixedText ("<\xb1\xfa"), "not a UTF-8 text file" },
        BadFile { "NotUtf8InsideXml", fixedText ("<?xml version=\"1.0\"?><dataTree channel=\"\xff\"/>"), "not a UTF-8 text file" },
        BadFile { "OverlongUtf8", fixedText ("<dataTree channel=\"\xc0\xb3\"/>"), "not a UTF-8 text file" },
        BadFile { "NulByte", bytesOf (std::string ("<dataTree/>\0", 12)), "not a UTF-8 text file" },
        BadFile { "DocumentType", fixedText ("<!DOCTYPE d [<!ENTITY e \"2\">]><dataTree channel=\"&e;\"/>"), "(<!DOCTYPE>)" },
        BadFile { "DocumentTypeInside", fixedText ("<dataTree><!DOCTYPE d></dataTree>"), "(<!DOCTYPE>)" },
        BadFile { "UnknownEntity", fixedText ("<dataTree channel=\"&e;\"/>"), "\"&e;\" is not a reference" },
        BadFile { "ReferenceToNul", fixedText ("<dataTree channel=\"&#0;\"/>"), "\"&#0;\" is not a reference" },
        BadFile { "ReferenceBeyondUnicode", fixedText ("<dataTree><a>&#x110000;</a></dataTree>"), "is not a reference" },
        BadFile { "NestedTooDeep", fixedText ("<dataTree><a><b><c><d><e><f><g><h/></g></f></e></d></c></b></a></dataTree>"),
                  "nested more than 8 levels deep" },
        BadFile { "CutOffInTheRootTag", cutBefore (" pollInterval="), "it is cut off before the end of <dataTree>" },
        BadFile { "CutOffInAChild", cutBefore (" i7="), "it is cut off before the end of <isoNote>" },
        BadFile { "CutOffBeforeTheRootEnds", cutBefore ("</dataTree>"), "it is cut off before the end of <dataTree>" },
        BadFile { "EndTagOfAnother", fixedText ("<dataTree><isoNote></dataTree></isoNote>"), "<isoNote> is closed by </dataTree>" },
        BadFile { "AttributeTwice", fixedText ("<dataTree channel=\"3\" channel=\"17\"/>"), "<dataTree> has channel twice" },
        BadFile { "MoreAfterTheRoot", fixedText ("<dataTree/>\n<dataTree channel=\"17\"/>"), "more after the end of <dataTree>" },
        BadFile { "LessThanInAValue", fixedText ("<dataTree channel=\"<3\"/>"), "holds a '<'" },
        BadFile { "UnclosedComment", fixedText ("<dataTree><!-- note </dataTree>"), "cut off before the end of <dataTree>" },
        BadFile { "OtherRoot", fixedText ("<?xml version=\"1.0\"?><settings channel=\"2\"/>"), "<settings>" },
        BadFile { "ChannelTooHigh", withRoot ("channel", "17"), "channel = \"17\"" },
        BadFile { "ChannelZero", withRoot ("channel", "0"), "channel = \"0\"" },
        BadFile { "ChannelNotANumber", withRoot ("channel", "abc"), "channel = \"abc\"" },
        BadFile { "ChannelWithJunk", withRoot ("channel", "3x"), "channel = \"3x\"" },
        BadFile { "ChannelNotWhole", withRoot ("channel", "2.5"), "channel = \"2.5\"" },
        // The exponent wraps around in an int-sized reader, which took this as 3.
        BadFile { "ChannelWithAnExponentBeyondAnyNumber", withRoot ("channel", "3e4294967296"),
                  "channel = \"3e4294967296\", expected a number" },
        BadFile { "ChannelWithSpaceInside", withRoot ("channel", "1 2"), "channel = \"1 2\", expected a number" },
        BadFile { "PollIntervalZero", withRoot ("pollInterval", "0"), "pollInterval = \"0\"" },
        BadFile { "EditMode", withRoot ("editMode", "5"), "editMode = \"5\"" },
        BadFile { "ThinNotOffered", withRoot ("thin", "0.3"), "thin = \"0.3\"" },
        BadFile { "ThinInfinite", withRoot ("thin", "inf"), "thin = \"inf\"" },
        BadFile { "SliderController", withRoot ("slider0CC", "6"), "slider0CC = \"6\"" },
        BadFile { "LowerSliderController", withRoot ("slider1CC", "-1"), "slider1CC = \"-1\"" },
        BadFile { "MultiChannelsZero", withRoot ("numMultiChannels", "0"), "numMultiChannels = \"0\"" },
        BadFile { "ExpressionMode", withRoot ("expressionMode", "6"), "expressionMode = \"6\"" },
        BadFile { "MpeMembersZero", withRoot ("mpeMembers", "0"), "mpeMembers = \"0\"" },
        BadFile { "MpeMembersSixteen", withRoot ("mpeMembers", "16"), "mpeMembers = \"16\"" },
        BadFile { "PadController", withRoot ("ccToUse", "0"), "ccToUse = \"0\"" },
        BadFile { "Boolean", withRoot ("hirescc", "2"), "hirescc = \"2\"" },
        BadFile { "BooleanWord", withRoot ("fastVel", "yes"), "fastVel = \"yes\"" },
        BadFile { "DeviceLedMode", withRoot ("ledMantaModeIso", "3"), "ledMantaModeIso = \"3\"" },
        BadFile { "SettingMode", withRoot ("settingModeArb", "0"), "settingModeArb = \"0\"" },
        BadFile { "Interval", withRoot ("upLeft", "13"), "upLeft = \"13\"" },
        BadFile { "NoteTooHigh", withChild ("isoNote", "i3", "211"), "isoNote i3 = \"211\"" },
        BadFile { "NoteTooLow", withChild ("arbNote", "i47", "-151"), "arbNote i47 = \"-151\"" },
        BadFile { "ColourCode", withChild ("padLedArrayArb", "i0", "3"), "padLedArrayArb i0 = \"3\"" },
        BadFile { "MidiNoteColour", withChild ("midiNoteLedArrayIso", "i127", "-1"), "midiNoteLedArrayIso i127" },
        BadFile { "PitchClassColour", withChild ("pitchClassLedArrayArb", "i13", "7"), "pitchClassLedArrayArb i13" },
        BadFile { "MapperValue", withChild ("mapGraph", "i5", "129"), "mapGraph i5 = \"129\"" },
        BadFile { "MapperNotANumber", withChild ("mapGraph", "i209", "nan"), "mapGraph i209" },
        BadFile { "TooManyNodes", withChild ("lineGraphNodes", "numNodes", "11"), "numNodes = \"11\"" },
        BadFile { "TooFewNodes", withChild ("lineGraphNodes", "numNodes", "1"), "numNodes = \"1\"" },
        BadFile { "NodeOutOfOrder", withChild ("lineGraphNodes", "x2", "40"), "lineGraphNodes x2 = \"40\"" },
        BadFile { "NodeBeyondTheTable", withChild ("lineGraphNodes", "x4", "211"), "lineGraphNodes x4" },
        BadFile { "NodeAboveOne", withChild ("lineGraphNodes", "y1", "1.5"), "lineGraphNodes y1" },
        BadFile { "UnusedNodeNotFinite", withChild ("lineGraphNodes", "x9", "1e999"), "lineGraphNodes x9" }),
    [] (const ::testing::TestParamInfo<BadFile>& param) { return std::string (param.param.name); });

TEST (SettingsFile, MissingKeysKeepTheirDefaultsAndAreNamed)
{
    TestFolder temp { "padweave-test" };
    auto tree = unusualSettings().toValueTree();
    tree.removeProperty ("channel", nullptr);
    tree.removeChild (tree.getChildWithName ("arbNote"), nullptr);
    tree.getChildWithName ("isoNote").removeProperty ("i3", nullptr);
    const auto file = temp.getChildFile ("partial.manta");
    ASSERT_EQ (MantaData::saveToFile (tree, file).outcome, FileResult::succeeded);

    MantaData data;
    data.channel.store (9);
    data.arbLayout.arbNote[0].store (100);
    const auto result = data.loadFromFile (file);
    ASSERT_EQ (result.outcome, FileResult::succeeded) << result.message;
    EXPECT_TRUE (result.message.contains ("channel")) << result.message;
    EXPECT_TRUE (result.message.contains ("arbNote")) << result.message;
    EXPECT_TRUE (result.message.contains ("isoNote i3")) << result.message;

    const MantaSettings defaults;
    EXPECT_EQ (data.channel.load(), defaults.channel);
    EXPECT_EQ (data.arbLayout.arbNote[0].load(), defaults.arbNote[0]);
    EXPECT_EQ (data.isoLayout.isoNote[3].load(), defaults.isoNote[3]);
    EXPECT_EQ (data.isoLayout.isoNote[4].load(), unusualSettings().isoNote[4]) << "the rest loads";
    EXPECT_EQ (data.pollInterval.load(), 4);
}

TEST (SettingsFile, KeysAddedLaterRoundTripAndOlderFilesQuietlyTakeTheirDefaults)
{
    struct Case
    {
        const char* key;
        Shared<int> PanelSettings<Shared>::*field;
        int unusual;
        int whenMissing;
    };
    const Case cases[] {
        { "expChan", &PanelSettings<Shared>::expChan, 7, 1 },
        { "mpeMembers", &PanelSettings<Shared>::mpeMembers, 1, 15 },
        { "mpeBendRange", &PanelSettings<Shared>::mpeBendRange, 96, 48 },
        { "multiBendRange", &PanelSettings<Shared>::multiBendRange, 24, 2 },
        { "hostLedChannel", &PanelSettings<Shared>::hostLedChannel, 10, 1 },
    };
    for (const auto& c : cases)
    {
        TestFolder temp { "padweave-test" };
        MantaData written;
        (written.*c.field).store (c.unusual);
        const auto withIt = temp.getChildFile ("with.manta");
        ASSERT_EQ (MantaData::saveToFile (written.createValueTree(), withIt).outcome, FileResult::succeeded) << c.key;
        MantaData data;
        ASSERT_EQ (data.loadFromFile (withIt).outcome, FileResult::succeeded) << c.key;
        EXPECT_EQ ((data.*c.field).load(), c.unusual) << c.key;

        // A file written before the key existed.
        auto older = MantaSettings().toValueTree();
        older.removeProperty (c.key, nullptr);
        (data.*c.field).store (c.unusual);
        const auto without = temp.getChildFile ("older.manta");
        ASSERT_EQ (MantaData::saveToFile (older, without).outcome, FileResult::succeeded) << c.key;
        const auto result = data.loadFromFile (without);
        ASSERT_EQ (result.outcome, FileResult::succeeded) << c.key;
        EXPECT_EQ (result.message, "Loaded \"older.manta\"") << c.key << ": nothing to report";
        EXPECT_EQ ((data.*c.field).load(), c.whenMissing) << c.key;
    }
}

TEST (SettingsFile, HostLedModeRoundTripsAndOlderFilesQuietlyOverlay)
{
    MantaData written;
    written.hostLedMode.store (HostLedMode::replace);
    MantaData data;
    ASSERT_EQ (data.loadFromText (written.createValueTree().toXmlString(), "with.manta").outcome, FileResult::succeeded);
    EXPECT_EQ (data.hostLedMode.load(), HostLedMode::replace);

    auto older = MantaSettings().toValueTree();
    older.removeProperty ("hostLedMode", nullptr);
    const auto result = data.loadFromText (older.toXmlString(), "older.manta");
    ASSERT_EQ (result.outcome, FileResult::succeeded);
    EXPECT_EQ (result.message, "Loaded \"older.manta\"");
    EXPECT_EQ (data.hostLedMode.load(), HostLedMode::overlay);

    auto wrong = MantaSettings().toValueTree();
    wrong.setProperty ("hostLedMode", 3, nullptr);
    EXPECT_EQ (data.loadFromText (wrong.toXmlString(), "wrong.manta").outcome, FileResult::failed);
}

TEST (SettingsFile, WhatPlaysIsSavedAndOlderFilesQuietlyPlayAsBefore)
{
    auto settings = MantaSettings();
    settings.polyMono = PolyMono::monoLegato;
    settings.editMode = EditMode::mapperGraph;
    settings.activeCurve = ActiveCurve::mapperGraph;
    settings.activeLayout = ActiveLayout::free;

    MantaData data;
    const auto result = data.loadFromText (settings.toValueTree().toXmlString(), "what.manta");
    ASSERT_EQ (result.outcome, FileResult::succeeded) << result.message;
    EXPECT_EQ (data.polyMono.load(), PolyMono::monoLegato);
    EXPECT_TRUE (data.arbActive.load());
    EXPECT_EQ (data.activeNoteMap.load()[0].load(), 42) << "pad 0 plays the free layout's note";
    EXPECT_EQ (data.activeCurve.load(), data.mapperCurve.curveTable.data());
    EXPECT_EQ (data.snapshot(), settings);

    // A file written before the keys existed, loaded where the free layout,
    // the drag mapper and Mono Retrig were in use: the layout stays, the
    // editor it shows makes its curve play, and the mode is polyphonic.
    auto older = MantaSettings().toValueTree();
    for (const char* key : { "polyMono", "activeLayout", "activeCurve" })
        older.removeProperty (key, nullptr);
    data.polyMono.store (PolyMono::monoRetrig);
    const auto olderResult = data.loadFromText (older.toXmlString(), "older.manta");
    ASSERT_EQ (olderResult.outcome, FileResult::succeeded);
    EXPECT_EQ (olderResult.message, "Loaded \"older.manta\"") << "nothing to report";
    EXPECT_EQ (data.polyMono.load(), PolyMono::polyphonic);
    EXPECT_TRUE (data.arbActive.load());
    EXPECT_EQ (data.activeCurve.load(), data.lineGraphCurve.graphMap.data());

    // A hand-made file whose shown editor is not what it says plays: the
    // editor shown plays, as showing it makes it.
    settings.editMode = EditMode::isoLayout;
    ASSERT_EQ (data.loadFromText (settings.toValueTree().toXmlString(), "mixed.manta").outcome, FileResult::succeeded);
    EXPECT_FALSE (data.arbActive.load());
    EXPECT_EQ (data.activeCurve.load(), data.mapperCurve.curveTable.data());
}

TEST (SettingsFile, EmptyDataTreeLoadsEveryDefault)
{
    TestFolder temp { "padweave-test" };
    const auto file = temp.getChildFile ("empty.manta");
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dataTree/>\n"));
    MantaData data;
    data.apply (unusualSettings());
    const auto result = data.loadFromFile (file);
    ASSERT_EQ (result.outcome, FileResult::succeeded);
    EXPECT_TRUE (result.message.contains ("and ")) << "a long list is shortened: " << result.message;
    auto expected = MantaSettings();
    expected.activeLayout = ActiveLayout::free; // a file that does not say keeps the layout that played
    expectSameSettings (data.snapshot(), expected);
}

TEST (SettingsFile, TextThatIsNotUtf8IsRefusedBeforeParsing)
{
    // JUCE's XML reader never returns from this one.
    MantaData data;
    const char bytes[] = { '<', '\xb1', '\xfa' };
    const auto result = data.loadFromText (juce::String::fromUTF8 (bytes, 3), "odd.manta");
    EXPECT_EQ (result.outcome, FileResult::failed);
    EXPECT_TRUE (result.message.contains ("not a UTF-8 text file")) << result.message;
}

TEST (SettingsFile, ProcessingInstructionsCannotFreezeTheReader)
{
    // Each of these kept JUCE's XML reader busy for ever.
    // Each must be answered within a time limit, with the outcome its content
    // deserves: not a settings file, or an empty one that loads every default.
    struct Case { const char* text; FileResult::Outcome expected; };
    for (const auto c : { Case { "<d f=\"\"b=\"\"><?" "?>\"", FileResult::failed },
                          Case { "<a><?x?>t</a>", FileResult::failed },
                          Case { "<dataTree><?x?>t</dataTree>", FileResult::succeeded } })
    {
        auto answer = std::async (std::launch::async, [text = c.text] {
            MantaData fresh;
            return fresh.loadFromText (text, "odd.manta").outcome;
        });
        if (answer.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
        {
            // A reader stuck for ever cannot be joined; end the run loudly.
            ADD_FAILURE() << "the reader froze on " << c.text;
            std::fprintf (stderr, "the settings reader froze on %s\n", c.text);
            std::_Exit (1);
        }
        EXPECT_EQ (answer.get(), c.expected) << c.text;
    }

    MantaData data;

    const auto result = data.loadFromText ("<?xml version=\"1.0\"?><?odd?>\n<dataTree channel=\"3\"><?pi?>text</dataTree>",
                                           "pi.manta");
    EXPECT_EQ (result.outcome, FileResult::succeeded) << result.message;
    EXPECT_EQ (data.channel.load(), 3);
}

TEST (SettingsFile, MissingOrUnreadableFilesAreReported)
{
    TestFolder temp { "padweave-test" };
    MantaData data;
    const auto missing = data.loadFromFile (temp.getChildFile ("nothing-here.manta"));
    EXPECT_EQ (missing.outcome, FileResult::failed);
    EXPECT_TRUE (missing.message.contains ("nothing-here.manta"));

    const auto tooLarge = temp.getChildFile ("large.manta");
    {
        juce::FileOutputStream out (tooLarge);
        const juce::String block = juce::String::repeatedString ("x", 1 << 16);
        for (int i = 0; i < 70; ++i)
            out << block;
    }
    EXPECT_EQ (data.loadFromFile (tooLarge).outcome, FileResult::failed);
}

TEST (SettingsFile, FailedWriteIsReportedAsAFailure)
{
    TestFolder temp { "padweave-test" };
    MantaData data;
    const auto intoMissingFolder = temp.getChildFile ("no-such-folder").getChildFile ("x.manta");
    const auto result = MantaData::saveToFile (data.createValueTree(), intoMissingFolder);
    EXPECT_EQ (result.outcome, FileResult::failed);
    EXPECT_TRUE (result.message.startsWith ("Could not save")) << result.message;

    const auto directory = temp.getChildFile ("a-folder");
    directory.createDirectory();
    EXPECT_EQ (MantaData::saveToFile (data.createValueTree(), directory).outcome, FileResult::failed);
    EXPECT_TRUE (directory.isDirectory());
}

TEST (SettingsFile, SettingsCompareFieldByField)
{
    const MantaSettings a;
    auto b = a;
    EXPECT_EQ (a, b);
    b.nodeArray[9].y = 0.5f;
    EXPECT_NE (a, b);
    b = a;
    b.midiNoteLedArrayArb[127] = LedColour::yellow;
    EXPECT_NE (a, b);
}

namespace
{
MantaSettings withNodes (std::initializer_list<LineGraphSettings::Node> nodes)
{
    MantaSettings settings;
    settings.numNodes = static_cast<int> (nodes.size());
    size_t k = 0;
    for (const auto& node : nodes)
        settings.nodeArray[k++] = node;
    return settings;
}
} // namespace

TEST (SettingsFile, NodesWithinRoundingOfABoundOrANeighbourLoadAndAreHeldThere)
{
    // Values that editing once wrote at some window sizes: a last node a
    // rounding step past 210, a flipped first node a step below 0, an inner
    // node a fraction left of its neighbour.
    struct Case
    {
        const char* name;
        MantaSettings file;
        std::vector<LineGraphSettings::Node> expected;
    };
    const Case cases[] {
        { "LastPast210", withNodes ({ { 0, 0 }, { 105, 0.5f }, { 210.0000153f, 1 } }), { { 0, 0 }, { 105, 0.5f }, { 210, 1 } } },
        { "FirstBelow0", withNodes ({ { -0.0000153f, 1 }, { 105, 0.5f }, { 210, 0 } }), { { 0, 1 }, { 105, 0.5f }, { 210, 0 } } },
        { "LeftOfNeighbour", withNodes ({ { 0, 0 }, { 52.5f, 0.25f }, { 52.4995f, 0.5f }, { 210, 1 } }),
          { { 0, 0 }, { 52.5f, 0.25f }, { 52.5f, 0.5f }, { 210, 1 } } },
        { "YJustAboveOne", withNodes ({ { 0, 0 }, { 210, 1.0004f } }), { { 0, 0 }, { 210, 1 } } },
    };
    for (const auto& c : cases)
    {
        MantaData data;
        const auto result = data.loadFromText (c.file.toValueTree().toXmlString(), "near.manta");
        ASSERT_EQ (result.outcome, FileResult::succeeded) << c.name << ": " << result.message;
        ASSERT_EQ (data.lineGraphCurve.numNodes, static_cast<int> (c.expected.size())) << c.name;
        for (size_t k = 0; k < c.expected.size(); ++k)
        {
            EXPECT_EQ (data.lineGraphCurve.nodeArray[k].x, c.expected[k].x) << c.name << " node " << k;
            EXPECT_EQ (data.lineGraphCurve.nodeArray[k].y, c.expected[k].y) << c.name << " node " << k;
        }
    }

    // Beyond the tolerance and beyond a pixel the file is still refused.
    MantaData data;
    const auto farOut = data.loadFromText (withNodes ({ { 0, 0 }, { 211.0f, 1 } }).toValueTree().toXmlString(), "far.manta");
    EXPECT_EQ (farOut.outcome, FileResult::failed);
    EXPECT_TRUE (farOut.message.contains ("a number from 0 to 210")) << farOut.message.toStdString();
}

TEST (SettingsFile, NodesThePreviousReleaseWroteAreRepairedAndSaidSo)
{
    // A pixel of the smallest line graph is 210 / 390 = 0.54 along and
    // 1 / 200 up; the previous release wrote nodes up to that far out of
    // place, and could count a node (0, 0) after the last.
    struct Case
    {
        const char* name;
        MantaSettings file;
        std::vector<LineGraphSettings::Node> expected; // empty: refused
        const char* said; // in the message
    };
    const Case cases[] {
        { "LeftOfNeighbourByLessThanAPixel", withNodes ({ { 0, 0 }, { 52.5f, 0.25f }, { 52.2308006f, 0.5f }, { 210, 1 } }),
          { { 0, 0 }, { 52.5f, 0.25f }, { 52.5f, 0.5f }, { 210, 1 } }, "lineGraphNodes x2 52.2308 to 52.5" },
        { "TrailingZeroNode", withNodes ({ { 0, 0 }, { 105, 0.5f }, { 210, 1 }, { 0, 0 } }),
          { { 0, 0 }, { 105, 0.5f }, { 210, 1 } }, "the node (0, 0) after the last dropped" },
        { "LastPast210ByHalfAPixel", withNodes ({ { 0, 0 }, { 210.27f, 1 } }), { { 0, 0 }, { 210, 1 } }, "lineGraphNodes x1" },
        { "YAboveOneByLessThanAPixel", withNodes ({ { 0, 0 }, { 210, 1.004f } }), { { 0, 0 }, { 210, 1 } }, "lineGraphNodes y1" },
        { "LeftOfNeighbourByMoreThanAPixel", withNodes ({ { 0, 0 }, { 52.5f, 0.25f }, { 51.9f, 0.5f }, { 210, 1 } }), {},
          "no less than the node before it" },
        { "YAboveOneByMoreThanAPixel", withNodes ({ { 0, 0 }, { 210, 1.006f } }), {}, "a number from 0 to 1" },
        { "ZeroNodeAfterOnlyOneNode", withNodes ({ { 210, 1 }, { 0, 0 } }), {}, "no less than the node before it" },
    };
    for (const auto& c : cases)
    {
        MantaData data;
        const auto before = data.snapshot();
        const auto result = data.loadFromText (c.file.toValueTree().toXmlString(), "old.manta");
        EXPECT_TRUE (result.message.contains (c.said)) << c.name << ": " << result.message;
        if (c.expected.empty())
        {
            EXPECT_EQ (result.outcome, FileResult::failed) << c.name;
            EXPECT_EQ (data.snapshot(), before) << c.name;
            continue;
        }
        ASSERT_EQ (result.outcome, FileResult::succeeded) << c.name << ": " << result.message;
        EXPECT_TRUE (result.message.startsWith ("Loaded \"old.manta\". Repaired what an older version wrote: "))
            << c.name << ": " << result.message;
        ASSERT_EQ (data.lineGraphCurve.numNodes, static_cast<int> (c.expected.size())) << c.name;
        for (size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_EQ (data.lineGraphCurve.nodeArray[k], c.expected[k]) << c.name << " node " << k;
    }

    // Rounding within a thousandth is no repair.
    MantaData data;
    const auto rounded = data.loadFromText (withNodes ({ { 0, 0 }, { 210.0000153f, 1 } }).toValueTree().toXmlString(), "new.manta");
    EXPECT_EQ (rounded.message, "Loaded \"new.manta\"");
}

TEST (SettingsFile, TheCurveTableAfterALoadDependsOnTheFileAlone)
{
    // Nodes that do not reach the ends: before the first node and after the
    // last the table holds the end nodes' values, whatever curve was there.
    const auto text = withNodes ({ { 20, 0.25f }, { 180, 0.75f } }).toValueTree().toXmlString();

    MantaData fresh;
    ASSERT_EQ (fresh.loadFromText (text, "partial.manta").outcome, FileResult::succeeded);

    MantaData edited;
    edited.lineGraphCurve.invert();
    ASSERT_EQ (edited.loadFromText (text, "partial.manta").outcome, FileResult::succeeded);

    for (size_t i = 0; i < LineGraphCurve::tableSize; ++i)
        ASSERT_EQ (edited.lineGraphCurve.graphMap[i].load(), fresh.lineGraphCurve.graphMap[i].load()) << "entry " << i;
    EXPECT_FLOAT_EQ (fresh.lineGraphCurve.graphMap[5].load(), 0.25f);
    EXPECT_FLOAT_EQ (fresh.lineGraphCurve.graphMap[200].load(), 0.75f);
    EXPECT_FLOAT_EQ (fresh.lineGraphCurve.graphMap[210].load(), 0.75f);
}

TEST (SettingsFile, AFileWithoutIsomorphicNotesTakesThemFromItsIntervals)
{
    auto settings = unusualSettings();
    settings.upLeft = 4;
    settings.upRight = 3;
    auto tree = settings.toValueTree();
    tree.removeChild (tree.getChildWithName ("isoNote"), nullptr);

    MantaData data;
    const auto result = data.loadFromText (tree.toXmlString(), "old.manta");
    ASSERT_EQ (result.outcome, FileResult::succeeded) << result.message;

    // The same notes the boxes would make if the intervals were chosen by hand.
    MantaData chosen;
    chosen.isoLayout.setUpLeft (4);
    chosen.isoLayout.setUpRight (3);
    for (size_t pad = 0; pad < 48; ++pad)
        EXPECT_EQ (data.isoLayout.isoNote[pad].load(), chosen.isoLayout.isoNote[pad].load()) << "pad " << pad;
    EXPECT_EQ (data.isoLayout.isoNote[1].load(), data.isoLayout.isoNote[0].load() + 3 - 4) << "a column steps by upRight - upLeft";
}

TEST (SettingsFile, AFileCutOffAnywhereIsRefusedAsAWhole)
{
    // Every length short of the root's end tag, as a full disk or a copy
    // broken off leaves it: refused, and the model keeps what it had.
    TestFolder temp { "padweave-test" };
    const auto whole = temp.getChildFile ("whole.manta");
    ASSERT_EQ (MantaData::saveToFile (unusualSettings().toValueTree(), whole).outcome, FileResult::succeeded);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    const auto text = bytes.toString();
    const auto rootEnds = static_cast<size_t> (text.indexOf ("</dataTree>") + juce::String ("</dataTree>").length());

    MantaData data;
    const auto before = data.snapshot();
    // Every length around the start and the end of the root, and a spread
    // of lengths between them.
    const auto near = [rootEnds] (size_t length) { return length < 200 || length + 40 > rootEnds; };
    for (size_t length = 0; length < bytes.getSize(); length += near (length) ? 1 : 31)
    {
        const auto result = data.loadFromText (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), static_cast<int> (length)),
                                               "cut.manta");
        if (length < rootEnds)
        {
            ASSERT_EQ (result.outcome, FileResult::failed) << "cut after " << length << " bytes: " << result.message;
            ASSERT_EQ (data.channel.load(), before.channel) << "cut after " << length << " bytes";
        }
        else
        {
            ASSERT_EQ (result.outcome, FileResult::succeeded) << "only the line end is missing: " << result.message;
        }
    }
    expectSameSettings (data.snapshot(), unusualSettings());
}

namespace
{
// Runs a load on another thread and gives its outcome, or ends the run when
// the load does not return in time: a reader stuck for ever cannot be joined.
FileResult loadWithinTimeLimit (const std::function<FileResult (MantaData&)>& load, const std::string& what)
{
    auto answer = std::async (std::launch::async, [&load] {
        MantaData fresh;
        return load (fresh);
    });
    if (answer.wait_for (std::chrono::milliseconds (testtime::limitMs (5000))) != std::future_status::ready)
    {
        ADD_FAILURE() << "loading " << what << " did not return";
        std::fprintf (stderr, "loading %s did not return\n", what.c_str());
        std::_Exit (1);
    }
    return answer.get();
}

std::string repeated (const std::string& piece, size_t times)
{
    std::string result;
    result.reserve (piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        result += piece;
    return result;
}

std::string manyAttributes (int count)
{
    std::string attributes;
    for (int i = 0; i < count; ++i)
        attributes += " i" + std::to_string (i) + "=\"1\"";
    return attributes;
}
} // namespace

TEST (SettingsFile, HostileFilesWithinTheSizeLimitAreAnsweredPromptly)
{
    // Each of these once crashed the reader, or kept it busy for minutes.
    const auto limit = static_cast<size_t> (MantaData::largestSettingsFile);
    const auto entity = std::string (limit / 2, 'x');
    const auto references = repeated ("&e;", (limit - entity.size()) / 4);
    const auto levels = (limit - 40) / 7;
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* mustMention;
    };
    const Case cases[] {
        { "DeepNesting", "<dataTree>" + repeated ("<a>", levels) + repeated ("</a>", levels) + "</dataTree>", "nested more than" },
        { "DeepNestingCutOff", "<dataTree>" + repeated ("<a>", limit / 3 - 4), "nested more than" },
        { "ExpandingEntity", "<!DOCTYPE d [<!ENTITY e \"" + entity + "\">]><dataTree><a>" + references + "</a></dataTree>", "<!DOCTYPE>" },
        { "ManyAttributes", "<dataTree" + manyAttributes (xmlfiles::mostAttributes + 1) + "/>", "<dataTree> holds more than 1024 attributes" },
        { "ManyAttributesInAChild", "<dataTree><mapGraph" + manyAttributes (xmlfiles::mostAttributes + 1) + "/></dataTree>",
          "<mapGraph> holds more than 1024 attributes" },
    };
    TestFolder temp { "padweave-test" };
    for (const auto& c : cases)
    {
        ASSERT_LE (c.bytes.size(), limit) << c.name;
        const auto file = temp.getChildFile (juce::String (c.name) + ".manta");
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        const auto result = loadWithinTimeLimit ([&file] (MantaData& data) { return data.loadFromFile (file); }, c.name);
        EXPECT_EQ (result.outcome, FileResult::failed) << c.name;
        EXPECT_TRUE (result.message.contains (c.mustMention)) << c.name << ": " << result.message;
    }
}

TEST (SettingsFile, AnElementMayHoldAsManyAttributesAsAllowed)
{
    const auto text = "<dataTree" + manyAttributes (xmlfiles::mostAttributes) + "/>";
    const auto read = xmlfiles::parse (text.data(), text.size());
    ASSERT_NE (read.root, nullptr) << read.whyRefused;
    EXPECT_EQ (read.root->getNumAttributes(), xmlfiles::mostAttributes);
}

TEST (SettingsFile, OnlyRegularFilesAreOpened)
{
    TestFolder temp { "padweave-test" };
    const auto pipe = temp.getChildFile ("pipe.manta");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = temp.getChildFile ("folder.manta");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto linkToPipe = temp.getChildFile ("link.manta");
    ASSERT_TRUE (pipe.createSymbolicLink (linkToPipe, false));

    struct Case
    {
        juce::File file;
        const char* mustMention;
    };
    for (const auto& c : { Case { pipe, "it is a pipe, not a file" }, Case { linkToPipe, "it is a pipe, not a file" },
                           Case { folder, "it is a folder" }, Case { juce::File ("/dev/null"), "it is a device, not a file" },
                           Case { temp.getChildFile ("gone.manta"), "there is no such file" } })
    {
        // Opening a pipe for reading waits for a writer that never comes.
        const auto result = loadWithinTimeLimit ([&c] (MantaData& data) { return data.loadFromFile (c.file); },
                                                 c.file.getFullPathName().toStdString());
        EXPECT_EQ (result.outcome, FileResult::failed) << c.file.getFullPathName();
        EXPECT_TRUE (result.message.contains (c.mustMention)) << result.message;
    }
}

TEST (SettingsFile, TheSizeLimitAdmitsEveryFileTheProgramWritesAndNoMore)
{
    TestFolder temp { "padweave-test" };
    const auto limit = static_cast<size_t> (MantaData::largestSettingsFile);

    // The longest values every setting can take: floats with all their digits.
    auto longest = unusualSettings();
    for (auto& v : longest.mapGraph)
        v = 127.0f / 3.0f;
    for (size_t k = 0; k < longest.nodeArray.size(); ++k)
        longest.nodeArray[k] = { 0.1f + static_cast<float> (k) * 20.3f, 1.0f / 3.0f };
    longest.numNodes = 10;
    for (auto* notes : { &longest.isoNote, &longest.arbNote })
        notes->fill (-149);
    static_cast<TuningSettings&> (longest) = {};
    const auto written = temp.getChildFile ("longest.manta");
    ASSERT_EQ (MantaData::saveToFile (longest.toValueTree(), written).outcome, FileResult::succeeded);
    EXPECT_LT (written.getSize() * 4, static_cast<juce::int64> (limit)) << "room to spare for settings to come";

    // The largest tuning a file may keep, in comments XML escapes sixfold,
    // still leaves a file that loads.
    auto tuned = longest;
    for (juce::String scale = "Quoted\n1\n2/1\n"; Tuning::of (TuningSettings { scale, tuned.mapping }).tuning;
         scale = "! " + juce::String::repeatedString ("\"", 60) + "\n" + scale)
        tuned.scale = scale;
    tuned.mapping = "0\n0\n127\n60\n69\n440.0\n0\n";
    while (! Tuning::of (tuned).tuning)
        tuned.scale = tuned.scale.fromFirstOccurrenceOf ("\n", false, false);
    EXPECT_GT (tuned.scale.length(), 4000);
    const auto withTuning = temp.getChildFile ("tuned.manta");
    ASSERT_EQ (MantaData::saveToFile (tuned.toValueTree(), withTuning).outcome, FileResult::succeeded);
    MantaData tunedData;
    const auto tunedLoad = tunedData.loadFromFile (withTuning);
    ASSERT_EQ (tunedLoad.outcome, FileResult::succeeded) << tunedLoad.message << " (" << withTuning.getSize() << " bytes)";
    EXPECT_EQ (tunedData.tuning.texts().scale, tuned.scale);

    // A written file padded with a comment to exactly the limit loads; one byte more does not.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (written.loadFileAsData (bytes));
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const auto padding = limit - text.size() - std::string ("<!---->").size();
    const auto atTheLimit = text + "<!--" + std::string (padding, 'x') + "-->";
    ASSERT_EQ (atTheLimit.size(), limit);

    const auto file = temp.getChildFile ("padded.manta");
    ASSERT_TRUE (file.replaceWithData (atTheLimit.data(), atTheLimit.size()));
    MantaData data;
    const auto loaded = data.loadFromFile (file);
    EXPECT_EQ (loaded.outcome, FileResult::succeeded) << loaded.message;

    ASSERT_TRUE (file.appendData (" ", 1));
    const auto tooLarge = data.loadFromFile (file);
    EXPECT_EQ (tooLarge.outcome, FileResult::failed);
    EXPECT_TRUE (tooLarge.message.contains ("too large")) << tooLarge.message;
}

TEST (SettingsFile, EveryFormOfANumberOlderReleasesReadStillLoads)
{
    // Files written by hand or by other tools may rely on any of these.
    for (const char* channel : { "3", "+3", " 3", "3 ", "\t3\n", "3.", "3.0", "03", "0.3e1", "30E-1", "3e+000" })
    {
        auto settings = MantaSettings().toValueTree();
        settings.setProperty ("channel", channel, nullptr);
        MantaData data;
        const auto result = data.loadFromText (settings.toXmlString(), "hand.manta");
        EXPECT_EQ (result.outcome, FileResult::succeeded) << "\"" << channel << "\": " << result.message;
        EXPECT_EQ (data.channel.load(), 3) << "\"" << channel << "\"";
    }
}

TEST (SettingsFile, AByteOrderMarkIsAllowed)
{
    MantaData data;
    const auto result = data.loadFromText (juce::String::fromUTF8 ("\xef\xbb\xbf<dataTree channel=\"4\"/>"), "bom.manta");
    EXPECT_EQ (result.outcome, FileResult::succeeded) << result.message;
    EXPECT_EQ (data.channel.load(), 4);
}

namespace
{
juce::String linkTarget (const juce::File& link)
{
    std::vector<char> target (4096);
    const auto length = ::readlink (link.getFullPathName().toRawUTF8(), target.data(), target.size());
    return length < 0 ? juce::String() : juce::String::fromUTF8 (target.data(), static_cast<int> (length));
}

mode_t modeOf (const juce::File& file)
{
    struct stat status {};
    ::stat (file.getFullPathName().toRawUTF8(), &status);
    return status.st_mode & 07777;
}

int channelIn (const juce::File& file)
{
    MantaData data;
    EXPECT_EQ (data.loadFromFile (file).outcome, FileResult::succeeded) << file.getFullPathName();
    return data.channel.load();
}
} // namespace

TEST (SettingsFile, SavingThroughALinkReplacesItsTarget)
{
    // Links as a musician keeps them: "current.manta" pointing at tonight's
    // set, absolute or relative, through another link, or at a file not
    // written yet.
    struct Case
    {
        const char* name;
        const char* linkTo; // relative to the folder; "/" first: absolute
        const char* secondLink;
        bool targetExists;
    };
    const Case cases[] { { "Relative", "sets/tonight.manta", nullptr, true },
                         { "Absolute", "/sets/tonight.manta", nullptr, true },
                         { "ThroughAnotherLink", "middle.manta", "sets/tonight.manta", true },
                         { "ToAFileNotYetWritten", "sets/tonight.manta", nullptr, false } };
    for (const auto& c : cases)
    {
        TestFolder temp { "padweave-test" };
        const auto folder = temp.getChildFile ("");
        const auto target = temp.getChildFile ("sets/tonight.manta");
        ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
        if (c.targetExists)
        {
            ASSERT_EQ (MantaData::saveToFile (MantaSettings().toValueTree(), target).outcome, FileResult::succeeded);
        }

        const auto link = temp.getChildFile ("current.manta");
        const juce::String linkTo = c.linkTo[0] == '/' ? folder.getFullPathName() + c.linkTo : juce::String (c.linkTo);
        ASSERT_EQ (::symlink (linkTo.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0) << c.name;
        if (c.secondLink != nullptr)
        {
            ASSERT_EQ (::symlink (c.secondLink, temp.getChildFile (c.linkTo).getFullPathName().toRawUTF8()), 0) << c.name;
        }

        auto settings = MantaSettings();
        settings.channel = 9;
        const auto result = MantaData::saveToFile (settings.toValueTree(), link);
        ASSERT_EQ (result.outcome, FileResult::succeeded) << c.name << ": " << result.message;
        EXPECT_TRUE (link.isSymbolicLink()) << c.name << ": the link stays a link";
        EXPECT_EQ (linkTarget (link), linkTo) << c.name;
        EXPECT_EQ (channelIn (target), 9) << c.name << ": the target has the new settings";

        // Nothing left over beside the files.
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        EXPECT_EQ (names.joinIntoString (","), "tonight.manta") << c.name;
    }
}

TEST (SettingsFile, ALinkIsFollowedOnlyWhereTheKernelWouldFollowIt)
{
    // The kernel's rule for links in sticky folders that everyone may write.
    const uid_t me = 1000, other = 1001, root = 0, nobody = 65534;
    struct Case
    {
        const char* name;
        xmlfiles::LinkOwners owners;
        uid_t user;
        bool followed;
    };
    const Case cases[] {
        { "MyLinkInASharedFolder", { me, root, S_IFDIR | 01777 }, me, true },
        { "AnothersLinkInASharedFolder", { other, root, S_IFDIR | 01777 }, me, false },
        { "AnothersLinkInAFolderOnlyTheyWrite", { other, other, S_IFDIR | 0755 }, me, true },
        { "AnothersLinkInAStickyFolderNotAllWrite", { other, root, S_IFDIR | 01775 }, me, true },
        { "AnothersLinkInAWorldWritableFolderNotSticky", { other, root, S_IFDIR | 0777 }, me, true },
        { "TheSharedFoldersOwnersLink", { other, other, S_IFDIR | 01777 }, me, true },
        { "RootFollowsNoOnesLinkInASharedFolder", { nobody, root, S_IFDIR | 01777 }, root, false },
        { "RootsLinkInAnothersSharedFolder", { root, other, S_IFDIR | 01777 }, me, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (xmlfiles::mayFollowLink (c.owners, c.user), c.followed) << c.name;
}

TEST (SettingsFile, SavingInASharedFolderFollowsOnlyTheUsersOwnLinks)
{
    // A folder like /tmp, and a file elsewhere that a link there leads to.
    TestFolder temp { "padweave-test" };
    const auto shared = temp.getChildFile ("shared");
    ASSERT_TRUE (shared.createDirectory().wasOk());
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);
    const auto target = temp.getChildFile ("home/.profile");
    ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
    const auto link = shared.getChildFile ("evening.manta");
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    // The user's own link is followed, and stays a link.
    ASSERT_TRUE (target.replaceWithText ("original"));
    const auto own = MantaData::saveToFile (unusualSettings().toValueTree(), link);
    ASSERT_EQ (own.outcome, FileResult::succeeded) << own.message;
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (channelIn (target), unusualSettings().channel);

    // Another user's is not: only root can make one here.
    ASSERT_TRUE (target.replaceWithText ("original"));
    const uid_t nobody = 65534;
    if (::lchown (link.getFullPathName().toRawUTF8(), nobody, nobody) != 0)
        GTEST_SKIP() << "only root can give a link to another user";
    const auto planted = MantaData::saveToFile (unusualSettings().toValueTree(), link);
    EXPECT_EQ (planted.outcome, FileResult::failed);
    EXPECT_EQ (planted.message, "Could not save settings to \"evening.manta\": it is a link that another user made in a shared folder");
    EXPECT_EQ (target.loadFileAsString(), "original");
    EXPECT_TRUE (link.isSymbolicLink());
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    EXPECT_EQ (names.joinIntoString (","), ".profile") << "nothing was written beside it";

    // Nor when the user's own link leads through it.
    const auto chain = shared.getChildFile ("chain.manta");
    ASSERT_EQ (::symlink ("evening.manta", chain.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (MantaData::saveToFile (unusualSettings().toValueTree(), chain).outcome, FileResult::failed);
    EXPECT_EQ (target.loadFileAsString(), "original");
}

// A link's target is bytes its maker chose; one that is not a UTF-8 name
// (overlong pairs broke JUCE's own conversion) is refused, not followed.
TEST (SettingsFile, ALinkWhoseTargetIsNotTextIsNotFollowed)
{
    TestFolder temp { "padweave-test" };
    const auto link = temp.getChildFile ("odd.manta");
    std::string target = "/tmp/";
    for (int i = 0; i < 2000; ++i)
        target += "\xc0\xaf";
    ASSERT_EQ (::symlink (target.c_str(), link.getFullPathName().toRawUTF8()), 0);
    const auto saved = MantaData::saveToFile (unusualSettings().toValueTree(), link);
    EXPECT_EQ (saved.outcome, FileResult::failed);
    EXPECT_EQ (saved.message, "Could not save settings to \"odd.manta\": it is a link whose target is not a UTF-8 name");
    EXPECT_TRUE (link.isSymbolicLink());
}

TEST (SettingsFile, SavingKeepsTheFilesPermissions)
{
    TestFolder temp { "padweave-test" };
    const auto file = temp.getChildFile ("private.manta");
    for (const mode_t mode : { 0600, 0640, 0664 })
    {
        ASSERT_EQ (MantaData::saveToFile (MantaSettings().toValueTree(), file).outcome, FileResult::succeeded);
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);
        ASSERT_EQ (MantaData::saveToFile (unusualSettings().toValueTree(), file).outcome, FileResult::succeeded);
        EXPECT_EQ (modeOf (file), mode) << std::oct << mode;
        EXPECT_EQ (channelIn (file), unusualSettings().channel);
    }

    // A new file gets what the user's umask leaves of read and write for all.
    const auto mask = ::umask (022);
    const auto fresh = temp.getChildFile ("new.manta");
    ASSERT_EQ (MantaData::saveToFile (MantaSettings().toValueTree(), fresh).outcome, FileResult::succeeded);
    ::umask (mask);
    EXPECT_EQ (modeOf (fresh), static_cast<mode_t> (0644));
}

TEST (SettingsFile, SavingOverSomethingThatIsNotAFileIsRefused)
{
    TestFolder temp { "padweave-test" };
    const auto pipe = temp.getChildFile ("pipe.manta");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto result = MantaData::saveToFile (MantaSettings().toValueTree(), pipe);
    EXPECT_EQ (result.outcome, FileResult::failed);
    EXPECT_EQ (result.message, "Could not save settings to \"pipe.manta\": it is a pipe, not a file");
    struct stat status {};
    ASSERT_EQ (::stat (pipe.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_TRUE (S_ISFIFO (status.st_mode)) << "the pipe is left alone";
}

TEST (SettingsFile, DamagedCopiesOfAFileAreRefusedOrLoadWhole)
{
    // Random damage to a written file, from a fixed seed: bytes dropped,
    // repeated or replaced by markup that hostile files use. Each copy is
    // either refused with a reason, leaving the model as it was, or loaded,
    // and then it saves and loads again to the same settings.
    const std::string tokens[] { "<", ">", "/>", "</dataTree>", "<!DOCTYPE d>", "<!--", "-->", "<?x?>", "&", "&e;",
                                 "&#0;", "&#x41;", "\"", "'", "=", " ", "\xc3", "\xef\xbb\xbf", "<a>", "</a>" };
    const auto original = xmlOf (unusualSettings().toValueTree());
    const unsigned seed = 20261216;
    std::mt19937 random (seed);
    const auto below = [&random] (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (random); };

    TestFolder temp { "padweave-test" };
    MantaData data;
    for (int copy = 0; copy < 100; ++copy)
    {
        auto text = original;
        std::string steps;
        for (int damage = 1 + static_cast<int> (below (3)); damage > 0; --damage)
        {
            const auto at = below (text.size());
            const auto length = 1 + below (std::min<size_t> (40, text.size() - at));
            switch (below (3))
            {
                case 0: text.erase (at, length); steps += " drop " + std::to_string (length) + "@" + std::to_string (at); break;
                case 1: text.insert (at, text.substr (at, length)); steps += " repeat " + std::to_string (length) + "@" + std::to_string (at); break;
                default:
                {
                    const auto& token = tokens[below (std::size (tokens))];
                    text.insert (at, token);
                    steps += " insert '" + token + "'@" + std::to_string (at);
                }
            }
        }
        const auto trace = "seed " + std::to_string (seed) + ", copy " + std::to_string (copy) + ":" + steps;

        data.apply (unusualSettings());
        const auto result = data.loadFromText (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())), "damaged.manta");
        if (result.outcome == FileResult::failed)
        {
            ASSERT_TRUE (result.detail.isNotEmpty()) << trace;
            ASSERT_FALSE (result.message.contains ("()")) << trace << ": " << result.message;
            ASSERT_EQ (data.snapshot(), unusualSettings()) << trace << ": " << result.message;
            continue;
        }
        ASSERT_EQ (result.outcome, FileResult::succeeded) << trace;
        const auto loaded = data.snapshot();
        const auto file = temp.getChildFile ("again.manta");
        ASSERT_EQ (MantaData::saveToFile (data.createValueTree(), file).outcome, FileResult::succeeded) << trace;
        MantaData again;
        ASSERT_EQ (again.loadFromFile (file).outcome, FileResult::succeeded) << trace;
        ASSERT_EQ (again.snapshot(), loaded) << trace;
    }
}

TEST (SettingsFile, TheTuningIsKeptWholeAndMalformedOnesAreRefusedWithTheirLine)
{
    // A file's tuning plays once it is loaded.
    const auto settings = unusualSettings();
    MantaData data;
    ASSERT_EQ (data.loadFromText (settings.toValueTree().toXmlString(), "tuned.manta").outcome, FileResult::succeeded);
    EXPECT_EQ (data.tuning.texts().scale, settings.scale);
    EXPECT_EQ (data.tuning.texts().mapping, settings.mapping);
    EXPECT_TRUE (data.tuning.needsBends());
    EXPECT_FLOAT_EQ (*data.tuning.pitchOf (69), 69.0f) << "the mapping's reference key";
    EXPECT_FALSE (data.tuning.pitchOf (62).has_value()) << "the mapping's x";
    EXPECT_NEAR (*data.tuning.pitchOf (61), 69.0f - 8.0f * 2.4f, 1.0e-4f) << "eight 240-cent steps below A";
    EXPECT_EQ (data.tuning.tuning().description(), "5 equal steps");

    // A file without one plays twelve equal steps, and says nothing of it.
    auto older = settings.toValueTree();
    older.removeChild (older.getChildWithName ("tuning"), nullptr);
    const auto result = data.loadFromText (older.toXmlString(), "older.manta");
    ASSERT_EQ (result.outcome, FileResult::succeeded);
    EXPECT_EQ (result.detail, "");
    EXPECT_FALSE (data.tuning.needsBends());
    EXPECT_FLOAT_EQ (*data.tuning.pitchOf (61), 61.0f);

    struct Case
    {
        const char* scale;
        const char* mapping;
        const char* mustMention;
    };
    const Case cases[] { { "Bad\n2\n100.0\n", "", "tuning: its scale, line 4: the file ends after 1 of 2 pitches" },
                         { "Good\n1\n2/1\n", "12\n0\n127\n60\n69\n-440\n", "tuning: its mapping, line 6" } };
    for (const auto& c : cases)
    {
        data.apply (settings);
        auto bad = settings;
        bad.scale = c.scale;
        bad.mapping = c.mapping;
        const auto refused = data.loadFromText (bad.toValueTree().toXmlString(), "bad.manta");
        EXPECT_EQ (refused.outcome, FileResult::failed) << c.scale;
        EXPECT_TRUE (refused.message.contains (c.mustMention)) << refused.message;
        EXPECT_EQ (data.snapshot(), settings) << "a refused file changes nothing";
    }
}

namespace
{
// Random trees of elements, attributes and text, with every character that
// XML escapes or JUCE writes as a reference, nested to the deepest allowed.
class RandomTree
{
public:
    explicit RandomTree (unsigned seed) : random (seed) {}

    std::unique_ptr<juce::XmlElement> make (int depth = 1)
    {
        auto element = std::make_unique<juce::XmlElement> (utf8 (pick (names)));
        for (int n = below (5); n > 0; --n)
            element->setAttribute (utf8 (pick (names)) + juce::String (n), text());
        bool lastWasText = false;
        for (int n = depth < xmlfiles::deepestNesting ? below (5) : 0; n > 0; --n)
        {
            // Two texts in a row are read as one.
            lastWasText = ! lastWasText && below (3) == 0;
            // JUCE writes a CR in text as it is, which XML reads as a line end, "\n".
            if (lastWasText)
                element->addChildElement (juce::XmlElement::createTextElement ("t" + text().removeCharacters ("\r")));
            else
                element->addChildElement (make (depth + 1).release());
        }
        return element;
    }

private:
    static juce::String utf8 (const char* literal) { return juce::String (juce::CharPointer_UTF8 (literal)); }

    int below (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); }

    template <size_t size>
    const char* pick (const char* const (&from)[size])
    {
        return from[below (static_cast<int> (size))];
    }

    juce::String text()
    {
        static constexpr const char* pieces[] { "a", "Z", "0", " ", "&", "<", ">", "\"", "'", "\n", "\t", "\r", ";", "#", "]]>",
                                                "&amp;", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9d\x84\x9e" };
        juce::String result;
        for (int n = below (8); n > 0; --n)
            result += utf8 (pick (pieces));
        return result;
    }

    static constexpr const char* names[] { "dataTree", "isoNote", "a", "b_c", "x-1", "v.2", "\xc3\xbc" };
    std::mt19937 random;
};
} // namespace

TEST (SettingsFile, EveryTreeJuceWritesIsReadBackAsItWas)
{
    const unsigned seed = 20260307;
    RandomTree trees (seed);
    for (int tree = 0; tree < 300; ++tree)
    {
        const auto written = trees.make();
        juce::XmlElement::TextFormat format;
        format.customEncoding = "UTF-8";
        format.lineWrapLength = 60;
        const auto text = written->toString (format);
        const auto read = xmlfiles::parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
        ASSERT_NE (read.root, nullptr) << "seed " << seed << ", tree " << tree << ": " << read.whyRefused << "\n" << text;
        ASSERT_TRUE (read.root->isEquivalentTo (written.get(), false))
            << "seed " << seed << ", tree " << tree << ":\n" << text << "\nread as\n" << read.root->toString (format);
    }
}
