#include "EngineLoop.h"

#include "OutputLog.h"
#include "PlayingPath.h"

namespace
{
constexpr int firstEventWaitMs = 5;

// Closing waits for no one but a dark frame the device may not take, and
// that only for darkFrameWaitMs.
constexpr int darkFrameWaitMs = 250;
// An LED report the device has not taken after this long counts as refused.
constexpr int ledWriteHangMs = 500;
} // namespace

const char* const EngineLoop::ledsRefusedMessage = "The Manta does not accept LED updates: its LEDs cannot be set. Playing goes on.";

EngineLoop::EngineLoop (MantaData& model, MidiIO& midi)
    : juce::Thread (threadName), data (model), padPlayer (model, midi)
{
    // A device that stops taking LED reports then holds up only that thread,
    // never the reads, and never the engine's exit for long.
    manta.WriteOnOwnThread();
}

EngineLoop::~EngineLoop()
{
    // The loop uses the settings and the MIDI output, which go after it; it
    // must have ended by then.
    stopAndWait();
    // However the program ends (the window closed, a signal), the notes end
    // and then the MPE zone, last of all.
    engineCommands.runWhileIdle ([this] { padPlayer.finish(); });
}

void EngineLoop::stopAndWait()
{
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

void EngineLoop::prepareForNewConnection()
{
    // Pads held while the device connects play only once touched again.
    manta.ResetSensorState();
    engineCommands.runWhileIdle ([this] { padPlayer.connectionStarted(); });
    awaitingFirstReport.store (true);
}

bool EngineLoop::startPlaying()
{
    deviceLost.store (false);
    return startThread();
}

int EngineLoop::pollWaitMs() const
{
    return eventSeen.load() ? juce::jlimit (1, 6, data.pollInterval.load()) : firstEventWaitMs;
}

void EngineLoop::run()
{
    // First of all: from here on, only this thread plays.
    engineCommands.engineStarted();
    logDebugLine ("running  \n");
    useRealTimeIfAllowed (*scheduling);
    ledsRefusedTold = false;

    while (! threadShouldExit())
    {
        engineCommands.runPending();

        // With one Manta the read itself waits for the next report, so a
        // touch is played the moment it arrives; the poll interval only
        // bounds how long an LED request can wait. With several the loop
        // polls them all and sleeps in between.
        bool waited = false;
        try
        {
            waited = MantaUSB::HandleEventsWaiting (pollWaitMs());
        }
        catch (const MantaCommunicationException&)
        {
            logDebugLine ("MantaCommunicationException\n");
            deviceLost.store (true);
            signalThreadShouldExit();
        }
        catch (const std::exception& e)
        {
            reportError (e);
        }

        if (! waited && ! threadShouldExit())
            wait (pollWaitMs());

        // A device that refuses LED reports, or stops taking them, still
        // plays: said once, and the LEDs are left as they are. Once said,
        // the loop looks no more until the next connection.
        if (! ledsRefusedTold && (manta.TakeWriteRefused() || manta.MillisecondsInWrite() > ledWriteHangMs))
        {
            ledsRefusedTold = true;
            data.status.report (ledsRefusedMessage);
        }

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

void EngineLoop::onExit()
{
    logDebugLine ("exiting thread  \n");

    try
    {
        darkenLeds();
        logDebugLine ("should have cleared leds \n");
    }
    catch (const MantaCommunicationException&)
    {
        logDebugLine ("MantaCommunicationException\n");
    }
    catch (const std::exception& e)
    {
        reportError (e);
    }

    padPlayer.connectionEnded();
    // Nothing is held on a device that is closed; the window shows it so.
    data.touches.clear();
    const int serial = manta.GetSerialNumber();
    manta.Disconnect();
    // Commands posted meanwhile run now; later ones run on their posters.
    engineCommands.engineEnded();

    // Told only now, with the notes ended and the device closed, so that
    // neither the window nor the watcher meets a half-ended connection.
    if (deviceLost.exchange (false) && onLost)
        onLost (serial);
}

void EngineLoop::darkenLeds()
{
    if (! manta.IsConnected())
        return;

    manta.SetLEDControl (Manta::Bit0Control, true);
    manta.ClearPadAndButtonLEDs();

    // ClearPadAndButtonLEDs rewrites only the oldest pending frame, and an LED
    // update may have left a second one behind it with the old colours. A
    // forced dark frame comes last, and every pending frame goes out before
    // the device is closed, unless the device does not take them: then the
    // LEDs stay as they are, rather than the closing waiting for ever.
    manta.WriteFrame (manta.ledFrame, true);
    manta.FlushWrites (darkFrameWaitMs);
}

void EngineLoop::runCommand (EngineCommand command)
{
    const PlayingPath::Section playing;
    try
    {
        switch (command)
        {
            case EngineCommand::takeSettings: padPlayer.takeSettings(); return;
            case EngineCommand::takeSettingsEndingNotes: padPlayer.takeSettingsEndingNotes(); return;
            case EngineCommand::panic: padPlayer.panic(); return;
            case EngineCommand::receiverConnected: padPlayer.receiverConnected(); return;
        }
    }
    catch (const std::exception& e)
    {
        reportError (e);
    }
}

void EngineLoop::reportError (const std::exception& error)
{
    // A fault that repeats on every report is shown once, not hundreds of
    // times a second.
    const juce::String message (error.what());
    if (message == lastReportedError)
        return;
    lastReportedError = message;
    data.status.report ("Engine error: " + message);
}

// ---- LEDs ----

void EngineLoop::serveLedRequest (int request)
{
    const PlayingPath::Section playing;
    // The layout and its LED mode are read once: a layout switch in between
    // must not serve one request with the state of two. A picture over the
    // pads (a set's number) shows in both colours whatever the mode.
    auto& layout = data.activeLayout();
    servedLayout = &layout;
    servedLedMode = data.padLights.showsPicture() ? DeviceLedMode::redAndYellow : checkedMode (layout.deviceLedMode().load());
    manta.SetLEDControl (Manta::Bit0Control, true);

    switch (servedLedMode)
    {
        case DeviceLedMode::redAndYellow:
            setLEDs (request);
            break;
        case DeviceLedMode::redOnly:
            setLEDs (request);
            manta.SetLEDControl (Manta::Bit0Control, false);
            break;
        case DeviceLedMode::yellowOnTouchOnly:
            manta.ClearPadAndButtonLEDs();
            manta.SetLEDControl (Manta::Bit0Control, false);
            break;
    }

    manta.SetLEDControl (Manta::Bit0Control, true);
}

void EngineLoop::setLEDs (int index)
{
    if (servedLayout == nullptr)
        return;

    if (index == allPads)
    {
        // In "Red Only" the device itself shows yellow on touch.
        for (int pad = 0; pad < Manta::numPads; ++pad)
            manta.SetPadLED (LayoutLeds::colourOnDevice (data.padColourShown (*servedLayout, pad), servedLedMode), pad);
    }
    else if (index >= 0 && index < Manta::numPads)
    {
        // A single pad is sent as it is, as the device has always been sent it.
        manta.SetPadLED (data.padColourShown (*servedLayout, index), index);
    }
}

void EngineLoop::firstReportDecoded()
{
    if (awaitingFirstReport.exchange (false))
        padPlayer.reportDecoded();
}

// ---- the device's events, handed to the player ----

void EngineDevice::SetPadLED (LedColour colour, int pad)
{
    // The one place a colour becomes the device link's own number for it.
    switch (colour)
    {
        case LedColour::off: Manta::SetPadLED (Off, pad); return;
        case LedColour::yellow: Manta::SetPadLED (Yellow, pad); return;
        case LedColour::red: Manta::SetPadLED (Red, pad); return;
    }
    logDebugLine ("invalid led value = ", numberOf (colour), " pad = ", pad, " \n");
    throw std::invalid_argument (modeNumbers<LedColour>.error);
}

void EngineDevice::FrameReceived (signed char* report)
{
    const PlayingPath::Section playing;
    Manta::FrameReceived (report);
    loop.firstReportDecoded();
}

void EngineDevice::PadEvent (int row, int column, int id, int value)
{
    loop.eventSeen.store (true);
    loop.padPlayer.PadEvent (row, column, id, value);
}

void EngineDevice::PadVelocityEvent (int row, int column, int id, int velocity)
{
    loop.padPlayer.PadVelocityEvent (row, column, id, velocity);
}

void EngineDevice::SliderEvent (int id, int value)
{
    loop.eventSeen.store (true);
    loop.padPlayer.SliderEvent (id, value);
}

void EngineDevice::ButtonVelocityEvent (int id, int velocity)
{
    loop.eventSeen.store (true);
    loop.padPlayer.ButtonVelocityEvent (id, velocity);
}
