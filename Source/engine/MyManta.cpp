#include "MyManta.h"

#include <cmath>
#include <iostream>

namespace
{
constexpr int firstEventWaitMs = 5;
} // namespace

MyManta::MyManta() : juce::Thread ("MyMantaThread")
{
    std::cout << "themanta constructed  \n";
}

MyManta::~MyManta()
{
    // The loop uses the settings and the MIDI output, which go before the
    // thread object does; it must have ended by then.
    signalThreadShouldExit();
    notify();
    stopThread (2000);
    endAllNotes();
}

MyManta::ConnectResult MyManta::connect()
{
    // The engine's exit never waits for the message thread, so this wait is short.
    waitForThreadToExit (2000);

    try
    {
        Connect (0);
    }
    catch (const MantaNotFoundException&)
    {
        return {};
    }

    prepareForNewConnection();
    startThread();
    data.requestLeds (allPads);
    return { true, GetSerialNumber() };
}

void MyManta::prepareForNewConnection()
{
    // Pads held while the device connects play only once touched again.
    ResetSensorState();
    player.connectionStarted();
    awaitingFirstReport.store (true);
}

void MyManta::disconnect()
{
    signalThreadShouldExit();
    notify();
}

bool MyManta::isPlaying()
{
    // A run of the engine that was asked to end counts as disconnected.
    return IsConnected() && ! threadShouldExit();
}

int MyManta::pollWaitMs() const
{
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
            signalThreadShouldExit();
            disconnectNotifier.triggerAsyncUpdate();
        }
        catch (const std::exception& e)
        {
            reportError (e);
        }

        wait (pollWaitMs());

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

    endAllNotes();
    // Nothing is held on a device that is closed; the window shows it so.
    data.touches.clear();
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
    if (owner.onDisconnected)
        owner.onDisconnected();
}

// ---- LEDs ----

void MyManta::serveLedRequest (int request)
{
    // The layout and its LED mode are read once: a layout switch in between
    // must not serve one request with the state of two.
    auto& layout = data.activeLayout();
    servedLedMode = checkedMode (layout.deviceLedMode().load());
    ledSource = layout.ledsShown.data();
    SetLEDControl (Bit0Control, true);

    switch (servedLedMode)
    {
        case DeviceLedMode::redAndYellow:
            setLEDs (request);
            break;
        case DeviceLedMode::redOnly:
            setLEDs (request);
            SetLEDControl (Bit0Control, false);
            break;
        case DeviceLedMode::yellowOnTouchOnly:
            ClearPadAndButtonLEDs();
            SetLEDControl (Bit0Control, false);
            break;
    }

    SetLEDControl (Bit0Control, true);
}

void MyManta::setLEDs (int index)
{
    if (ledSource == nullptr)
        return;

    if (index == allPads)
    {
        // In "Red Only" the device itself shows yellow on touch.
        const bool redOnly = servedLedMode == DeviceLedMode::redOnly;
        for (int pad = 0; pad < numPads; ++pad)
        {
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
    if (colour < Off || colour > Red)
    {
        std::cout << "invalid led value = " << colour << " pad = " << pad << " \n";
        throw std::invalid_argument ("Invalid int led colour code");
    }
    Manta::SetPadLED (static_cast<LEDState> (colour), pad);
}

// ---- device events, handed to the player ----

void MyManta::FrameReceived (signed char* report)
{
    Manta::FrameReceived (report);
    if (awaitingFirstReport.exchange (false))
        player.reportDecoded();
}

void MyManta::PadEvent (int row, int column, int id, int value)
{
    eventSeen.store (true);
    player.PadEvent (row, column, id, value);
}

void MyManta::PadVelocityEvent (int row, int column, int id, int velocity)
{
    player.PadVelocityEvent (row, column, id, velocity);
}

void MyManta::SliderEvent (int id, int value)
{
    eventSeen.store (true);
    player.SliderEvent (id, value);
}

void MyManta::ButtonVelocityEvent (int id, int velocity)
{
    eventSeen.store (true);
    player.ButtonVelocityEvent (id, velocity);
}
