#pragma once

#include "ArbLayout.h"
#include "IsoLayout.h"
#include "LineGraphCurve.h"
#include "MantaSettings.h"
#include "MapperCurve.h"
#include "PadLightOverlays.h"
#include "PadTouches.h"
#include "StatusReporter.h"
#include "Tuning.h"
#include "XmlFiles.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <mutex>

// Outcome of saving or loading a settings file, with the message for the user.
struct FileResult
{
    enum Outcome
    {
        cancelled,
        succeeded,
        failed
    };

    Outcome outcome = cancelled;
    juce::String message;
    // For a failed load, why; for a loaded file, what the message adds after
    // the file's name (the settings it lacked), else empty.
    juce::String detail;
};

// Which LED arrays a copy between the layouts takes.
enum class LedCopy
{
    byPitchClass = 1,
    byPad = 2,
    byMidiNote = 3,
    allThree = 4
};

enum class CopyDirection
{
    isoToFree,
    freeToIso
};

// The one record of every setting, shared by the message thread (which writes
// it) and the engine thread (which reads it on every device event): the
// panel's settings, the two note layouts and the two curves, and which layout
// and which curve play. Scalars and array entries are atomics, so no read is
// ever torn; writers of the note layouts and LED arrays also hold
// layoutMutex, so a layout and the LED picture derived from it change
// together.
class MantaData final : public PanelSettings<Shared>
{
public:
    MantaData();
    ~MantaData();

    mutable std::mutex layoutMutex;
    LedRequest ledRequest;

    // The tuning the notes play in; before the layouts, whose pitch-class
    // colours follow it.
    LiveTuning tuning;

    IsoLayout isoLayout { layoutMutex, ledRequest, tuning };
    ArbLayout arbLayout { layoutMutex, ledRequest, tuning };
    MapperCurve mapperCurve;
    LineGraphCurve lineGraphCurve;

    // What plays: the layout last shown and the curve last shown.
    std::atomic<std::atomic<int>*> activeNoteMap { nullptr };
    std::atomic<std::atomic<DeviceLedMode>*> activeLedMode { nullptr };
    std::atomic<bool> arbActive { false };
    std::atomic<const std::atomic<float>*> activeCurve { nullptr };

    // Messages for the user's status line, from either thread.
    StatusReporter status;

    // The pads being played, for the layout editors to show; not a setting.
    PadTouches touches;

    // What the pads show besides the layout: a host's colours, a set's
    // number for a moment; not a setting.
    PadLightOverlays padLights;

    // The colour pad `pad` of this layout (the active one, read once by the
    // caller) shows now, with the host's colours and any picture over the
    // layout's own.
    LedColour padColourShown (NoteLayout& layout, int pad) const;

    NoteLayout& activeLayout();

    // Moves every note of the active layout, from either thread. A step that
    // would leave no pad on a MIDI note, or a note beyond what a file holds,
    // is not taken, and the status line says why. Returns whether it was taken.
    bool transpose (int semitones);

    // How far transpose has moved each layout's notes since the model was
    // made, by whoever called it. Not a setting: the edit history compares
    // it before and after each step, to tell the moves a step made from those
    // made since by other means (the device's buttons).
    struct Transposition
    {
        int iso = 0;
        int arb = 0;
    };

    // Every setting and the transposition, read together.
    struct EditState
    {
        MantaSettings settings;
        Transposition transposed;
    };

    EditState editState() const;

    // Puts back, as in `to`, every setting that differs between `from` and
    // `to`, and leaves the others as they are now. A note keeps the moves its
    // layout was transposed by since `to` was taken (held within what a file
    // holds), and the transposition moves by the step's own. No transpose
    // from the engine thread comes in between.
    void restore (const EditState& from, const EditState& to);

    // Posts an LED request for the engine thread: a pad index or 50 for all pads.
    void requestLeds (int request) { ledRequest.post (request); }
    // The engine's side: the pending request, or -1, leaving none pending.
    int takeLedRequest() { return ledRequest.take(); }

    // What showing each editor makes active.
    void activateIsoLayout();
    void activateArbLayout();
    void activateLineGraph();
    void activateMapperGraph();

    // Copies between the two layouts.
    void copyLeds (LedCopy what, CopyDirection direction);
    void copyNotesIsoToFree();

    // Plays the texts' tuning (see LiveTuning::set) and shows it on the
    // pads: under a tuning, pitch-class colours follow the scale's degrees.
    void setTuning (const TuningSettings& texts);

    MantaSettings snapshot() const;
    // Replaces every saved setting and brings the derived state (LED pictures,
    // curve tables) up to date with it.
    void apply (const MantaSettings& settings);

    juce::ValueTree createValueTree() const;

    // Loading checks the whole file before anything is applied: a file it
    // rejects leaves the model untouched.
    static FileResult saveToFile (const juce::ValueTree& tree, const juce::File& file);
    FileResult loadFromFile (const juce::File& file);
    FileResult loadFromText (const juce::String& text, const juce::String& fileName);

    // A file the program writes is about 9 KB, at most 16 KB with every
    // value at its longest; a larger one is refused before it is read.
    static constexpr juce::int64 largestSettingsFile = 64 * 1024;

private:
    // Serialises transpose and restore, so that neither loses the other's
    // move; taken before layoutMutex.
    mutable std::mutex transposeMutex;
    Transposition transposed;

    static FileResult loadFailure (const juce::String& fileName, const juce::String& why);
    FileResult loadFromXml (const xmlfiles::ReadResult& read, const juce::String& fileName);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MantaData)
};
