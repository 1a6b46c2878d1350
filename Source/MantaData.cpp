/*
 * Moves settings between the live model, a plain MantaSettings value and a settings file. Saving
 * goes through snapshot, toValueTree and saveToFile; loading goes through loadFromFile,
 * loadFromText and MantaSettings::fromValueTree, and only a value that passed its checks reaches
 * apply. The activate methods aim shared pointers at one editor's arrays, so transpose and other
 * readers work on the chosen layout or curve without copying it. LED requests cross between
 * threads in a single atomic slot.
 */
#include "MantaData.h"

#include <iostream>
#include <limits>

MantaData::MantaData()
{
    // The editors are members of this object, so the pointer back to it stays valid for as long as
    // they exist.
    isoEditor.data = this;
    arbEditor.data = this;
    // These two pointers agree with arbActive, which starts as false: the iso layout is the first
    // active one.
    activeNoteMap.store (isoEditor.isoNote);
    activeLedMode.store (&isoEditor.ledMantaModeIso);

    // The engine may see a pad before the panel first shows an editor, so a
    // curve is active from the start: the line graph's, which is shown first.
    activeCurve.store (lineGraph.graphMap);

    clearHeldPads();
    isoEditor.fillIsoNoteMap();
    std::cout << "thedata constructed \n";
}

MantaData::~MantaData() = default;

void MantaData::transpose (int semitones)
{
    {
        // The lock covers the loop only. std::mutex cannot be taken twice by one thread, so the
        // editor refresh has to stay outside this block in case it locks too.
        std::lock_guard<std::mutex> lock (layoutMutex);
        // Loaded once, so the whole loop works on one layout even if the active one is switched
        // meanwhile.
        auto* notes = activeNoteMap.load();
        for (int i = 0; i < LayoutLeds::padArraySize; ++i)
        {
            // Moving 127 up by 1 gives 128, stored as 8; moving 0 down by 1 gives -1, stored as
            // 119. One wrap is enough for notes from 0 to 127 moved by at most 120 semitones.
            const int moved = notes[i].load() + semitones;
            // Wrapping by ten octaves keeps the pitch class.
            notes[i].store (moved >= 128 ? moved - 120 : (moved < 0 ? moved + 120 : moved));
        }
    }

    // Only the active layout was moved, so only its editor needs a refresh.
    if (arbActive.load())
        arbEditor.refresh();
    else
        isoEditor.refresh();

    std::cout << "transpose " << semitones << "\n";
}

void MantaData::requestLeds (int request)
{
    // If another thread changes the slot between this load and the exchange, compare_exchange_weak
    // fails and puts the new value in pending, so the next round merges with what is really there.
    int pending = ledRequest.load();
    int merged = request;
    do
    {
        // With nothing pending, a request for pad 7 stays 7, and a second request for 7 changes
        // nothing. A request for pad 9 on top of it becomes all pads, because the slot holds a
        // single number.
        merged = (pending == -1 || pending == request) ? request : LayoutLeds::allPads;
    } while (! ledRequest.compare_exchange_weak (pending, merged));
}

int MantaData::takeLedRequest()
{
    // Reading and clearing happen in one atomic step, so a request posted at the same moment is
    // either returned here or left for the next call.
    return ledRequest.exchange (-1);
}

void MantaData::clearHeldPads()
{
    std::lock_guard<std::mutex> lock (heldPadsMutex);
    heldPads.clear();
    heldPads.shrink_to_fit();
}

void MantaData::activateIsoLayout()
{
    // The three stores describe one choice and must name the same editor: transpose writes through
    // activeNoteMap but picks the editor to refresh by arbActive.
    activeNoteMap.store (isoEditor.isoNote);
    arbActive.store (false);
    activeLedMode.store (&isoEditor.ledMantaModeIso);
}

void MantaData::activateArbLayout()
{
    activeNoteMap.store (arbEditor.arbNote);
    arbActive.store (true);
    activeLedMode.store (&arbEditor.ledMantaModeArb);
}

void MantaData::activateLineGraph()
{
    // Only the pointer changes, so values stored in the table later are seen without another call.
    activeCurve.store (lineGraph.graphMap);
}

void MantaData::activateMapperGraph()
{
    activeCurve.store (mapperGraph.curveTable);
}

namespace
{
// Takes the first N entries of a live array that may be longer; those past N are not saved.
template <size_t N, int M>
void copyOut (std::array<int, N>& destination, const std::atomic<int> (&source)[M])
{
    static_assert (N <= M, "the saved part of an array");
    for (size_t i = 0; i < N; ++i)
        destination[i] = source[i].load();
}

// The reverse of copyOut: live entries past N keep the values they had.
template <size_t N, int M>
void copyIn (std::atomic<int> (&destination)[M], const std::array<int, N>& source)
{
    static_assert (N <= M, "the saved part of an array");
    for (size_t i = 0; i < N; ++i)
        destination[i].store (source[i]);
}
} // namespace

// Fields are read one at a time without layoutMutex. Called on the message thread, which is the
// one that writes the settings, it cannot catch a change half done.
MantaSettings MantaData::snapshot() const
{
    MantaSettings s;
    s.fastVel = fastVel.load();
    s.channel = channel.load();
    s.pollInterval = pollInterval.load();
    s.editMode = editMode.load();
    s.thin = thin.load();
    s.slider0CC = slider0CC.load();
    s.slider1CC = slider1CC.load();
    s.numMultiChannels = numMultiChannels.load();
    s.expressionMode = expressionMode.load();
    s.ccToUse = ccToUse.load();
    s.hirescc = hirescc.load();
    s.exprOut = exprOut.load();
    s.ledMantaModeIso = isoEditor.ledMantaModeIso.load();
    s.upLeft = isoEditor.upLeft;
    s.upRight = isoEditor.upRight;
    s.settingModeIso = isoEditor.settingModeIso.load();
    s.ledMantaModeArb = arbEditor.ledMantaModeArb.load();
    s.settingModeArb = arbEditor.settingModeArb.load();

    copyOut (s.isoNote, isoEditor.isoNote);
    copyOut (s.padLedArrayIso, isoEditor.padLedArrayIso);
    copyOut (s.pitchClassLedArrayIso, isoEditor.pitchClassLedArrayIso);
    copyOut (s.midiNoteLedArrayIso, isoEditor.midiNoteLedArrayIso);
    copyOut (s.arbNote, arbEditor.arbNote);
    copyOut (s.padLedArrayArb, arbEditor.padLedArrayArb);
    copyOut (s.pitchClassLedArrayArb, arbEditor.pitchClassLedArrayArb);
    copyOut (s.midiNoteLedArrayArb, arbEditor.midiNoteLedArrayArb);

    std::copy (mapperGraph.mapGraph, mapperGraph.mapGraph + s.mapGraph.size(), s.mapGraph.begin());
    s.numNodes = lineGraph.numNodes;
    // Every node slot is copied, including those past numNodes, so unused positions survive saving
    // and loading too.
    for (size_t k = 0; k < s.nodeX.size(); ++k)
    {
        s.nodeX[k] = lineGraph.nodeArray[k].x;
        s.nodeY[k] = lineGraph.nodeArray[k].y;
    }
    return s;
}

// Stores the source values first and rebuilds what is derived from them afterwards. It stores
// editMode but does not itself change which layout or curve is active.
void MantaData::apply (const MantaSettings& s)
{
    {
        // Both layouts and their LED settings are replaced under one lock, which is released
        // before the editors are refreshed below.
        std::lock_guard<std::mutex> lock (layoutMutex);
        copyIn (isoEditor.isoNote, s.isoNote);
        copyIn (isoEditor.padLedArrayIso, s.padLedArrayIso);
        copyIn (isoEditor.pitchClassLedArrayIso, s.pitchClassLedArrayIso);
        copyIn (isoEditor.midiNoteLedArrayIso, s.midiNoteLedArrayIso);
        isoEditor.settingModeIso.store (s.settingModeIso);
        isoEditor.ledMantaModeIso.store (s.ledMantaModeIso);
        isoEditor.upLeft = s.upLeft;
        isoEditor.upRight = s.upRight;

        copyIn (arbEditor.arbNote, s.arbNote);
        copyIn (arbEditor.padLedArrayArb, s.padLedArrayArb);
        copyIn (arbEditor.pitchClassLedArrayArb, s.pitchClassLedArrayArb);
        copyIn (arbEditor.midiNoteLedArrayArb, s.midiNoteLedArrayArb);
        arbEditor.settingModeArb.store (s.settingModeArb);
        arbEditor.ledMantaModeArb.store (s.ledMantaModeArb);
    }

    fastVel.store (s.fastVel);
    channel.store (s.channel);
    pollInterval.store (s.pollInterval);
    editMode.store (s.editMode);
    thin.store (s.thin);
    slider0CC.store (s.slider0CC);
    slider1CC.store (s.slider1CC);
    numMultiChannels.store (s.numMultiChannels);
    expressionMode.store (s.expressionMode);
    ccToUse.store (s.ccToUse);
    hirescc.store (s.hirescc);
    exprOut.store (s.exprOut);

    std::copy (s.mapGraph.begin(), s.mapGraph.end(), mapperGraph.mapGraph);
    // The curve table is worked out from mapGraph, so this has to follow the copy.
    mapperGraph.updateCurveTable();
    mapperGraph.repaint();

    lineGraph.numNodes = s.numNodes;
    for (size_t k = 0; k < s.nodeX.size(); ++k)
        lineGraph.nodeArray[k] = { s.nodeX[k], s.nodeY[k] };
    // The engine plays the loaded curve at once, not only once the line graph is shown again.
    lineGraph.recalcGraphMap();
    lineGraph.repaint();

    // Both editors are refreshed, because both layouts were replaced, whichever is active.
    isoEditor.refresh();
    arbEditor.refresh();
}

juce::ValueTree MantaData::createValueTree() const
{
    return snapshot().toValueTree();
}

FileResult MantaData::createDataTree()
{
    // The tree is built before the file dialog opens, so the file gets the settings as they were
    // when the save was requested.
    return save (createValueTree());
}

namespace
{
// A FileChooser cannot be copied, so it is returned as a temporary that is built directly in the
// caller's variable.
juce::FileChooser settingsFileChooser (const juce::String& title)
{
    return juce::FileChooser (title, juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*.manta", true,
                              false, nullptr);
}
} // namespace

FileResult MantaData::save (juce::ValueTree tree)
{
    auto chooser = settingsFileChooser ("Please select manta file or enter filename");
    // The argument true makes the dialog ask before an existing file is overwritten. A cancelled
    // dialog gives a default FileResult, meaning cancelled with no message.
    if (! chooser.browseForFileToSave (true))
        return {};
    return saveToFile (tree, chooser.getResult());
}

juce::File MantaData::load()
{
    auto chooser = settingsFileChooser ("Please select a .manta file to load");
    if (! chooser.browseForFileToOpen (nullptr))
        return {};
    return chooser.getResult();
}

FileResult MantaData::loadDataTree()
{
    const auto file = load();
    // An empty path is how load reports a cancelled dialog, so this is not treated as a failure.
    if (file.getFullPathName().isEmpty())
        return {};
    return loadFromFile (file);
}

FileResult MantaData::saveToFile (const juce::ValueTree& tree, const juce::File& file)
{
    const auto name = "\"" + file.getFileName() + "\"";
    if (file.isDirectory())
        return { FileResult::failed, "Could not save settings to " + name + ": it is a folder" };

    // An invalid tree gives a null pointer here, which is reported below together with a failed
    // write.
    const auto xml = tree.createXml();

    juce::XmlElement::TextFormat format;
    format.dtd = {};
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;

    // writeTo goes through a temporary file, so a failed save leaves an
    // existing file as it was.
    if (xml == nullptr || ! xml->writeTo (file, format))
        return { FileResult::failed, "Could not save settings to " + name + ": the file cannot be written" };
    return { FileResult::succeeded, "Saved settings to " + name };
}

FileResult MantaData::loadFromFile (const juce::File& file)
{
    const auto name = file.getFileName();
    const auto failure = [&name] (const juce::String& why) { return loadFailure (name, why); };

    if (! file.existsAsFile())
        return failure ("there is no such file");
    // Checked before reading, because the whole file is then held in memory as one string.
    if (file.getSize() > largestSettingsFile)
        return failure ("the file is too large to be a settings file");

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return failure ("the file cannot be read");
    return loadFromText (in.readEntireStreamAsString(), name);
}

FileResult MantaData::loadFailure (const juce::String& fileName, const juce::String& why)
{
    // The text promises that nothing was changed, so use this only for failures found before apply
    // is called.
    return { FileResult::failed, "Could not load \"" + fileName + "\": " + why + ". Nothing was changed." };
}

namespace
{
// Settings files carry no processing instructions except the XML declaration,
// which the reader does not need. JUCE's XML reader never returns from a
// processing instruction inside an element that text follows, so a damaged
// file could freeze the program; they are removed before parsing.
juce::String withoutProcessingInstructions (const juce::String& text)
{
    // Searching bytes is sound in UTF-8, where the bytes of a multi-byte character are never ASCII
    // and so cannot look like a marker. For example "a<?b?>c" becomes "ac".
    const std::string bytes = text.toStdString();
    std::string kept;
    kept.reserve (bytes.size());

    size_t start = 0;
    for (;;)
    {
        const auto open = bytes.find ("<?", start);
        if (open == std::string::npos)
            break;
        // Starting two bytes on keeps the question mark of the opening marker from also counting
        // as part of the closing one, as it would in "<?>".
        const auto close = bytes.find ("?>", open + 2);
        // An instruction that is never closed ends the search, and the text from start onwards is
        // kept as it is.
        if (close == std::string::npos)
            break;
        kept.append (bytes, start, open - start);
        start = close + 2;
    }
    kept.append (bytes, start, std::string::npos);
    return juce::String::fromUTF8 (kept.data(), static_cast<int> (kept.size()));
}
} // namespace

FileResult MantaData::loadFromText (const juce::String& text, const juce::String& fileName)
{
    // JUCE's XML reader can loop for ever on bytes that are not UTF-8.
    if (! juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), std::numeric_limits<int>::max()))
        return loadFailure (fileName, "it is not a UTF-8 text file");

    juce::XmlDocument document (withoutProcessingInstructions (text));
    // The argument false asks for the whole document, not just its outermost element.
    const auto xml = document.getDocumentElement (false);
    if (xml == nullptr)
        return loadFailure (fileName, "it is not an XML file (" + document.getLastParseError() + ")");

    MantaSettings settings;
    juce::StringArray missing;
    try
    {
        // Entries that are absent do not fail the load; their names are collected in missing for
        // the message below. A bad value throws, which skips apply.
        settings = MantaSettings::fromValueTree (juce::ValueTree::fromXml (*xml), missing);
    }
    catch (const MantaSettings::Invalid& e)
    {
        return loadFailure (fileName, e.what());
    }

    apply (settings);

    juce::String message = "Loaded \"" + fileName + "\"";
    if (! missing.isEmpty())
    {
        // With ten missing entries the message names the first eight and ends in "and 2 more";
        // with exactly eight it names them all and adds nothing.
        constexpr int listed = 8;
        message << ". Not in the file, left at their defaults: "
                << missing.joinIntoString (", ", 0, listed);
        if (missing.size() > listed)
            message << " and " << (missing.size() - listed) << " more";
    }
    return { FileResult::succeeded, message };
}
