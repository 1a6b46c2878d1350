/*
 * Keeps MIDI output ports connected to the sequencer destinations that their wildcard patterns
 * choose. Changing a port's patterns stores them under stateMutex, reports them and wakes the
 * sequencer. A look, run by a SequencerWatch, then copies patterns and port states, lists the
 * destinations, has each port's connections adjusted and stores the outcome, from which entries()
 * builds its list. With a null sequencer, patterns are still kept and reported, but nothing is
 * looked at or connected.
 */
#include "ConnectionKeeper.h"

#include <algorithm>
#include <string>

namespace
{
const MidiIO::Port allPorts[] = { MidiIO::Port::main, MidiIO::Port::expression };

// Whole code points, so that '?' stands for one character whatever its encoded length, and the
// matcher can jump back to any position by index.
std::u32string lowerCodePoints (const juce::String& text)
{
    std::u32string result;
    result.reserve (static_cast<size_t> (text.length()));
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        result += static_cast<char32_t> (juce::CharacterFunctions::toLowerCase (p.getAndAdvance()));
    return result;
}

// '*' for any run of characters, '?' for any one, ignoring case. A failed
// match after a star resumes from that star only, one character further
// on: every star before it has already matched as little as it could, so
// the work is at most the product of the two lengths. (JUCE's matcher tries
// every split for every star, and a pattern of a dozen stars took forever.)
bool matchesWildcard (const juce::String& patternText, const juce::String& subjectText)
{
    const auto pattern = lowerCodePoints (patternText);
    const auto subject = lowerCodePoints (subjectText);
    // "a*c" against "abcc": 'a' matches and the star notes resumeAt 1; 'b' fails, so the star
    // swallows it and matching resumes at 2; the first 'c' uses up the pattern with one character
    // left, so the star grows again to 3, where the last 'c' completes the match.
    size_t p = 0, s = 0;
    size_t starAt = std::u32string::npos, resumeAt = 0;
    while (s < subject.size())
    {
        // The star is kept out of the literal comparison, or a '*' in the subject would use up the
        // pattern's star as an ordinary character.
        if (p < pattern.size() && (pattern[p] == U'?' || (pattern[p] != U'*' && pattern[p] == subject[s])))
        {
            ++p;
            ++s;
        }
        else if (p < pattern.size() && pattern[p] == U'*')
        {
            starAt = p++;
            resumeAt = s;
        }
        else if (starAt != std::u32string::npos)
        {
            p = starAt + 1;
            s = ++resumeAt;
        }
        else
        {
            return false;
        }
    }
    // The subject is used up: stars left over match empty runs, anything else left over is a
    // mismatch.
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}
} // namespace

ConnectionKeeper::ConnectionKeeper (std::shared_ptr<SequencerDestinations> sequencerToUse, Sources ourPorts)
    : sequencer (std::move (sequencerToUse)), sources (std::move (ourPorts))
{
}

ConnectionKeeper::~ConnectionKeeper()
{
    // A look under way on the watch's thread ends first; then no more come.
    lookRegistration = {};
    ownWatch.reset();
}

void ConnectionKeeper::lookOn (SequencerWatch& watch)
{
    // The callback holds a bare `this`, so the registration must end before this object does.
    // There is one registration, so a later call replaces the earlier one.
    if (sequencer != nullptr)
        lookRegistration = watch.add ([this] { look(); });
}

ConnectionKeeper::Sources ConnectionKeeper::sourcesOf (const MidiIO& midi)
{
    Sources found;
    // A port without an output, or whose identifier gives no sequencer address, stays out of the
    // map, and look() then passes over it.
    for (const auto& [port, output] : { std::make_pair (Port::main, midi.mainOutput.get()),
                                        std::make_pair (Port::expression, midi.expOutput.get()) })
        if (output != nullptr)
            if (const auto address = sequencerAddressOf (output->getIdentifier()))
                found[port] = *address;
    return found;
}

void ConnectionKeeper::start()
{
    if (sequencer == nullptr)
        return;
    ownWatch = std::make_unique<SequencerWatch> (sequencer);
    lookOn (*ownWatch);
    ownWatch->start();
}

bool ConnectionKeeper::matches (const juce::String& pattern, const SequencerDestination& destination)
{
    if (pattern.isEmpty())
        return false;
    // Without a colon the client name alone decides, so "syn*" takes every destination of a client
    // named "Synth"; with a colon the full name must match.
    const auto subject = pattern.containsChar (':') ? destination.name() : destination.clientName;
    return matchesWildcard (pattern, subject);
}

bool ConnectionKeeper::anyMatches (const juce::StringArray& patterns, const SequencerDestination& destination)
{
    return std::any_of (patterns.begin(), patterns.end(),
                        [&] (const juce::String& pattern) { return matches (pattern, destination); });
}

void ConnectionKeeper::choose (Port port, const juce::StringArray& patterns)
{
    {
        // Replaces the port's whole list: blanks are dropped, the rest trimmed, and repeats with
        // identical spelling kept once. The lock must end before choicesChanged(), which locks
        // stateMutex again through chosen().
        std::lock_guard<std::mutex> lock (stateMutex);
        auto& kept = choices[port];
        kept.clear();
        for (const auto& pattern : patterns)
            if (pattern.trim().isNotEmpty())
                kept.addIfNotAlreadyThere (pattern.trim());
    }
    choicesChanged (port);
}

void ConnectionKeeper::tick (Port port, const juce::String& destinationName)
{
    {
        std::lock_guard<std::mutex> lock (stateMutex);
        if (! choices[port].addIfNotAlreadyThere (destinationName))
            return;
    }
    choicesChanged (port);
}

void ConnectionKeeper::untick (Port port, const juce::String& destinationName)
{
    {
        std::lock_guard<std::mutex> lock (stateMutex);
        // A destination seen by the last look loses every pattern that takes it, so unticking one
        // of a client's destinations also removes "syn*" and with it the client's others. One not
        // seen is removed only by its own text, ignoring case.
        const auto named = std::find_if (lastFound.begin(), lastFound.end(), [&] (const SequencerDestination& found) {
            return found.name() == destinationName;
        });
        auto& kept = choices[port];
        const auto before = kept.size();
        // Backwards, so that a removal does not shift the entries still to be checked.
        for (int i = kept.size(); --i >= 0;)
            if (kept[i].equalsIgnoreCase (destinationName) || (named != lastFound.end() && matches (kept[i], *named)))
                kept.remove (i);
        if (kept.size() == before)
            return;
    }
    choicesChanged (port);
}

juce::StringArray ConnectionKeeper::chosen (Port port) const
{
    std::lock_guard<std::mutex> lock (stateMutex);
    const auto kept = choices.find (port);
    return kept != choices.end() ? kept->second : juce::StringArray();
}

void ConnectionKeeper::choicesChanged (Port port)
{
    // Call without stateMutex held: chosen() takes it, and the callback runs unlocked.
    if (onChoicesChanged)
        onChoicesChanged (port, chosen (port));
    // The watch looks at once: the sequencer has nothing to announce.
    if (sequencer != nullptr)
        sequencer->wake();
}

std::vector<ConnectionKeeper::Entry> ConnectionKeeper::entries (Port port) const
{
    // Pairs the current patterns with what the last look found, so a destination just ticked can
    // show as chosen but not yet connected.
    std::lock_guard<std::mutex> lock (stateMutex);
    const auto kept = choices.find (port);
    const auto patterns = kept != choices.end() ? kept->second : juce::StringArray();
    const auto stateFound = portStates.find (port);
    const PortState noState;
    const auto& state = stateFound != portStates.end() ? stateFound->second : noState;

    std::vector<Entry> shown;
    for (const auto& destination : lastFound)
    {
        Entry entry;
        entry.name = destination.name();
        entry.present = true;
        entry.hardware = destination.hardware;
        entry.chosen = anyMatches (patterns, destination);
        // Counts a subscription whoever made it; madeHere also needs this object's own record of
        // that address and name.
        entry.connected = state.subscribers.count (destination.address) != 0;
        entry.madeHere = state.made.count ({ destination.address, entry.name }) != 0;
        shown.push_back (entry);
    }
    for (const auto& pattern : patterns)
    {
        // A pattern that takes nothing found gets an entry under its own text, so it stays visible
        // and can be unticked by that name.
        const bool takesOne = std::any_of (lastFound.begin(), lastFound.end(), [&] (const SequencerDestination& found) {
            return matches (pattern, found);
        });
        if (! takesOne)
        {
            Entry entry;
            entry.name = pattern;
            entry.chosen = true;
            shown.push_back (entry);
        }
    }
    return shown;
}

void ConnectionKeeper::look()
{
    if (sequencer == nullptr)
        return;

    // Held for the whole look, so two looks never interleave. stateMutex is taken only for the
    // copying, so sequencer calls do not hold up entries() or changes of choice.
    std::lock_guard<std::mutex> looking (lookMutex);
    std::map<Port, juce::StringArray> patterns;
    std::map<Port, PortState> states;
    {
        std::lock_guard<std::mutex> lock (stateMutex);
        patterns = choices;
        states = portStates;
    }

    const auto present = sequencer->list();
    for (const auto port : allPorts)
    {
        const auto source = sources.find (port);
        if (source != sources.end())
            keepPort (port, source->second, patterns[port], present, states[port]);
    }

    // The choices are not written back, so a change made during the look survives and the next
    // look acts on it.
    std::lock_guard<std::mutex> lock (stateMutex);
    lastFound = present;
    portStates = states;
}

void ConnectionKeeper::keepPort (Port port, SequencerAddress source, const juce::StringArray& patterns,
                                 const std::vector<SequencerDestination>& present, PortState& state)
{
    const auto portName = nameOf (port);
    const auto isPresent = [&] (const Connection& connection) {
        return std::any_of (present.begin(), present.end(), [&] (const SequencerDestination& found) {
            // Address and name must both agree: a different destination now at the same address is
            // not the one connected before.
            return found.address == connection.address && found.name() == connection.name;
        });
    };

    // A destination that went away took the connection with it; one that
    // comes back is connected again below, and may be refused again.
    for (auto made = state.made.begin(); made != state.made.end();)
    {
        if (isPresent (*made))
        {
            ++made;
            continue;
        }
        tell (portName + " lost its connection to " + made->name.quoted() + ": it is gone.");
        made = state.made.erase (made);
    }
    for (auto refused = state.refused.begin(); refused != state.refused.end();)
        refused = isPresent (*refused) ? std::next (refused) : state.refused.erase (refused);

    const auto listed = sequencer->subscribers (source);
    std::set<SequencerAddress> subscribers (listed.begin(), listed.end());

    // Connections made here to destinations no longer chosen end; the rest
    // of the port's connections are someone else's.
    for (auto made = state.made.begin(); made != state.made.end();)
    {
        // Still there, as the loop above left only those.
        const auto destination = std::find_if (present.begin(), present.end(), [&] (const SequencerDestination& found) {
            return found.address == made->address && found.name() == made->name;
        });
        // A record still chosen stays even if its subscription has ended; the loop below then
        // connects it again.
        if (destination == present.end() || anyMatches (patterns, *destination))
        {
            ++made;
            continue;
        }
        // If the subscription is already gone, only the record is dropped, without a message.
        if (subscribers.count (made->address) != 0)
        {
            const auto whyNot = sequencer->disconnect (source, made->address);
            // The record stays after a failure, so the next look tries again.
            if (whyNot.isNotEmpty())
            {
                tell (portName + " could not be disconnected from " + made->name.quoted() + ": " + whyNot + ".");
                ++made;
                continue;
            }
            subscribers.erase (made->address);
            tell (portName + " disconnected from " + made->name.quoted() + ".");
        }
        made = state.made.erase (made);
    }

    for (const auto& destination : present)
    {
        // An existing subscription is enough and gets no record in `made`, so one made elsewhere
        // is never ended here.
        if (! anyMatches (patterns, destination) || subscribers.count (destination.address) != 0)
            continue;

        const Connection connection { destination.address, destination.name() };
        // Tried at every look while chosen and unsubscribed, but a refusal is told only when newly
        // inserted into `refused`: once, until the destination goes away or a connection succeeds.
        const auto whyNot = sequencer->connect (source, destination.address);
        if (whyNot.isEmpty())
        {
            subscribers.insert (destination.address);
            state.made.insert (connection);
            state.refused.erase (connection);
            tell (portName + " connected to " + connection.name.quoted() + ".");
        }
        else if (state.refused.insert (connection).second)
        {
            tell (portName + " could not connect to " + connection.name.quoted() + ": " + whyNot + ".");
        }
    }
    state.subscribers = subscribers;
}

void ConnectionKeeper::tell (const juce::String& message) const
{
    // Runs while look() holds lookMutex but not stateMutex: the callback may call entries() or
    // chosen(), which still give the previous look's findings, but must not call look().
    if (onMessage)
        onMessage (message);
}
