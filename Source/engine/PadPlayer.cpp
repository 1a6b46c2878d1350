#include "PadPlayer.h"

#include "OutputLog.h"

PadPlayer::PadPlayer (MantaData& dataToRead, MidiIO& midiToUse) : data (dataToRead), midi (midiToUse)
{
    routing = NoteRouting::of (data);
    if (routing.expressionMode == ExpressionMode::mpe)
        mpeZone.announce (routing.channelsPerNote);
    notes.pitchBends().announceRange();
}

int PadPlayer::curveVelocity (int padValue) const
{
    return static_cast<int> (1.0f + 126.0f * expression.curveValue (padValue));
}

void PadPlayer::applyRouting()
{
    const auto wanted = NoteRouting::of (data);
    if (wanted == routing)
        return;

    // The notes end on the routing they started with.
    cutAllNotes();

    const bool wasUnplayable = routing.tuningUnplayable;
    routing = wanted;
    mpeZone.announce (routing.expressionMode == ExpressionMode::mpe ? routing.channelsPerNote : 0);

    auto& bends = notes.pitchBends();
    if (! routing.playsTuning())
        bends.straightenAll();
    bends.announceRange();
    if (routing.tuningUnplayable && ! wasUnplayable)
        data.status.report (tuningPlaysUntunedMessage);
}

void PadPlayer::cutAllNotes()
{
    notes.endAllNotes();
    notes.forgetHeldPads();
    muteHeldPads();
}

void PadPlayer::muteHeldPads()
{
    for (size_t pad = 0; pad < muted.size(); ++pad)
        if (padPressure[pad] != 0 && touchStarted[pad])
            muted[pad] = true;
}

void PadPlayer::takeSettings()
{
    applyRouting();
}

void PadPlayer::takeSettingsEndingNotes()
{
    applyRouting();
    cutAllNotes();
    notes.currentPad = NoteAllocator::noPad;
    expression.forgetAll();
}

void PadPlayer::panic()
{
    // Each note ends on its own channel first: after All Notes Off a
    // receiver would take those note-offs for notes it no longer has.
    takeSettingsEndingNotes();
    midi.allNotesOff();
    mpeZone.announceAgain();
    notes.pitchBends().announceRange();
    notes.pitchBends().announceBends();
}

void PadPlayer::connectionEnded()
{
    cutAllNotes();
}

void PadPlayer::finish()
{
    cutAllNotes();
    // No receiver stays bent after the program either.
    notes.pitchBends().straightenAll();
    mpeZone.announce (0);
}

void PadPlayer::receiverConnected()
{
    applyRouting();
    mpeZone.announceAgain();
    notes.pitchBends().announceRange();
    notes.pitchBends().announceBends();
}

void PadPlayer::connectionStarted()
{
    notes.endAllNotes();
    notes.forgetHeldPads();
    padPressure.fill (0);
    muted.fill (false);
    touchStarted.fill (false);
    data.touches.clear();
    firstReportOfConnection = true;
}

void PadPlayer::reportDecoded()
{
    firstReportOfConnection = false;
}

void PadPlayer::startNote (int pad, int velocity)
{
    touchStarted[static_cast<size_t> (pad)] = true;

    // A pad whose note lies outside MIDI is silent: it starts nothing, and in
    // a mono mode it neither ends nor waits behind the sounding note.
    const int note = notes.noteOfPad (pad);
    if (! LayoutLeds::isPlayable (note))
        return;
    notes.handleNoteOnOff (note, pad, velocity, true);
    notes.currentPad = pad;
    if (notes.isSounding (pad))
        expression.noteSounds (pad);
}

void PadPlayer::releasePad (int pad)
{
    // A release always leaves the held pads, also when its note is silent
    // now, so a mono mode never restores a pad nobody holds. It is handled
    // once, by whichever of the device's two release events comes first.
    const auto p = static_cast<size_t> (pad);
    if (! touchStarted[p])
        return;
    touchStarted[p] = false;
    notes.handleNoteOnOff (notes.noteOfPad (pad), pad, 0, false);
}

void PadPlayer::PadEvent (int, int, int id, int value)
{
    // What the hand does, muted or not, for the window to show.
    data.touches.store (id, value);

    applyRouting();

    const auto p = static_cast<size_t> (id);
    const int previous = padPressure[p];

    if (value == 0)
    {
        if (muted[p])
            muted[p] = false;
        else
            releasePad (id);
        touchStarted[p] = false;
        padPressure[p] = 0;
        return;
    }

    padPressure[p] = value;

    if (previous == 0 && firstReportOfConnection)
        muted[p] = true;
    // A touch that chooses a set plays nothing, now or when its velocity comes.
    if (previous == 0 && ! muted[p])
        if (const auto choice = buttons.padTouched (id))
        {
            muted[p] = true;
            postSetChoice (*choice);
        }
    if (muted[p])
        return;

    // A touch starts its note at once with the curve's velocity; with the
    // device's own velocity it starts when that velocity arrives.
    if (! touchStarted[p] && data.fastVel.load())
        startNote (id, curveVelocity (value));
    else if (notes.isSounding (id))
        expression.expressionStep (id);
}

void PadPlayer::PadVelocityEvent (int, int, int id, int velocity)
{
    applyRouting();

    const auto p = static_cast<size_t> (id);
    const bool fast = data.fastVel.load();
    if (velocity >= 1)
    {
        // A touch made in the device's velocity mode whose velocity comes
        // after a switch to the fast mode starts now, from its first value.
        if (! muted[p] && padPressure[p] != 0 && ! touchStarted[p])
            startNote (id, fast ? curveVelocity (padPressure[p]) : velocity);
        return;
    }

    // In the fast mode the release comes with the pad's value of 0.
    if (fast)
        return;
    if (! muted[p])
        releasePad (id);
    logDebugLine ("NOTEOFF from Vel padnum = ", id, " \n");
}

void PadPlayer::SliderEvent (int id, int value)
{
    if (id != 0 && id != 1)
        throw std::invalid_argument ("Invalid slider");

    const int controller = id == 0 ? data.slider0CC.load() : data.slider1CC.load();

    // Portamento time takes half the range; every other controller the whole of it.
    int divisor = 32;
    if (controller == 5)
    {
        logDebugLine ("porta change", 64, " ", value, " \n");
        divisor = 64;
    }

    if (value >= 4096)
        return;

    applyRouting();
    if (routing.expressionMode == ExpressionMode::mpe)
        midi.sendContController (MidiIO::Port::main, NoteRouting::mpeManagerChannel, controller, value / divisor);
    else
        midi.sendContController (data.channel.load(), controller, value / divisor);
}

void PadPlayer::ButtonVelocityEvent (int id, int velocity)
{
    // The buttons' state is the engine thread's alone, as are its events.
    // Moving the layout takes the model's locks and choosing a set loads a
    // file: both are the message thread's to do.
    takeTranspositionAnswer();
    const auto outcome = buttons.button (id, velocity >= 1);
    if (outcome.transpose != 0)
        postTransposition (outcome);
    if (outcome.choice)
        postSetChoice (*outcome.choice);
}

void PadPlayer::postSetChoice (SetChoice choice)
{
    EnginePost post;
    post.kind = EnginePost::Kind::setChoice;
    post.choice = choice;
    posts.post (post);
}

void PadPlayer::postTransposition (const ButtonGestures::Outcome& outcome)
{
    using Move = ButtonGestures::Move;
    if (outcome.move == Move::takingBackUnanswered)
    {
        posts.post ({ EnginePost::Kind::takeBack, outcome.transpose, octaveAskTicket, false, {} });
        octaveAskTicket = 0;
        return;
    }
    // Ticket 0 stands for none.
    if (++lastTicket == 0)
        ++lastTicket;
    const bool octave = outcome.move == Move::octave;
    if (octave)
        octaveAskTicket = lastTicket;
    posts.post ({ EnginePost::Kind::transposition, outcome.transpose, lastTicket, octave, {} });
}

void PadPlayer::takeTranspositionAnswer()
{
    // Only the answer to the octave move still awaited counts: an older one
    // speaks of a move no button can take back any more.
    if (const auto answer = posts.takeAnswer())
        if (octaveAskTicket != 0 && answer->ticket == octaveAskTicket)
        {
            buttons.transposeTaken (answer->taken);
            octaveAskTicket = 0;
        }
}
