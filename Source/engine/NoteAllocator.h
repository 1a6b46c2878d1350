#pragma once

#include "MidiIO.h"
#include "NoteRouting.h"
#include "PitchBends.h"

#include <array>
#include <cstdint>
#include <vector>

// Which notes sound: polyphonic, Mono Legato or Mono Retrig, and in the
// channel-per-note modes ("Multi channel CC", MPE) a channel of its own for
// every note (in MPE, once every member channel is taken, a channel shared
// with other notes rather than a held note cut short). Each pad records the note and channel it started, so that
// whatever happens to the layout or the settings in between, ending a pad's
// note ends exactly that note, on its channel.
//
// On one channel two pads can play the same note (an isomorphic layout
// repeats notes). A synthesiser knows one key per note, so the note belongs
// to all its pads: a new touch strikes it again (note-off, then note-on at
// the new velocity), and it sounds until the last of its pads lets go.
//
// A plain class of the engine thread; PadPlayer guards it.
class NoteAllocator final
{
public:
    static constexpr int noPad = -1;
    static constexpr int numPads = LayoutLeds::padArraySize;
    static constexpr int numChannels = 16;

    // Told just before a note starts and just before it ends, so that a
    // note's expression begins and ends with it; and just after, for what
    // must follow the note-on or the note-off on a channel notes share.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void noteStarting (int pad, int channel) = 0;
        virtual void noteEnding (int pad) = 0;
        // Before a sounding note is struck again for a new pad; a pad
        // already sounding it is named.
        virtual void noteRestriking (int soundingPad) = 0;
        // After a mono mode brought a held pad's note back.
        virtual void noteRestored (int pad) = 0;
        // Just after a note started, and just after it ended.
        virtual void noteStarted (int /*pad*/, int /*channel*/) {}
        virtual void noteEnded (int /*pad*/, int /*channel*/) {}
    };

    NoteAllocator (MantaData& dataToRead, MidiIO& midiToUse, const NoteRouting& routingInForce);

    void setListener (Listener* listenerToTell) { listener = listenerToTell; }

    // Starts (on) or ends (off) the pad's note as the polyphony mode has it.
    void handleNoteOnOff (int note, int pad, int velocity, bool on);
    void noteOn (int note, int pad, int velocity);
    void noteOff (int note, int pad, int velocity);
    void noteOnLeg (int note, int pad, int velocity);
    void noteOffLeg (int note, int pad, int velocity);
    void noteOnRetrig (int note, int pad, int velocity);
    void noteOffRetrig (int note, int pad, int velocity);

    // "Multi channel CC": the channel after the one given out last that no
    // note holds; when every channel holds one, the channel after the one
    // given out last, whose note ends first.
    int getNextChannel();
    // MPE: among the free member channels the one that last played this
    // note with this bend (a re-struck note keeps its channel, so its
    // releases do not stack up on several), else the one free the longest.
    // When every member channel holds a note, the new note shares a channel
    // bent as it needs, ending no note: the one with the fewest notes, and
    // of those the one whose newest note is the oldest (in twelve equal
    // steps every channel is bent alike). While a tuning plays there may be
    // none: then the channel of the oldest note, whose notes noteOn ends
    // first, as a bend must not move them and a note that cannot sound at
    // its pitch is worse than one cut.
    int getNextMemberChannel (int note, int bend = PitchBends::centre);

    // Ends the pad's note, if it has one, on the channel it started on.
    void endNote (int pad);
    void endAllNotes();
    void forgetHeldPads() { heldPads.clear(); }

    bool isSounding (int pad) const { return soundingChannel[static_cast<size_t> (pad)] != 0; }
    int soundingNoteOf (int pad) const { return soundingNote[static_cast<size_t> (pad)]; }
    int soundingChannelOf (int pad) const { return soundingChannel[static_cast<size_t> (pad)]; }
    // The layout note the pad's sounding note was started from (under a
    // tuning, a key of the tuning, which sounds as another key bent).
    int layoutNoteOf (int pad) const { return soundingLayoutNote[static_cast<size_t> (pad)]; }
    // The channel a pad's note holds in a channel-per-note mode, 0 for none.
    int channelOfPad (int pad) const { return padChannel[static_cast<size_t> (pad)]; }
    // The pad whose note holds a channel in a channel-per-note mode, or noPad;
    // of an MPE channel several notes share, the one that started first.
    int padOfChannel (int channel) const { return channelPad[static_cast<size_t> (channel)]; }
    // How many pads' notes sound on a channel.
    int notesSoundingOn (int channel) const;

    // The note the active layout gives a pad now.
    int noteOfPad (int pad) const;

    // Another pad sounding the same note on the same channel as this one does.
    bool sharesNote (int pad, int other) const;

    // The tuning's bends, by channel.
    PitchBends& pitchBends() { return bends; }

    // The velocity the pad's note started with.
    int velocityOf (int pad) const { return startVelocity[static_cast<size_t> (pad)]; }

    // The pad whose touch most recently started a note, or whose note was
    // most recently restored in a mono mode.
    int currentPad = noPad;

    // Pads held in the mono modes, oldest first.
    std::vector<int> heldPads;

private:
    int channelFor (int pad, int note, int bend);
    void endNotesOn (int channel, int exceptPad);
    void takeChannel (int pad, int channel);
    void leaveChannel (int pad);
    int oldestPadOn (int channel) const;
    int sharedMemberChannel (int first, int last, int bend) const;
    void removeHeldPad (int pad);
    int lastHeldPad() const;
    void restoreLatestHeldPad();
    void holdPad (int pad);
    int otherPadSounding (int pad, int channel, int note) const;
    // Another note than the pad's sounds on its channel.
    bool joinsOtherNotes (int pad, int channel) const;

    MantaData& data;
    MidiIO& midi;
    const NoteRouting& routing;
    Listener* listener = nullptr;
    PitchBends bends { data, midi, routing };

    std::array<int, numPads> padChannel {};
    std::array<int, numChannels + 1> channelPad {}; // by channel 1..16; entry 0 unused
    int nextChannel = 1;
    std::array<int, numPads> soundingNote {};
    std::array<int, numPads> soundingLayoutNote {};
    std::array<int, numPads> soundingChannel {}; // 0 when the pad is silent
    std::array<int, numPads> startVelocity {};

    // Order of events, for MPE: when each channel was last freed, when each
    // pad's note started.
    std::uint64_t clock = 0;
    std::array<std::uint64_t, numChannels + 1> channelFreedAt {};
    std::array<std::uint64_t, numPads> noteStartedAt {};
    // The note each MPE member channel played last, key -1 for none.
    std::array<PitchBends::TunedNote, numChannels + 1> channelLastNote {};
};
