#pragma once

// Tells when something changed on the system's MIDI sequencer: a client or
// port came, went or was renamed, or a connection was made or ended, by
// anyone. The ALSA sequencer announces each of these, so a watch can sleep
// until one comes instead of asking again and again.
class SequencerChanges
{
public:
    virtual ~SequencerChanges() = default;

    // Blocks until a change is announced or wake() is called. Either one
    // that came since the last return counts, so none falls between two
    // waits; a burst of them ends a single wait.
    virtual void waitForChange() = 0;

    // Ends the wait under way, or the next one, at once. From any thread.
    virtual void wake() = 0;
};
