/*
 * Polls the Manta on its own thread, turns its events into MIDI and serves one LED request per
 * pass. Pad events take stateMutex, pick a note start or end according to polyMono, then send
 * expression; the per-pad tables record which note and channel each pad is sounding, so a later
 * release matches them. The note and expression methods below the event handlers take no
 * stateMutex themselves and rely on the caller holding it. heldPadsMutex is taken inside
 * stateMutex, for short list operations. When the loop ends, onExit() darkens the LEDs, ends the
 * notes and disconnects, in that order.
 */
#include "MyManta.h"

#include <cmath>
#include <iostream>

namespace
{
constexpr int firstEventWaitMs = 5;
} // namespace

MyManta::MyManta() : juce::Thread ("MyMantaThread")
{
    // Zero is a valid pad number, so zero-filled entries would read as every channel being owned
    // by pad 0.
    std::fill (std::begin (channelPad), std::end (channelPad), noPad);
    std::cout << "themanta constructed  \n";
}

MyManta::~MyManta()
{
    // The loop uses the settings and the MIDI output, which go before the
    // thread object does; it must have ended by then.
    signalThreadShouldExit();
    notify();
    // JUCE waits up to two seconds for run() to return and then kills the thread.
    stopThread (2000);
    // Sends nothing for notes that onExit() already ended, because endNoteLocked() skips silent
    // pads.
    endAllNotes();
}

int MyManta::pollWaitMs() const
{
    // The limits matter for wait(): 0 would make the loop spin, and a negative value would block
    // until notify(). A stored 20 becomes 6.
    return eventSeen.load() ? juce::jlimit (1, 6, data.pollInterval.load()) : firstEventWaitMs;
}

void MyManta::run()
{
    std::cout << "running  \n";

    while (! threadShouldExit())
    {
        try
        {
            MantaUSB::HandleEvents();
        }
        catch (const MantaCommunicationException&)
        {
            std::cout << "MantaCommunicationException" << std::endl;
            // Only sets the exit flag: the rest of this pass still runs, then the loop condition
            // ends the thread. The callback is posted because it belongs on the message thread.
            signalThreadShouldExit();
            disconnectNotifier.triggerAsyncUpdate();
        }
        catch (const std::exception& e)
        {
            reportError (e);
        }

        wait (pollWaitMs());

        // -1 means no request is waiting; otherwise the value is a pad number or allPads.
        const int request = data.takeLedRequest();
        if (request != -1)
        {
            try
            {
                serveLedRequest (request);
            }
            catch (const std::exception& e)
            {
                reportError (e);
            }
        }
    }

    onExit();
}

void MyManta::onExit()
{
    std::cout << "exiting thread  \n";

    // Failures are caught here so that the notes are still ended and the device still closed when
    // the LEDs cannot be written.
    try
    {
        darkenLeds();
        std::cout << "should have cleared leds \n";
    }
    catch (const MantaCommunicationException&)
    {
        std::cout << "MantaCommunicationException" << std::endl;
    }
    catch (const std::exception& e)
    {
        reportError (e);
    }

    // Comes after the LED work because the polls in darkenLeds() can still deliver pad events that
    // start notes.
    endAllNotes();
    Disconnect();
}

void MyManta::darkenLeds()
{
    if (! IsConnected())
        return;

    SetLEDControl (Bit0Control, true);
    ClearPadAndButtonLEDs();

    // ClearPadAndButtonLEDs rewrites only the oldest pending frame, and an LED
    // update may have left a second one behind it with the old colours. A
    // forced dark frame comes last, and every pending frame goes out before
    // the device is closed.
    WriteFrame (ledFrame, true);
    // The limit of four polls keeps a queue that never empties from holding up the thread's exit.
    for (int poll = 0; poll < 4 && MessageQueued(); ++poll)
        MantaUSB::HandleEvents();
}

void MyManta::reportError (const std::exception& error)
{
    // A fault that repeats on every report is shown once, not hundreds of
    // times a second.
    const juce::String message (error.what());
    if (message == lastReportedError)
        return;
    lastReportedError = message;
    data.status.report ("Engine error: " + message);
}

void MyManta::DisconnectNotifier::handleAsyncUpdate()
{
    // Calling an empty std::function would throw, so having no callback set is allowed.
    if (owner.onDisconnected)
        owner.onDisconnected();
}

// ---- LEDs ----

void MyManta::serveLedRequest (int request)
{
    ledSource = data.arbActive.load() ? data.arbEditor.ledsShown : data.isoEditor.ledsShown;
    SetLEDControl (Bit0Control, true);

    switch (data.activeLedMode.load()->load())
    {
        case 0:
            setLEDs (request);
            break;
        case 1:
            setLEDs (request);
            SetLEDControl (Bit0Control, false);
            break;
        case 2:
            ClearPadAndButtonLEDs();
            SetLEDControl (Bit0Control, false);
            break;
        default:
            throw std::invalid_argument ("invalid ledsetting Mode");
    }

    SetLEDControl (Bit0Control, true);
}

void MyManta::setLEDs (int index)
{
    // The source stays null until serveLedRequest() has chosen a layout.
    if (ledSource == nullptr)
        return;

    if (index == allPads)
    {
        // In "Red Only" the device itself shows yellow on touch.
        const bool redOnly = data.activeLedMode.load()->load() == 1;
        for (int pad = 0; pad < numPads; ++pad)
        {
            // In mode 1 a stored 1 goes out as 0, while a stored 2 goes out unchanged.
            const int colour = ledSource[pad].load();
            SetPadLED (colour == 1 && redOnly ? 0 : colour, pad);
        }
    }
    else if (index >= 0 && index < numPads)
    {
        SetPadLED (ledSource[index].load(), index);
    }
}

void MyManta::SetPadLED (int colour, int pad)
{
    // Checked before the cast to LEDState. The exception also leaves the loop in setLEDs(), so a
    // bad colour stops a full redraw at that pad.
    if (colour < Off || colour > Red)
    {
        std::cout << "invalid led value = " << colour << " pad = " << pad << " \n";
        throw std::invalid_argument ("Invalid int led colour code");
    }
    Manta::SetPadLED (static_cast<LEDState> (colour), pad);
}

// ---- notes ----

int MyManta::noteOfPad (int pad) const
{
    return data.activeNoteMap.load()[pad].load();
}

bool MyManta::isSilentPad (int pad, int note) const
{
    // A pad that is still sounding is not silent even if the layout now gives it an unplayable
    // note; otherwise its release would be dropped and the note would hang.
    return ! isSounding (pad) && ! LayoutLeds::isPlayable (note);
}

int MyManta::curveVelocity (int padValue) const
{
    // Maps 0 to 1, 0.5 to 64 and 1 to 127. The result is never 0, which MIDI would take as a
    // note-off in a note-on message.
    return static_cast<int> (1.0f + 126.0f * curveValue (padValue));
}

float MyManta::curveValue (int padValue) const
{
    const int index = juce::jlimit (0, maxDecodedValue, padValue);
    const float value = data.activeCurve.load()[index].load();
    // Curves are 0..1; a stray value (NaN included) never reaches MIDI.
    return value > 0.0f ? juce::jmin (value, 1.0f) : 0.0f;
}

int MyManta::multiChannelCount() const
{
    // getNextChannel() divides by this count and indexes channelPad, which ends at channel 16, so
    // both limits are needed.
    return juce::jlimit (1, 16, data.numMultiChannels.load());
}

void MyManta::panic()
{
    std::lock_guard<std::mutex> lock (stateMutex);
    // The variant without a lock is required, as std::mutex cannot be locked twice by one thread.
    endAllNotesLocked();
    // With fastVel on, the next nonzero report of a pad still held then counts as a new touch.
    std::fill (std::begin (padPressure), std::end (padPressure), 0);
    std::fill (std::begin (lastSent), std::end (lastSent), 0);
    maxPadPressure = 0;
    currentPad = noPad;
    data.clearHeldPads();
}

void MyManta::endAllNotes()
{
    std::lock_guard<std::mutex> lock (stateMutex);
    endAllNotesLocked();
}

void MyManta::endAllNotesLocked()
{
    for (int pad = 0; pad < 50; ++pad)
        endNoteLocked (pad, 0);
}

void MyManta::endNoteLocked (int pad, int velocity)
{
    // Uses the recorded note and channel, not the current layout. Clearing the channel makes a
    // second call for the same pad send nothing.
    if (isSounding (pad))
    {
        midi.sendNoteOff (soundingChannel[pad], soundingNote[pad], velocity);
        soundingChannel[pad] = 0;
    }

    // padChannel and channelPad mirror each other and must be cleared together, or
    // getNextChannel() would see a free channel as busy.
    if (const int channel = padChannel[pad]; channel != 0)
    {
        channelPad[channel] = noPad;
        padChannel[pad] = 0;
    }
}

void MyManta::PadEvent (int, int, int id, int value)
{
    eventSeen.store (true);
    std::lock_guard<std::mutex> lock (stateMutex);

    const int note = noteOfPad (id);
    if (isSilentPad (id, note))
    {
        // If the layout later makes this pad playable while it is pressed, its next report counts
        // as a fresh touch.
        padPressure[id] = 0;
        return;
    }

    // padPressure still holds the previous report here. For reports 0, 80, 90, 0 the note starts
    // at 80, nothing happens to it at 90, and it ends at the final 0.
    if (data.fastVel.load())
    {
        if (value == 0)
        {
            // A pad that panic() made untouched has no note to end.
            if (padPressure[id] != 0 || isSounding (id))
                handleNoteOnOff (note, id, curveVelocity (value), false);
        }
        else if (padPressure[id] == 0)
        {
            handleNoteOnOff (note, id, curveVelocity (value), true);
            currentPad = id;
        }
    }

    // Follows the note handling so that in expression mode 3 a new touch already has its channel.
    expressionStep (id, value, note);
    padPressure[id] = value;
}

void MyManta::PadVelocityEvent (int, int, int id, int velocity)
{
    // With fastVel on, PadEvent() starts and ends the notes, so acting here too would play them
    // twice.
    if (data.fastVel.load())
        return;

    std::lock_guard<std::mutex> lock (stateMutex);

    const int note = noteOfPad (id);
    if (velocity >= 1)
    {
        if (! isSilentPad (id, note))
        {
            handleNoteOnOff (note, id, velocity, true);
            currentPad = id;
        }
        return;
    }

    // PadEvent() may already have stored pressure 0 for this release, in which case isSounding()
    // is what lets the note end.
    if (padPressure[id] != 0 || isSounding (id))
        handleNoteOnOff (note, id, velocity, false);
    std::cout << "NOTEOFF from Vel padnum = " << id << " \n";
}

void MyManta::handleNoteOnOff (int note, int pad, int velocity, bool on)
{
    // Mode 1 plays pads independently. Modes 2 and 3 sound the latest held pad: 2 starts the new
    // note before ending the old one, 3 ends the old one first.
    switch (data.polyMono.load())
    {
        case 1: on ? noteOn (note, pad, velocity) : noteOff (note, pad, velocity); break;
        case 2: on ? noteOnLeg (note, pad, velocity) : noteOffLeg (note, pad, velocity); break;
        case 3: on ? noteOnRetrig (note, pad, velocity) : noteOffRetrig (note, pad, velocity); break;
        default: throw std::invalid_argument ("polymono mode fuckup");
    }
}

void MyManta::noteOn (int note, int pad, int velocity)
{
    if (! LayoutLeds::isPlayable (note))
        return;

    // One note per pad: a pad never loses track of a note it started.
    endNoteLocked (pad, 0);

    int channel = data.channel.load();
    if (data.expressionMode.load() == 3)
    {
        // The pad's earlier note was ended above, so its old channel is already free for this
        // search.
        channel = getNextChannel();
        padChannel[pad] = channel;
        channelPad[channel] = pad;
    }

    midi.sendNoteOn (channel, note, velocity);
    soundingNote[pad] = note;
    soundingChannel[pad] = channel;
}

void MyManta::noteOff (int, int pad, int velocity)
{
    // The note argument is ignored; endNoteLocked() ends whichever note the pad recorded at its
    // start.
    endNoteLocked (pad, velocity);
}

int MyManta::getNextChannel()
{
    const int n = multiChannelCount();
    int channel = nextChannel;

    for (int tries = 0; tries < n; ++tries)
    {
        // Steps round channels 1 to n, starting after the last one given out, so a channel just
        // released tends to rest longest. With n = 8, 3 leads to 4 and 8 to 1; a leftover 12 from
        // a larger count leads to 5.
        channel = channel % n + 1;
        if (channelPad[channel] == noPad)
        {
            nextChannel = channel;
            return channel;
        }
    }

    // Every channel is busy: take the one after the channel given out last.
    channel = channel % n + 1;
    // The loop found all n channels taken, so this entry is a real pad and not noPad.
    const int owner = channelPad[channel];
    noteOff (noteOfPad (owner), owner, 0); // also frees the channel
    lastSent[owner] = 0;

    nextChannel = channel;
    return channel;
}

void MyManta::removeHeldPad (int pad)
{
    std::lock_guard<std::mutex> lock (data.heldPadsMutex);
    auto& held = data.heldPads;
    if (auto found = std::find (held.begin(), held.end(), pad); found != held.end())
        held.erase (found);
}

int MyManta::lastHeldPad()
{
    std::lock_guard<std::mutex> lock (data.heldPadsMutex);
    return data.heldPads.empty() ? noPad : data.heldPads.back();
}

void MyManta::noteOnLeg (int note, int pad, int velocity)
{
    noteOn (note, pad, velocity);
    if (const int previous = lastHeldPad(); previous != noPad && previous != pad)
        noteOff (noteOfPad (previous), previous, 0);

    // Locked only now because lastHeldPad() takes the same mutex. The pad is added last so that
    // lastHeldPad() above still returned the previous one.
    std::lock_guard<std::mutex> lock (data.heldPadsMutex);
    data.heldPads.push_back (pad);
}

void MyManta::restoreLatestHeldPad (int releasedPad)
{
    // The restored note takes the released pad's last pressure as its velocity.
    if (const int top = lastHeldPad(); top != noPad && top != currentPad)
    {
        // Skipped when the top pad is already currentPad. With pads 3, 7 and 9 held in that order,
        // releasing 7 changes nothing, while releasing 9 brings back 7.
        noteOn (noteOfPad (top), top, padPressure[releasedPad]);
        currentPad = top;
    }
}

void MyManta::noteOffLeg (int note, int pad, int velocity)
{
    // The pad must leave the list before the restore, or it would itself be the top entry and
    // nothing would be brought back.
    removeHeldPad (pad);
    restoreLatestHeldPad (pad);
    noteOff (note, pad, velocity);
}

void MyManta::noteOnRetrig (int note, int pad, int velocity)
{
    if (const int previous = lastHeldPad(); previous != noPad && previous != pad)
        noteOff (noteOfPad (previous), previous, 0);
    noteOn (note, pad, velocity);

    std::lock_guard<std::mutex> lock (data.heldPadsMutex);
    data.heldPads.push_back (pad);
}

void MyManta::noteOffRetrig (int note, int pad, int velocity)
{
    noteOff (note, pad, velocity);
    removeHeldPad (pad);
    restoreLatestHeldPad (pad);
}

// ---- expression ----

void MyManta::expressionStep (int id, int value, int note)
{
    const float x = curveValue (value) * 127.0f;
    // With thin at 1 and 64 last sent, 64.5 is dropped and 65 goes out; with thin at 0 nothing is
    // dropped.
    if (std::abs (x - static_cast<float> (lastSent[id])) < data.thin.load())
        return;

    switch (data.expressionMode.load())
    {
        case 1:
        {
            const bool sounding = isSounding (id);
            const int v = static_cast<int> (x);
            // A silent pad, such as one whose note has just ended, falls back to its layout note
            // on the main channel.
            midi.sendPolyAfter (sounding ? soundingChannel[id] : data.channel.load(), sounding ? soundingNote[id] : note, v);
            lastSent[id] = v;
            break;
        }
        case 2:
            if (data.polyMono.load() != 1)
            {
                if (currentPad != noPad)
                    sendCC (currentPad, data.channel.load());
            }
            else
            {
                maxPadPressure = maxPadPressure <= value ? value : getMaxPadPressure();
                sendCC (0, data.channel.load());
            }
            break;
        case 3:
            // Zero means the pad's note has ended or its channel was taken, so its pressure must
            // not reach another pad's note.
            if (padChannel[id] != 0)
                sendCC (id, padChannel[id]);
            break;
        case 4:
            break;
        default:
            throw std::invalid_argument ("Invalid expressionmode");
    }
}

void MyManta::sendCC (int pad, int channel)
{
    const bool oneChannelPoly = data.polyMono.load() == 1 && data.expressionMode.load() == 2;
    const int source = oneChannelPoly ? maxPadPressure : padPressure[pad];
    const float y = curveValue (source) * 127.0f;
    const int v = static_cast<int> (y);

    // A controller of -1 selects channel pressure. In the high-resolution form the fraction
    // becomes the second value: 64.5 is sent as 64 and 63.
    const int controller = data.ccToUse.load();
    if (controller == -1)
        midi.sendChannelPressure (channel, v);
    else if (! data.hirescc.load())
        midi.sendContController (channel, controller, v);
    else
        midi.sendContControllerHiRes (channel, controller, v, static_cast<int> ((y - static_cast<float> (v)) * 127.0f));

    lastSent[pad] = v;
}

int MyManta::getMaxPadPressure()
{
    float largest = 0.0f;
    for (int pressure : padPressure)
        largest = std::max (largest, static_cast<float> (pressure));
    return static_cast<int> (largest);
}

// ---- sliders and buttons ----

void MyManta::SliderEvent (int id, int value)
{
    eventSeen.store (true);

    int divisor = 32;
    if (data.slider1CC.load() == 5)
    {
        std::cout << "porta change" << 64 << " " << value << " \n";
        divisor = 64;
    }

    if (id != 0 && id != 1)
        throw std::invalid_argument ("Invalid slider");
    // With divisor 32, 4096 would give 128, one more than a controller value can hold, while 4095
    // gives 127. With divisor 64, 4095 gives 63.
    if (value >= 4096)
        return;

    const int controller = id == 0 ? data.slider0CC.load() : data.slider1CC.load();
    midi.sendContController (data.channel.load(), controller, value / divisor);
}

void MyManta::ButtonVelocityEvent (int id, int velocity)
{
    eventSeen.store (true);
    // Releases stop here, so one press transposes once.
    if (velocity < 1)
        return;

    static constexpr int semitones[] = { -12, 12, -1, 1 };
    if (id < 0 || id > 3)
        throw std::invalid_argument ("Invalid button");
    data.transpose (semitones[id]);
}
