/*
 * Keeps a MIDI sequencer in memory as one State, which the test's object and its clients share
 * through a shared_ptr, so a client still works after that object is gone. Both sides lock the
 * state's mutex to read or edit it. Announced edits raise a change counter and notify one
 * condition variable; a waiting client compares the counter with the value it last saw, so a
 * change made between two waits is not lost. What the program asks through a client is checked and
 * logged, while the test's own calls edit the state directly.
 */
#include "VirtualSequencer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>

struct VirtualSequencer::State
{
    // Guards all the fields below, and also seen and woken in each client, because the wait
    // condition reads those together with changes.
    mutable std::mutex mutex;
    std::vector<SequencerDestination> destinations;
    std::vector<SequencerDestination> sources;
    // A set, so a pair can be linked only once and a second insert reports the duplicate.
    std::set<Link> links;
    std::vector<std::string> requests;
    juce::String refusal;
    // Raised by list() and subscribers() only; listSources() and senders() leave it alone.
    int queries = 0;
    // What the sequencer announces: every destination that comes or goes,
    // every connection made or ended, by anyone.
    std::uint64_t changes = 0;
    std::condition_variable changed;

    // Under the mutex.
    void announce()
    {
        // The counter goes up before the notification, so a client that was not waiting yet still
        // finds a difference when it next waits. The caller already holds the mutex, which is not
        // recursive, so this must not lock it.
        ++changes;
        changed.notify_all();
    }
};

namespace
{
// For example, source 128:0 and destination 20:0 with "connect" give "connect 128:0>20:0".
std::string describe (const char* what, SequencerAddress source, SequencerAddress destination)
{
    return std::string (what) + " " + std::to_string (source.first) + ":" + std::to_string (source.second) + ">"
           + std::to_string (destination.first) + ":" + std::to_string (destination.second);
}

class VirtualClient final : public SequencerDestinations
{
public:
    explicit VirtualClient (std::shared_ptr<VirtualSequencer::State> sharedState) : state (std::move (sharedState))
    {
        // The count at creation is the baseline: what changed before this client existed does not
        // wake it.
        std::lock_guard<std::mutex> lock (state->mutex);
        seen = state->changes;
    }

    void waitForChange() override
    {
        std::unique_lock<std::mutex> lock (state->mutex);
        // Returns at once if something changed since the last wait. Several changes count as one:
        // with seen at 3 and changes at 5 it returns once and sets seen to 5, so the caller has to
        // look at the whole state again.
        state->changed.wait (lock, [this] { return woken || state->changes != seen; });
        seen = state->changes;
        // Cleared only after the wait, so a wake() that came before it ends the next wait instead
        // of being lost.
        woken = false;
    }

    void wake() override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        woken = true;
        // All clients wait on the same condition, so all must be notified; the others find their
        // own woken still false and sleep on.
        state->changed.notify_all();
    }

    std::vector<SequencerDestination> list() override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        ++state->queries;
        return state->destinations;
    }

    std::vector<SequencerDestination> listSources() override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        return state->sources;
    }

    juce::String connect (SequencerAddress source, SequencerAddress destination) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        // Logged before any check, so requests() also shows the attempts that failed.
        state->requests.push_back (describe ("connect", source, destination));
        if (state->refusal.isNotEmpty())
            return state->refusal;
        // Either end may be the program's own port, which is not listed.
        if (! exists (state->destinations, destination) && ! exists (state->sources, source))
            return "No such file or directory";
        // A pair that is already linked fails here, before the announcement, so a failed connect
        // wakes nobody.
        if (! state->links.insert ({ source, destination }).second)
            return "Device or resource busy";
        state->announce();
        return {};
    }

    juce::String disconnect (SequencerAddress source, SequencerAddress destination) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        state->requests.push_back (describe ("disconnect", source, destination));
        // Nothing erased means there was no such link; that is an error and is not announced.
        if (state->links.erase ({ source, destination }) == 0)
            return "No such file or directory";
        state->announce();
        return {};
    }

    std::vector<SequencerAddress> subscribers (SequencerAddress source) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        ++state->queries;
        std::vector<SequencerAddress> found;
        // Link.first is the source, so this gathers the destinations fed by it; senders() matches
        // the other half of the pair.
        for (const auto& link : state->links)
            if (link.first == source)
                found.push_back (link.second);
        return found;
    }

    std::vector<SequencerAddress> senders (SequencerAddress destination) override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        std::vector<SequencerAddress> found;
        for (const auto& link : state->links)
            if (link.second == destination)
                found.push_back (link.first);
        return found;
    }

private:
    static bool exists (const std::vector<SequencerDestination>& ports, SequencerAddress address)
    {
        return std::any_of (ports.begin(), ports.end(), [&] (const SequencerDestination& found) { return found.address == address; });
    }

    std::shared_ptr<VirtualSequencer::State> state;
    // Under the state's mutex: the changes this client has been woken for.
    std::uint64_t seen = 0;
    bool woken = false;
};

// Narrows a client to the receivers of one port. Only list() is narrowed: waitForChange() also
// returns for changes elsewhere in the sequencer, so the caller must compare lists to learn
// whether its port was affected.
class VirtualReceivers final : public PortReceivers
{
public:
    VirtualReceivers (std::unique_ptr<SequencerDestinations> clientToAsk, SequencerAddress portToWatch)
        : client (std::move (clientToAsk)), port (portToWatch)
    {
    }

    std::vector<Address> list() override { return client->subscribers (port); }
    void waitForChange() override { client->waitForChange(); }
    void wake() override { client->wake(); }

private:
    // Its own client, so its waits and wakes do not use up those of another.
    std::unique_ptr<SequencerDestinations> client;
    const SequencerAddress port;
};
} // namespace

VirtualSequencer::VirtualSequencer() : state (std::make_shared<State>()) {}

std::unique_ptr<SequencerDestinations> VirtualSequencer::makeClient() const
{
    return std::make_unique<VirtualClient> (state);
}

std::unique_ptr<PortReceivers> VirtualSequencer::makeReceivers (SequencerAddress port) const
{
    return std::make_unique<VirtualReceivers> (makeClient(), port);
}

int VirtualSequencer::queries() const
{
    std::lock_guard<std::mutex> lock (state->mutex);
    return state->queries;
}

void VirtualSequencer::addDestination (const SequencerDestination& destination)
{
    std::lock_guard<std::mutex> lock (state->mutex);
    state->destinations.push_back (destination);
    state->announce();
}

// Adding a source is not announced; a client finds it the next time it calls listSources().
void VirtualSequencer::addSource (const SequencerDestination& source)
{
    std::lock_guard<std::mutex> lock (state->mutex);
    state->sources.push_back (source);
}

void VirtualSequencer::removeSource (SequencerAddress address)
{
    std::lock_guard<std::mutex> lock (state->mutex);
    auto& all = state->sources;
    all.erase (std::remove_if (all.begin(), all.end(), [&] (const SequencerDestination& found) { return found.address == address; }),
               all.end());
    // Erasing from a set invalidates the iterator, so the loop goes on from the one erase()
    // returns and steps forward itself only when the link stays.
    for (auto link = state->links.begin(); link != state->links.end();)
        link = link->first == address ? state->links.erase (link) : std::next (link);
}

void VirtualSequencer::removeDestination (SequencerAddress address)
{
    std::lock_guard<std::mutex> lock (state->mutex);
    auto& all = state->destinations;
    all.erase (std::remove_if (all.begin(), all.end(), [&] (const SequencerDestination& found) { return found.address == address; }),
               all.end());
    for (auto link = state->links.begin(); link != state->links.end();)
        link = link->second == address ? state->links.erase (link) : std::next (link);
    // One announcement covers the destination and all its links, made while the mutex is still
    // held, so no client sees the port gone but its links left.
    state->announce();
}

// Skips the refusal, the check that the ports exist and the request log, so requests() holds only
// what the program asked for. It is announced even if the link was there already.
void VirtualSequencer::connectOutside (SequencerAddress source, SequencerAddress destination)
{
    std::lock_guard<std::mutex> lock (state->mutex);
    state->links.insert ({ source, destination });
    state->announce();
}

void VirtualSequencer::disconnectOutside (SequencerAddress source, SequencerAddress destination)
{
    std::lock_guard<std::mutex> lock (state->mutex);
    state->links.erase ({ source, destination });
    state->announce();
}

// The reason stays until another call replaces it, and is looked at before connect() checks ports
// or links.
void VirtualSequencer::refuseConnections (const juce::String& reason)
{
    std::lock_guard<std::mutex> lock (state->mutex);
    state->refusal = reason;
}

std::set<VirtualSequencer::Link> VirtualSequencer::links() const
{
    std::lock_guard<std::mutex> lock (state->mutex);
    return state->links;
}

bool VirtualSequencer::isLinked (SequencerAddress source, SequencerAddress destination) const
{
    // Takes no lock itself: links() locks and returns a copy, and locking the same mutex around
    // that call would deadlock.
    return links().count ({ source, destination }) != 0;
}

std::vector<std::string> VirtualSequencer::requests() const
{
    std::lock_guard<std::mutex> lock (state->mutex);
    return state->requests;
}

// Only fills in the structure; the port exists for clients once it is passed to addDestination()
// or addSource().
SequencerDestination virtualDestination (int client, int port, const juce::String& clientName,
                                         const juce::String& portName, bool hardware)
{
    SequencerDestination destination;
    destination.address = { client, port };
    destination.clientName = clientName;
    destination.portName = portName;
    destination.hardware = hardware;
    return destination;
}
