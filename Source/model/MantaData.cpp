/*
 * Implements the shared model: it switches which layout and curve are active, moves and copies
 * notes and LED arrays, and turns the whole state into a plain record and back. Saving, undo and
 * loading all pass through that record: snapshot gathers it, apply spreads it over the live
 * members. Atomic pointers select what plays, so a switch stores an address and copies no table.
 * Two mutexes are taken in a fixed order, transposeMutex before layoutMutex, and layouts are
 * refreshed after layoutMutex is released.
 */
#include "MantaData.h"

#include "DebugLines.h"
#include "XmlFiles.h"

#include <algorithm>
#include <ostream>

MantaData::MantaData()
{
    activateIsoLayout();

    // The engine may see a pad before the panel first shows an editor, so a
    // curve is active from the start: the line graph's, which is shown first.
    activateLineGraph();

    isoLayout.fillIsoNoteMap();
    debuglines::out() << "thedata constructed \n";
}

MantaData::~MantaData() = default;

NoteLayout& MantaData::activeLayout()
{
    // The casts give both branches the shared base type, without which the conditional would not
    // compile.
    return arbActive.load() ? static_cast<NoteLayout&> (arbLayout) : static_cast<NoteLayout&> (isoLayout);
}

namespace
{
// How far the nearest pad is from MIDI's notes: 0 when some pad plays.
int distanceFromMidi (const NoteLayout::PadArray& notes, int semitones)
{
    int nearest = std::numeric_limits<int>::max();
    for (int pad = 0; pad < LayoutLeds::numPads; ++pad)
    {
        const int note = notes[static_cast<size_t> (pad)].load() + semitones;
        // Below 0 the distance is the note's size, above 127 the excess, otherwise 0: -5 gives 5,
        // 130 gives 3, 60 gives 0.
        nearest = std::min (nearest, note < 0 ? -note : std::max (0, note - 127));
    }
    return nearest;
}
} // namespace

bool MantaData::transpose (int semitones)
{
    // Held to the end, so the notes and the transposition count change as one step for editState
    // and restore.
    std::lock_guard<std::mutex> serialised (transposeMutex);
    auto& layout = activeLayout();
    {
        std::lock_guard<std::mutex> lock (layoutMutex);
        auto& notes = layout.notes();

        // Notes move without wrapping: one pushed beyond MIDI falls silent and
        // plays again when moved back. A step that would take a note beyond
        // what a settings file can hold is not taken.
        const auto [lowest, highest] = std::minmax_element (notes.begin(), notes.end(), [] (const auto& a, const auto& b) {
            return a.load() < b.load();
        });
        // The lowest and highest notes stand for all the others, and checking them before any
        // store means a refused step leaves no note half moved.
        if (lowest->load() + semitones < lowestStoredNote || highest->load() + semitones > highestStoredNote)
        {
            status.report ("Transposition stops here: the layout is as far from MIDI's range as it can go");
            return false;
        }

        // Nor is one that would leave every pad silent, unless it brings a
        // layout that is silent already nearer to being heard.
        const int distance = distanceFromMidi (notes, semitones);
        // With the nearest note at 125, a step of 5 gives distance 3 against 0 now and is refused.
        // With the nearest at 135, a step of -3 gives 5 against 8 and is taken, while a step of 2
        // gives 10 and is refused.
        if (distance > 0 && distance >= distanceFromMidi (notes, 0))
        {
            status.report ("Transposition stops here: no pad would play a MIDI note (0 to 127)");
            return false;
        }

        // The range check ran under this same lock, so the sums stay within the stored limits. The
        // move is then added to the count restore relies on.
        for (auto& note : notes)
            note.store (note.load() + semitones);
        (arbActive.load() ? transposed.arb : transposed.iso) += semitones;
    }
    // The layouts were constructed with layoutMutex, which is not recursive, so the block above
    // releases it first.
    layout.refresh();

    debuglines::out() << "transpose " << semitones << "\n";
    return true;
}

LedColour MantaData::padColourShown (NoteLayout& layout, int pad) const
{
    // The check must precede the cast: -1 as size_t would become a huge index.
    if (pad < 0 || pad >= PadLightOverlays::numPads)
        return LedColour::off;
    const auto index = static_cast<size_t> (pad);
    return padLights.colourOf (pad, layout.notes()[index].load(), layout.ledsShown[index].load(), hostLedMode.load());
}

MantaData::EditState MantaData::editState() const
{
    // Without this lock a transpose could fall between the two reads, and restore would then
    // misjudge how far the notes had moved.
    std::lock_guard<std::mutex> serialised (transposeMutex);
    return { snapshot(), transposed };
}

namespace
{
// Sets, in `current`, every setting that differs between `from` and `to` to
// its value in `to`: what one step changed, and nothing else.
struct TakeChangedSettings
{
    template <typename Rule, typename T>
    void operator() (const Rule&, T& current, const T& from, const T& to) const
    {
        // An array is one setting here, so a single changed entry brings over the whole array.
        // That is why restore treats the notes separately.
        if (! (from == to))
            current = to;
    }
};

// A layout's notes, entry by entry: those the step changed take their value
// in `to`, moved as far as the layout has been transposed since.
template <size_t N>
void takeChangedNotes (std::array<int, N>& current, const std::array<int, N>& from, const std::array<int, N>& to,
                       int movedSince)
{
    for (size_t i = 0; i < N; ++i)
        if (from[i] != to[i])
            current[i] = juce::jlimit (lowestStoredNote, highestStoredNote, to[i] + movedSince);
}
} // namespace

void MantaData::restore (const EditState& from, const EditState& to)
{
    std::lock_guard<std::mutex> serialised (transposeMutex);
    // Calling editState here would lock transposeMutex a second time.
    const auto now = snapshot();
    auto settings = now;
    MantaSettings::visitAll (TakeChangedSettings {}, settings, from.settings, to.settings);

    // The visit may have replaced the note arrays whole, so the current notes are put back before
    // the merge by entry.
    settings.isoNote = now.isoNote;
    settings.arbNote = now.arbNote;
    // Must run before the counts change below, since the difference from the step's own count is
    // what moved since.
    takeChangedNotes (settings.isoNote, from.settings.isoNote, to.settings.isoNote, transposed.iso - from.transposed.iso);
    takeChangedNotes (settings.arbNote, from.settings.arbNote, to.settings.arbNote, transposed.arb - from.transposed.arb);
    // Undoing a transposition of 5 followed by another of 2 takes the count from 7 to 2, matching
    // notes that went 60, 65, 67 and are now 62.
    transposed.iso += to.transposed.iso - from.transposed.iso;
    transposed.arb += to.transposed.arb - from.transposed.arb;

    apply (settings);
}

void MantaData::activateIsoLayout()
{
    // The address is that of a member array, so it lasts as long as the model, and edits in place
    // need no new store.
    activeNoteMap.store (isoLayout.isoNote.data());
    arbActive.store (false);
    activeLedMode.store (&isoLayout.ledMantaModeIso);
}

void MantaData::activateArbLayout()
{
    activeNoteMap.store (arbLayout.arbNote.data());
    arbActive.store (true);
    activeLedMode.store (&arbLayout.ledMantaModeArb);
}

void MantaData::activateLineGraph()
{
    activeCurve.store (lineGraphCurve.graphMap.data());
}

void MantaData::activateMapperGraph()
{
    activeCurve.store (mapperCurve.curveTable.data());
}

void MantaData::copyLeds (LedCopy what, CopyDirection direction)
{
    // Indexed by the LedCopy number, which starts at 1, so the first entry is only a filler.
    static const char* const names[] = { "", "copy pitch class LEDs ", "copy pad LEDs ", "copy midi note LEDs ",
                                         "copy all LED settings " };
    const bool isoToFree = direction == CopyDirection::isoToFree;
    debuglines::out() << names[static_cast<int> (what)] << (isoToFree ? "iso->arb" : "arb->iso") << static_cast<int> (what)
              << std::endl;

    // copyValue takes the destination first, so the direction decides the argument order.
    const auto copy = [isoToFree] (auto& isoArray, auto& arbArray) {
        isoToFree ? setting::copyValue (arbArray, isoArray) : setting::copyValue (isoArray, arbArray);
    };
    {
        std::lock_guard<std::mutex> lock (layoutMutex);
        if (what == LedCopy::byPitchClass || what == LedCopy::allThree)
            copy (isoLayout.pitchClassLedArrayIso, arbLayout.pitchClassLedArrayArb);
        if (what == LedCopy::byPad || what == LedCopy::allThree)
            copy (isoLayout.padLedArrayIso, arbLayout.padLedArrayArb);
        if (what == LedCopy::byMidiNote || what == LedCopy::allThree)
            copy (isoLayout.midiNoteLedArrayIso, arbLayout.midiNoteLedArrayArb);
    }

    // Only the layout that received the colours needs its LED picture renewed.
    if (isoToFree)
        arbLayout.refresh();
    else
        isoLayout.refresh();
}

void MantaData::copyNotesIsoToFree()
{
    {
        std::lock_guard<std::mutex> lock (layoutMutex);
        // The transposition counts stay as they are, since a copy is not a move.
        setting::copyValue (arbLayout.arbNote, isoLayout.isoNote);
    }
    arbLayout.refresh();
}

MantaSettings MantaData::snapshot() const
{
    MantaSettings s;
    const setting::CopyInto copy {};
    visitPanelSettings (copy, static_cast<PanelSettings<Plain>&> (s), static_cast<const PanelSettings<Shared>&> (*this));
    {
        // One lock covers both layouts, so a transpose or LED copy cannot fall between reading
        // them.
        std::lock_guard<std::mutex> lock (layoutMutex);
        visitIsoLayoutSettings (copy, static_cast<IsoLayoutSettings<Plain>&> (s), isoLayout);
        visitArbLayoutSettings (copy, static_cast<ArbLayoutSettings<Plain>&> (s), arbLayout);
    }
    // Assigning through the base reference fills only that part of the record.
    static_cast<MapperSettings&> (s) = mapperCurve;
    static_cast<LineGraphSettings&> (s) = lineGraphCurve;
    s.activeLayout = arbActive.load() ? ActiveLayout::free : ActiveLayout::isomorphic;
    // The active curve has no flag of its own; it is told by which table the pointer addresses.
    s.activeCurve = activeCurve.load() == mapperCurve.curveTable.data() ? ActiveCurve::mapperGraph : ActiveCurve::lineGraph;
    static_cast<TuningSettings&> (s) = tuning.texts();
    return s;
}

void MantaData::apply (const MantaSettings& s)
{
    const setting::CopyInto copy {};
    {
        std::lock_guard<std::mutex> lock (layoutMutex);
        visitIsoLayoutSettings (copy, isoLayout, static_cast<const IsoLayoutSettings<Plain>&> (s));
        visitArbLayoutSettings (copy, arbLayout, static_cast<const ArbLayoutSettings<Plain>&> (s));
    }
    visitPanelSettings (copy, static_cast<PanelSettings<Shared>&> (*this), static_cast<const PanelSettings<Plain>&> (s));

    // The engine plays the loaded curves at once, not only once their editor is shown again.
    mapperCurve.setValues (s);
    lineGraphCurve.setNodes (s);
    tuning.set (s);

    // Switched after the layouts and curves hold their new values, so a newly chosen one is not
    // first played with its old contents.
    checkedMode (s.activeLayout) == ActiveLayout::free ? activateArbLayout() : activateIsoLayout();
    checkedMode (s.activeCurve) == ActiveCurve::mapperGraph ? activateMapperGraph() : activateLineGraph();

    // Comes after tuning.set, because the pitch-class colours follow the tuning.
    isoLayout.refresh();
    arbLayout.refresh();
}

void MantaData::setTuning (const TuningSettings& texts)
{
    tuning.set (texts);
    isoLayout.refresh();
    arbLayout.refresh();
}

juce::ValueTree MantaData::createValueTree() const
{
    return snapshot().toValueTree();
}

FileResult MantaData::saveToFile (const juce::ValueTree& tree, const juce::File& file)
{
    const auto name = "\"" + file.getFileName() + "\"";
    const auto xml = tree.createXml();
    // An empty reason means the file was written.
    const auto whyNot = xml == nullptr ? juce::String ("the settings cannot be written as XML") : xmlfiles::writeXml (file, *xml, 60);
    if (whyNot.isNotEmpty())
        return { FileResult::failed, "Could not save settings to " + name + ": " + whyNot, {} };
    return { FileResult::succeeded, "Saved settings to " + name, {} };
}

FileResult MantaData::loadFromFile (const juce::File& file)
{
    return loadFromXml (xmlfiles::readFile (file, largestSettingsFile), file.getFileName());
}

FileResult MantaData::loadFailure (const juce::String& fileName, const juce::String& why)
{
    return { FileResult::failed, "Could not load \"" + fileName + "\": " + why + ". Nothing was changed.", why };
}

FileResult MantaData::loadFromText (const juce::String& text, const juce::String& fileName)
{
    return loadFromXml (xmlfiles::parse (text.toRawUTF8(), text.getNumBytesAsUTF8()), fileName);
}

FileResult MantaData::loadFromXml (const xmlfiles::ReadResult& read, const juce::String& fileName)
{
    if (read.root == nullptr)
        return loadFailure (fileName, read.whyRefused);

    MantaSettings settings;
    juce::StringArray missing, repairs;
    try
    {
        // Everything is read into a separate record, so a throw leaves the model as it was. The
        // snapshot supplies the starting values of the playing settings.
        settings = MantaSettings::fromValueTree (juce::ValueTree::fromXml (*read.root), missing, repairs, snapshot());
    }
    catch (const MantaSettings::Invalid& e)
    {
        return loadFailure (fileName, e.what());
    }

    apply (settings);

    juce::String detail;
    if (! missing.isEmpty())
    {
        constexpr int listed = 8;
        // Ten missing names give the first eight and "and 2 more".
        detail << ". Not in the file, left at their defaults: " << missing.joinIntoString (", ", 0, listed);
        if (missing.size() > listed)
            detail << " and " << (missing.size() - listed) << " more";
    }
    if (! repairs.isEmpty())
        detail << ". Repaired what an older version wrote: " << repairs.joinIntoString (", ");
    return { FileResult::succeeded, "Loaded \"" + fileName + "\"" + detail, detail };
}
