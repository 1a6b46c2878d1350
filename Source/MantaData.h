#pragma once

#include "ArbEditor.h"
#include "IsoEditor.h"
#include "LineGraph.h"
#include "MantaSettings.h"
#include "MapperGraph.h"
#include "StatusReporter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <mutex>
#include <vector>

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
};

// The one record of every setting, shared by the message thread (which writes
// it) and the engine thread (which reads it on every device event). Scalars
// and array entries are atomics, so no read is ever torn; writers of the note
// layouts and LED arrays also hold layoutMutex, so a layout and the LED picture
// derived from it change together.
class MantaData final
{
public:
    MantaData();
    ~MantaData();

    std::atomic<int> editMode { 1 };
    std::atomic<int> channel { 1 };
    std::atomic<int> expChan { 1 };
    std::atomic<int> polyMono { 1 };
    std::atomic<float> thin { 1.0f };
    std::atomic<int> pollInterval { 1 };
    std::atomic<bool> fastVel { true };
    std::atomic<int> slider0CC { 2 };
    std::atomic<int> slider1CC { 5 };
    std::atomic<int> numMultiChannels { 8 };
    std::atomic<int> expressionMode { 1 };
    std::atomic<int> ccToUse { -1 };
    std::atomic<bool> hirescc { false };
    std::atomic<bool> exprOut { false };

    std::mutex layoutMutex;

    IsoEditor isoEditor;
    ArbEditor arbEditor;
    MapperGraph mapperGraph;
    LineGraph lineGraph;

    std::atomic<std::atomic<int>*> activeNoteMap { nullptr };
    std::atomic<std::atomic<int>*> activeLedMode { nullptr };
    std::atomic<bool> arbActive { false };
    std::atomic<const std::atomic<float>*> activeCurve { nullptr };
    std::atomic<int> ledRequest { -1 };

    // Messages for the user's status line, from either thread.
    StatusReporter status;

    // Pads held in the mono modes, oldest first; guarded by heldPadsMutex.
    std::vector<int> heldPads;
    std::mutex heldPadsMutex;

    void transpose (int semitones);

    // Posts an LED request for the engine thread: a pad index or 50 for all
    // pads. A request the engine has not taken yet is merged, never dropped:
    // two different requests become a request for all pads.
    void requestLeds (int request);
    // The engine's side: the pending request, or -1, leaving none pending.
    int takeLedRequest();

    void clearHeldPads();

    // What showing each editor makes active.
    void activateIsoLayout();
    void activateArbLayout();
    void activateLineGraph();
    void activateMapperGraph();

    MantaSettings snapshot() const;
    // Replaces every saved setting and brings the derived state (LED pictures,
    // curve tables) up to date with it.
    void apply (const MantaSettings& settings);

    juce::ValueTree createValueTree() const;

    // The file menu's two actions, with their file choosers.
    FileResult createDataTree();
    FileResult save (juce::ValueTree tree);
    juce::File load();
    FileResult loadDataTree();

    // The same without dialogs. Loading checks the whole file before anything
    // is applied: a file it rejects leaves the model untouched.
    static FileResult saveToFile (const juce::ValueTree& tree, const juce::File& file);
    FileResult loadFromFile (const juce::File& file);
    FileResult loadFromText (const juce::String& text, const juce::String& fileName);

    static constexpr juce::int64 largestSettingsFile = 4 * 1024 * 1024;

private:
    static FileResult loadFailure (const juce::String& fileName, const juce::String& why);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MantaData)
};
