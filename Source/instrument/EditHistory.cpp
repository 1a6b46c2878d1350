#include "EditHistory.h"

class EditHistory::SnapshotStep final : public juce::UndoableAction
{
public:
    SnapshotStep (EditHistory& ownerToApply, MantaData::EditState stateBefore, MantaData::EditState stateAfter,
                  bool endsNotes)
        : owner (ownerToApply), before (std::move (stateBefore)), after (std::move (stateAfter)),
          endsHeldNotes (endsNotes)
    {
    }

    bool perform() override
    {
        // The change itself has already run when the step is recorded.
        if (std::exchange (firstPerform, false))
            return true;
        apply (before, after);
        return true;
    }

    bool undo() override
    {
        apply (after, before);
        return true;
    }

    int getSizeInUnits() override { return 1; }

    // The steps of one gesture become one: from the first one's start to the last one's end.
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override
    {
        auto* following = dynamic_cast<SnapshotStep*> (next);
        if (following == nullptr || following->endsHeldNotes != endsHeldNotes)
            return nullptr;
        auto* joined = new SnapshotStep (owner, before, following->after, endsHeldNotes);
        joined->firstPerform = false;
        return joined;
    }

private:
    void apply (const MantaData::EditState& from, const MantaData::EditState& to)
    {
        owner.data.restore (from, to);
        if (owner.onApplied)
            owner.onApplied (endsHeldNotes);
    }

    EditHistory& owner;
    const MantaData::EditState before;
    const MantaData::EditState after;
    const bool endsHeldNotes;
    bool firstPerform = true;
};

EditHistory::EditHistory (MantaData& dataToEdit, std::function<void (bool)> applied)
    : data (dataToEdit), onApplied (std::move (applied))
{
}

EditHistory::~EditHistory() = default;

void EditHistory::perform (const juce::String& name, const std::function<void()>& change, Step step)
{
    // A step of its own starts a new transaction even when it changes
    // nothing, so that a drag that begins with a still click does not join
    // the drag before it.
    if (step != Step::continued || ! stepOpen || manager.getCurrentTransactionName() != name)
        manager.beginNewTransaction (name);
    stepOpen = true;

    const auto before = data.editState();
    const auto record = [&] {
        auto after = data.editState();
        if (after.settings != before.settings)
            manager.perform (new SnapshotStep (*this, before, std::move (after), step == Step::replacesAll));
    };

    try
    {
        change();
    }
    catch (...)
    {
        record();
        throw;
    }
    record();
}

juce::String EditHistory::undo()
{
    stepOpen = false;
    const auto name = manager.getUndoDescription();
    return manager.undo() ? name : juce::String();
}

juce::String EditHistory::redo()
{
    stepOpen = false;
    const auto name = manager.getRedoDescription();
    return manager.redo() ? name : juce::String();
}
