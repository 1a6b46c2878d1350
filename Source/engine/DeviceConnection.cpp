#include "DeviceConnection.h"

#include <algorithm>

namespace
{
// How long connect() waits for the connection before to close. Closing waits
// for no one but a dark frame the device may not take, and only for a while.
constexpr int connectClosingWaitMs = 1000;

std::uint64_t pack (DeviceState state, int serial)
{
    return (static_cast<std::uint64_t> (static_cast<std::uint32_t> (state)) << 32) | static_cast<std::uint32_t> (serial);
}

DeviceStatus unpack (std::uint64_t packed)
{
    return { static_cast<DeviceState> (packed >> 32), static_cast<int> (static_cast<std::uint32_t> (packed)) };
}
} // namespace

DeviceConnection::DeviceConnection (EngineLoop& loopToRun, MantaData& model)
    : loop (loopToRun), device (loopToRun.device()), data (model), packedStatus (pack (DeviceState::disconnectedByUser, 0))
{
    // Set before the loop can start: the loop calls it on its own thread.
    loop.onLost = [this] (int serial) {
        startWatchingAfterLoss (serial);
        deviceEvents.post (DeviceEvent::lost, serial);
    };
}

DeviceConnection::~DeviceConnection()
{
    // The watcher may be starting the engine; it goes first. The loop tells
    // this connection of a loss, so it ends before the notices go. Neither
    // thread is ever stopped with a time limit: juce::Thread kills a thread
    // that outlasts it, which aborts the program. Every step of theirs is
    // bounded instead, the engine's last LED frame included.
    watcher.signalThreadShouldExit();
    watcher.notify();
    watcher.waitForThreadToExit (-1);

    loop.stopAndWait();
    loop.onLost = nullptr;
}

DeviceConnection::ConnectResult DeviceConnection::connect()
{
    if (! watcher.isThreadRunning())
        watcher.startThread();

    ConnectResult result;
    {
        std::lock_guard<std::mutex> lock (connectionMutex);
        if (isPlaying())
            return { true, device.GetSerialNumber(), false, false, false };

        const auto listed = MantaUSB::ListAttached();
        Refusals refusals;
        result = openAndStart (listed, connectClosingWaitMs, refusals);
        if (result.stillClosing)
        {
            // The watcher connects as soon as the old connection has closed.
            setDeviceStatus (DeviceState::waiting, deviceStatus().serial);
        }
        else if (! result.connected)
        {
            // The user asked: a Manta that cannot be opened, or that another
            // program plays, is named now, and not again by the watcher for
            // the same plug or the same hold.
            noteUnopenable (refusals.unopenable, true);
            noteHeldElsewhere (refusals.heldElsewhere);
            showWhyNoneConnected();
            result.foundButNotOpenable = ! refusals.unopenable.empty();
            result.inUseElsewhere = ! refusals.heldElsewhere.empty();
        }
    }

    watcher.notify();
    return result;
}

DeviceConnection::ConnectResult DeviceConnection::openAndStart (const std::vector<MantaUSB::Attached>& listed, int closingWaitMs,
                                                                Refusals& refusals)
{
    // The engine's exit never waits for the message thread or the watcher.
    // Until it has closed the device, the link still holds the old handle and
    // the thread cannot start again: connecting now would show "connected"
    // with nothing reading.
    if (! loop.waitForThreadToExit (closingWaitMs))
    {
        ConnectResult closing;
        closing.stillClosing = true;
        return closing;
    }

    // The Manta lost last comes first; then any, in the system's order.
    const int preferred = deviceStatus().serial;
    std::vector<const MantaUSB::Attached*> order;
    for (const auto& entry : listed)
        if (preferred != 0 && entry.serialNumber == preferred)
            order.push_back (&entry);
    for (const auto& entry : listed)
        if (preferred == 0 || entry.serialNumber != preferred)
            order.push_back (&entry);

    const auto opened = std::find_if (order.begin(), order.end(), [this, &refusals] (const MantaUSB::Attached* entry) {
        switch (device.ConnectPath (entry->path))
        {
            case MantaUSB::PathOpened::opened: return true;
            case MantaUSB::PathOpened::cannotOpen: refusals.unopenable.insert (entry->path); break;
            case MantaUSB::PathOpened::inUseElsewhere: refusals.heldElsewhere.insert (entry->path); break;
        }
        return false;
    });
    if (opened == order.end())
        return {};

    forgetRefusals();
    // Connected before the thread starts: a loss it meets at once must find
    // the state it turns into "waiting".
    const auto before = deviceStatus();
    setDeviceStatus (DeviceState::connected, device.GetSerialNumber());

    loop.prepareForNewConnection();
    if (! loop.startPlaying())
    {
        device.Disconnect();
        setDeviceStatus (before.state, before.serial);
        return {};
    }
    data.requestLeds (EngineLoop::allPads);
    return { true, device.GetSerialNumber(), false, false, false };
}

bool DeviceConnection::noteUnopenable (const std::set<std::string>& refused, bool tellAtOnce)
{
    // One that is no longer refused was unplugged (or is held elsewhere
    // now): refused again, it is news again.
    for (auto told = unopenableTold.begin(); told != unopenableTold.end();)
        told = refused.count (*told) == 0 ? unopenableTold.erase (told) : std::next (told);

    // Just after a plug, udev may not yet have given the user the device: a
    // refusal counts only when the next look meets it again.
    bool news = false;
    for (const auto& path : refused)
    {
        if (unopenableTold.count (path) != 0)
            continue;
        if (tellAtOnce || unopenableAtLastLook.count (path) != 0)
        {
            unopenableTold.insert (path);
            news = true;
        }
    }
    unopenableAtLastLook = refused;
    return news;
}

bool DeviceConnection::noteHeldElsewhere (const std::set<std::string>& held)
{
    // Told at once, and once for as long as the hold lasts: the watcher
    // looks again every interval and connects as soon as the Manta is free.
    const bool news = std::any_of (held.begin(), held.end(),
                                   [this] (const std::string& path) { return heldElsewhereTold.count (path) == 0; });
    heldElsewhereTold = held;
    return news;
}

void DeviceConnection::showWhyNoneConnected()
{
    // A Manta that cannot be opened needs the user's hand; one held
    // elsewhere only needs the other program to end.
    auto state = DeviceState::waiting;
    if (! unopenableTold.empty())
        state = DeviceState::foundButNotOpenable;
    else if (! heldElsewhereTold.empty())
        state = DeviceState::inUseElsewhere;
    setDeviceStatus (state, deviceStatus().serial);
}

void DeviceConnection::forgetRefusals()
{
    unopenableAtLastLook.clear();
    unopenableTold.clear();
    heldElsewhereTold.clear();
}

void DeviceConnection::disconnect()
{
    {
        std::lock_guard<std::mutex> lock (connectionMutex);
        setDeviceStatus (DeviceState::disconnectedByUser, 0);
        forgetRefusals();
    }
    loop.signalThreadShouldExit();
    loop.notify();
    watcher.notify();
}

DeviceStatus DeviceConnection::deviceStatus() const
{
    return unpack (packedStatus.load());
}

void DeviceConnection::setDeviceStatus (DeviceState state, int serial)
{
    packedStatus.store (pack (state, serial));
}

bool DeviceConnection::isWatching() const
{
    const auto state = deviceStatus().state;
    return state == DeviceState::waiting || state == DeviceState::foundButNotOpenable || state == DeviceState::inUseElsewhere;
}

void DeviceConnection::startWatchingAfterLoss (int serial)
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

void DeviceConnection::Watcher::run()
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

void DeviceConnection::lookForManta()
{
    // Listing takes no lock, so a click on the window never waits for it.
    const auto listed = MantaUSB::ListAttached();

    std::lock_guard<std::mutex> lock (connectionMutex);
    if (! isWatching()) // the user connected or disconnected meanwhile
        return;

    // The watcher never waits for the engine to close: it looks again later.
    Refusals refusals;
    const auto result = openAndStart (listed, 0, refusals);
    if (result.stillClosing)
        return;
    if (result.connected)
    {
        deviceEvents.post (DeviceEvent::connected, result.serial);
        return;
    }
    const bool unopenableNews = noteUnopenable (refusals.unopenable, false);
    const bool heldNews = noteHeldElsewhere (refusals.heldElsewhere);
    showWhyNoneConnected();
    if (unopenableNews)
        deviceEvents.post (DeviceEvent::foundButNotOpenable, deviceStatus().serial);
    if (heldNews)
        deviceEvents.post (DeviceEvent::inUseElsewhere, deviceStatus().serial);
}

bool DeviceConnection::isPlaying() const
{
    // A run of the engine that was asked to end counts as disconnected.
    return device.IsConnected() && ! loop.threadShouldExit();
}

void DeviceConnection::DeviceEventNotifier::post (DeviceEvent event, int serial)
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        pending.emplace_back (event, serial);
    }
    triggerAsyncUpdate();
}

void DeviceConnection::DeviceEventNotifier::handleAsyncUpdate()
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
                case DeviceEvent::inUseElsewhere:
                    if (owner.onInUseElsewhere)
                        owner.onInUseElsewhere();
                    break;
            }
        }, "Error: ");
    }
}
