#pragma once

#include "ButtonGestures.h"
#include "ExpressionSender.h"
#include "Manta.h"
#include "MpeZone.h"
#include "NoteAllocator.h"
#include "NoteRouting.h"
#include "PostsToMessageThread.h"

#include <array>
#include <cstdint>

// Plays the device's events: pad touches become notes, pad pressure becomes
// expression, the sliders send controllers and the buttons transpose the
// active layout. It needs neither a device nor a thread: the engine thread
// hands it the decoded events, and tests can do the same.
//
// A pad plays only from a fresh touch, and one touch starts at most one
// note: at the touch with the curve's velocity, or when the device's
// velocity arrives, whichever the velocity mode says when the moment comes.
// A pad already held when the device connects, or whose note was cut by a
// panic or a change of routing, stays silent until it is released and
// touched again, and nothing is sent for it before. A touch still waiting
// for its velocity has no note to cut and plays when the velocity comes.
//
// Only the engine thread plays it, while one runs; other threads reach it
// through EngineCommands, so its state needs no lock.
class PadPlayer final : public MantaClient
{
public:
    static constexpr int numPads = NoteAllocator::numPads;

    PadPlayer (MantaData& dataToRead, MidiIO& midiToUse);

    void PadEvent (int row, int column, int id, int value) override;
    void PadVelocityEvent (int row, int column, int id, int velocity) override;
    void SliderEvent (int id, int value) override;
    void ButtonVelocityEvent (int id, int velocity) override;

    // The ways notes end, named by what the musician sees. Each ends every
    // note on the channel it started on, and pads still held stay silent
    // until they are touched again.
    //
    // Settings changed: notes whose routing changed end, and an MPE zone is
    // announced or withdrawn (also done at every event).
    void takeSettings();
    // Settings changed so that no held note can go on under them (another
    // voice mode, thinning, resolution or port): every note ends and every
    // pad's pressure and expression are forgotten.
    void takeSettingsEndingNotes();
    // The Panic button: what takeSettingsEndingNotes() does, then All Notes
    // Off on every channel for whatever a receiver may still hold, then in
    // MPE the zone, the range and the bends again, so every receiver ends up
    // in them.
    void panic();
    // The device is closed (disconnected, or lost).
    void connectionEnded();
    // The program ends: every note ends, then an MPE zone is withdrawn and
    // every bend straightened, so no synthesiser stays in MPE after it.
    void finish();

    // A receiver connected to the main port: in MPE it is told the zone.
    void receiverConnected();

    // A new connection: every pad counts as untouched, and pads the first
    // report shows held stay silent until they are released.
    void connectionStarted();
    void reportDecoded();

    // What the buttons ask of the message thread (a transposition, a set
    // chosen): the playing thread only posts it there.
    PostsToMessageThread& postsToMessageThread() { return posts; }

    // For tests and benchmarks.
    NoteAllocator& noteAllocator() { return notes; }
    ExpressionSender& expressionSender() { return expression; }
    int pressureOf (int pad) const { return padPressure[static_cast<size_t> (pad)]; }
    bool isMuted (int pad) const { return muted[static_cast<size_t> (pad)]; }
    const NoteRouting& routingInForce() const { return routing; }

private:
    void applyRouting();
    void startNote (int pad, int velocity);
    void releasePad (int pad);
    // The one way notes end: every note on its own channel, and the pads
    // held now silent until touched again.
    void cutAllNotes();
    void muteHeldPads();
    int curveVelocity (int padValue) const;
    void postTransposition (const ButtonGestures::Outcome& outcome);
    // The message thread loads the set: a load reads a file.
    void postSetChoice (SetChoice choice);
    void takeTranspositionAnswer();

    MantaData& data;
    MidiIO& midi;

    NoteRouting routing;
    std::array<int, numPads> padPressure {};
    std::array<bool, numPads> muted {};
    // The pad's touch has started its note (or found it outside MIDI).
    std::array<bool, numPads> touchStarted {};
    bool firstReportOfConnection = false;
    NoteAllocator notes { data, midi, routing };
    ExpressionSender expression { data, midi, notes, routing, padPressure };
    MpeZone mpeZone { midi };
    ButtonGestures buttons;
    PostsToMessageThread posts;
    // The last transposition posted, and the octave move whose answer the
    // buttons wait for (0: none).
    std::uint32_t lastTicket = 0;
    std::uint32_t octaveAskTicket = 0;
};
