#pragma once

#include "MantaData.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// The user's changes of the settings, so that each can be undone and redone.
// A change runs between two snapshots of every setting; undoing it puts back
// only the settings it changed, so settings changed since by other means
// (the panel's boxes) stay as they are, and notes keep the transpositions
// made since by the device's buttons: undoing a transposition moves the notes
// back by its own amount only.
// Applying a step goes through MantaData::apply, as loading a file does, and
// then the panel shows the settings again and the engine takes them up.
class EditHistory final
{
public:
    enum class Step
    {
        single,     // a step of its own
        continued,  // continues the step before it if that has the same name: one drag, one step
        replacesAll // replaces every setting (a file was loaded): undoing it ends held notes, as loading does
    };

    // `applied` runs after an undo or redo changed the settings; its argument
    // says whether held notes must end.
    EditHistory (MantaData& dataToEdit, std::function<void (bool endsHeldNotes)> applied);
    ~EditHistory();

    // Runs the change and keeps it as a step, named for the status line. A
    // change that changed nothing leaves no step. An error in the change is
    // passed on, and what it changed before is kept as a step all the same.
    void perform (const juce::String& name, const std::function<void()>& change, Step step = Step::single);

    // Each returns the step's name, or an empty string when there was none.
    juce::String undo();
    juce::String redo();

    bool canUndo() const { return manager.canUndo(); }
    bool canRedo() const { return manager.canRedo(); }

    void clear() { manager.clearUndoHistory(); }

private:
    class SnapshotStep;

    MantaData& data;
    std::function<void (bool)> onApplied;
    juce::UndoManager manager { 0, 200 };
    bool stepOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditHistory)
};

// How an editor hands its changes to the history. An editor on its own (as
// in its tests) has no history, and a change simply runs.
class EditSteps final
{
public:
    void connect (EditHistory& historyToUse) { history = &historyToUse; }

    void step (const juce::String& name, const std::function<void()>& change) const
    {
        run (name, change, EditHistory::Step::single);
    }

    // A change that continues the gesture's step: the first change of a drag
    // is a step, and the ones after it join it.
    void continueStep (const juce::String& name, const std::function<void()>& change) const
    {
        run (name, change, EditHistory::Step::continued);
    }

private:
    void run (const juce::String& name, const std::function<void()>& change, EditHistory::Step kind) const
    {
        if (history != nullptr)
            history->perform (name, change, kind);
        else
            change();
    }

    EditHistory* history = nullptr;
};
