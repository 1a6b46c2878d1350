#include "MyManta.h"

#include "OutputLog.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int firstEventWaitMs = 5;

// How long connect() waits for the connection before to close. Closing waits
// for no one but a dark frame the device may not take, and that only for
// darkFrameWaitMs.
constexpr int connectClosingWaitMs = 1000;
constexpr int darkFrameWaitMs = 250;
// An LED report the device has not taken after this long counts as refused.
constexpr int ledWriteHangMs = 500;

std::uint64_t pack (DeviceState state, int serial)
{
    return (static_cast<std::uint64_t> (static_cast<std::uint32_t> (state)) << 32) | static_cast<std::uint32_t> (serial);
}

DeviceStatus unpack (std::uint64_t packed)
{
    return { static_cast<DeviceState> (packed >> 32), static_cast<int> (static_cast<std::uint32_t> (packed)) };
}
} // namespace

const char* const MyManta::ledsRefusedMessage = "The Manta does not accept LED updates: its LEDs cannot be set. Playing goes on.";

MyManta::MyManta()
    : juce::Thread ("MyMantaThread"), packedStatus (pack (DeviceState::disconnectedByUser, 0))
{
    // A device that stops taking LED reports then holds up only that thread,
    // never the reads, and never the engine's exit for long.
    WriteOnOwnThread();
    logLine ("themanta constructed  \n");
    if (midi.mainOutput != nullptr)
        watchMainOutReceivers (makeAlsaPortReceivers (midi.mainOutput->getIdentifier()));
}

MyManta::~MyManta()
{
    // Nothing is announced any more once the program ends.
    mainOutWatch.reset();

    // The watcher may be starting the engine; it goes first. The loop uses
    // the settings and the MIDI output, which go before the thread object
    // does; it must have ended by then. Neither thread is ever stopped with a
    // time limit: juce::Thread kills a thread that outlasts it, which aborts
    // the program. Every step of theirs is bounded instead, the engine's
    // last LED frame included.
    watcher.signalThreadShouldExit();
    watcher.notify();
    watcher.waitForThreadToExit (-1);

    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
    // However the program ends (the window closed, a signal), the notes end
    // and then the MPE zone, last of all.
    player.finish();
}

bool MyManta::endsHeldNotes (const MantaSettings& before, const MantaSettings& after)
{
    return before.polyMono != after.polyMono || before.thin != after.thin || before.hirescc != after.hirescc
           || before.exprOut != after.exprOut;
}

void MyManta::takeSettings (const MantaSettings& before, const MantaSettings& after)
{
    takeWholeSettings (endsHeldNotes (before, after));
}

void MyManta::takeWholeSettings (bool endHeldNotes)
{
    // The expression port follows the model, wherever the settings came from.
    midi.expOut.store (data.exprOut.load());
    if (endHeldNotes)
        player.panic(); // which also forgets the held pads and applies the new mode
    else
        player.settingsChanged();
}

void MyManta::watchMainOutReceivers (std::unique_ptr<PortReceivers> receivers)
{
    mainOutWatch.reset();
    if (receivers == nullptr)
        return;

    mainOutWatch = std::make_unique<ReceiverWatch> (std::move (receivers), [this] {
        data.status.reportErrorsOf ([this] { player.receiverConnected(); }, "Engine error: ");
    }, receiverLookIntervalMs);
    mainOutWatch->start();
}

MyManta::ConnectResult MyManta::connect()
{
    if (! watcher.isThreadRunning())
        watcher.startThread();

    ConnectResult result;
    {
        std::lock_guard<std::mutex> lock (connectionMutex);
        if (isPlaying())
            return { true, GetSerialNumber(), false, false };

        const auto listed = ListAttached();
        result = openAndStart (listed, connectClosingWaitMs);
        if (result.stillClosing)
        {
            // The watcher connects as soon as the old connection has closed.
            setDeviceStatus (DeviceState::waiting, deviceStatus().serial);
        }
        else if (! result.connected)
        {
            // The user asked: a Manta that cannot be opened is named now,
            // and not again by the watcher for the same plug.
            noteUnopenable (listed, true);
            result.foundButNotOpenable = ! listed.empty();
        }
    }

    watcher.notify();
    return result;
}

MyManta::ConnectResult MyManta::openAndStart (const std::vector<Attached>& listed, int closingWaitMs)
{
    // The engine's exit never waits for the message thread or the watcher.
    // Until it has closed the device, the link still holds the old handle and
    // the thread cannot start again: connecting now would show "connected"
    // with nothing reading.
    if (! waitForThreadToExit (closingWaitMs))
    {
        ConnectResult closing;
        closing.stillClosing = true;
        return closing;
    }

    // The Manta lost last comes first; then any, in the system's order.
    const int preferred = deviceStatus().serial;
    std::vector<const Attached*> order;
    for (const auto& entry : listed)
        if (preferred != 0 && entry.serialNumber == preferred)
            order.push_back (&entry);
    for (const auto& entry : listed)
        if (preferred == 0 || entry.serialNumber != preferred)
            order.push_back (&entry);

    const auto opened = std::find_if (order.begin(), order.end(),
                                      [this] (const Attached* entry) { return ConnectPath (entry->path); });
    if (opened == order.end())
        return {};

    unopenableAtLastLook.clear();
    unopenableTold.clear();
    // Connected before the thread starts: a loss it meets at once must find
    // the state it turns into "waiting".
    const auto before = deviceStatus();
    setDeviceStatus (DeviceState::connected, GetSerialNumber());

    prepareForNewConnection();
    deviceLost.store (false);
    if (! startThread())
    {
        Disconnect();
        setDeviceStatus (before.state, before.serial);
        return {};
    }
    data.requestLeds (allPads);
    return { true, GetSerialNumber(), false, false };
}

bool MyManta::noteUnopenable (const std::vector<Attached>& listed, bool tellAtOnce)
{
    std::set<std::string> now;
    for (const auto& entry : listed)
        now.insert (entry.path);

    // One that is no longer listed was unplugged: plugged in again, it is
    // news again.
    for (auto told = unopenableTold.begin(); told != unopenableTold.end();)
        told = now.count (*told) == 0 ? unopenableTold.erase (told) : std::next (told);

    // Just after a plug, udev may not yet have given the user the device: a
    // refusal counts only when the next look meets it again.
    bool news = false;
    for (const auto& path : now)
    {
        if (unopenableTold.count (path) != 0)
            continue;
        if (tellAtOnce || unopenableAtLastLook.count (path) != 0)
        {
            unopenableTold.insert (path);
            news = true;
        }
    }
    unopenableAtLastLook = std::move (now);

    const auto state = unopenableTold.empty() ? DeviceState::waiting : DeviceState::foundButNotOpenable;
    setDeviceStatus (state, deviceStatus().serial);
    return news;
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
    {
        std::lock_guard<std::mutex> lock (connectionMutex);
        setDeviceStatus (DeviceState::disconnectedByUser, 0);
        unopenableAtLastLook.clear();
        unopenableTold.clear();
    }
    signalThreadShouldExit();
    notify();
    watcher.notify();
}

DeviceStatus MyManta::deviceStatus() const
{
    return unpack (packedStatus.load());
}

void MyManta::setDeviceStatus (DeviceState state, int serial)
{
    packedStatus.store (pack (state, serial));
}

bool MyManta::isWatching() const
{
    const auto state = deviceStatus().state;
    return state == DeviceState::waiting || state == DeviceState::foundButNotOpenable;
}

void MyManta::startWatchingAfterLoss (int serial)
{
    // Only a connection the program was asked for is looked for again: not
    // when the user disconnected meanwhile, nor when the engine was started
    // without connect().
    auto expected = packedStatus.load();
    while (unpack (expected).state == DeviceState::connected)
        if (packedStatus.compare_exchange_weak (expected, pack (DeviceState::waiting, serial)))
        {
            watcher.notify();
            break;
        }
}

void MyManta::Watcher::run()
{
    while (! threadShouldExit())
    {
        if (! owner.isWatching())
        {
            wait (-1); // until connect(), disconnect() or a loss says otherwise
            continue;
        }

        // After a loss, too, the first look comes one interval later: the
        // system may still list the device that just went.
        wait (juce::jmax (1, owner.watchIntervalMs.load()));
        if (threadShouldExit())
            break;

        try
        {
            if (owner.isWatching())
                owner.lookForManta();
        }
        catch (const std::exception& e)
        {
            owner.data.status.report ("Engine error: " + juce::String (e.what()));
        }
    }
}

void MyManta::lookForManta()
{
    // Listing takes no lock, so a click on the window never waits for it.
    const auto listed = ListAttached();

    std::lock_guard<std::mutex> lock (connectionMutex);
    if (! isWatching()) // the user connected or disconnected meanwhile
        return;

    // The watcher never waits for the engine to close: it looks again later.
    const auto result = openAndStart (listed, 0);
    if (result.stillClosing)
        return;
    if (result.connected)
        deviceEvents.post (DeviceEvent::connected, result.serial);
    else if (noteUnopenable (listed, false))
        deviceEvents.post (DeviceEvent::foundButNotOpenable, deviceStatus().serial);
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
    logLine ("running  \n");
    useRealTimeIfAllowed (*scheduling);
    ledsRefusedTold = false;

    while (! threadShouldExit())
    {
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
            logLine ("MantaCommunicationException\n");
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
        if (! ledsRefusedTold && (TakeWriteRefused() || MillisecondsInWrite() > ledWriteHangMs))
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

void MyManta::onExit()
{
    logLine ("exiting thread  \n");

    try
    {
        darkenLeds();
        logLine ("should have cleared leds \n");
    }
    catch (const MantaCommunicationException&)
    {
        logLine ("MantaCommunicationException\n");
    }
    catch (const std::exception& e)
    {
        reportError (e);
    }

    endAllNotes();
    // Nothing is held on a device that is closed; the window shows it so.
    data.touches.clear();
    const int serial = GetSerialNumber();
    Disconnect();

    // Told only now, with the notes ended and the device closed, so that
    // neither the window nor the watcher meets a half-ended connection.
    if (deviceLost.exchange (false))
    {
        startWatchingAfterLoss (serial);
        deviceEvents.post (DeviceEvent::lost, serial);
    }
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
    // the device is closed, unless the device does not take them: then the
    // LEDs stay as they are, rather than the closing waiting for ever.
    WriteFrame (ledFrame, true);
    FlushWrites (darkFrameWaitMs);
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

void MyManta::DeviceEventNotifier::post (DeviceEvent event, int serial)
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        pending.emplace_back (event, serial);
    }
    triggerAsyncUpdate();
}

void MyManta::DeviceEventNotifier::handleAsyncUpdate()
{
    std::vector<std::pair<DeviceEvent, int>> events;
    {
        std::lock_guard<std::mutex> lock (mutex);
        events.swap (pending);
    }

    for (const auto& entry : events)
    {
        const auto event = entry.first;
        const int eventSerial = entry.second;
        owner.data.status.reportErrorsOf ([this, event, eventSerial] {
            switch (event)
            {
                case DeviceEvent::lost:
                    if (owner.onDisconnected)
                        owner.onDisconnected();
                    break;
                case DeviceEvent::connected:
                    if (owner.onConnected)
                        owner.onConnected (eventSerial);
                    break;
                case DeviceEvent::foundButNotOpenable:
                    if (owner.onFoundButNotOpenable)
                        owner.onFoundButNotOpenable();
                    break;
            }
        }, "Error: ");
    }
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
        for (int pad = 0; pad < numPads; ++pad)
            SetPadLED (LayoutLeds::colourOnDevice (ledSource[pad].load(), servedLedMode), pad);
    }
    else if (index >= 0 && index < numPads)
    {
        // A single pad is sent as it is, as the device has always been sent it.
        SetPadLED (ledSource[index].load(), index);
    }
}

void MyManta::SetPadLED (LedColour colour, int pad)
{
    // The one place a colour becomes the device link's own number for it.
    switch (colour)
    {
        case LedColour::off: Manta::SetPadLED (Off, pad); return;
        case LedColour::yellow: Manta::SetPadLED (Yellow, pad); return;
        case LedColour::red: Manta::SetPadLED (Red, pad); return;
    }
    logLine ("invalid led value = ", numberOf (colour), " pad = ", pad, " \n");
    throw std::invalid_argument (modeNumbers<LedColour>.error);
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
