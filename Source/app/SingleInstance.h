#pragma once

#include "CommandLine.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One running copy of the program per user, with or without a window: two
// copies would open the same Manta and play every note twice. The first copy
// holds a lock file in the user's config folder, writes into it which program
// it is and its process id, and listens on a socket beside it; a later copy
// finds the lock taken and reads who holds it. A later window hands what it
// was started with (a settings file, a tuning) to a first window through the
// socket, and ends; any other later copy only says who holds the Manta.
//
// The socket is the user's own: its folder is made private to the user, and
// the first copy takes messages only from a process of the same user. What
// arrives is read as it comes, never waiting on the message thread, within a
// size and a time limit, and is used only when it is a well-formed request.
//
// JUCE's own single-instance handling does not serve here on Linux: its lock
// is one file in /var/tmp for every user of the machine (and a second user
// cannot even open it), and handing the command line over is not implemented.
class SingleInstance final : private juce::Timer
{
public:
    // What a later start asks of the first: absolute paths, or File() for
    // what it did not name.
    struct Request
    {
        juce::File settingsFile;
        juce::File tuning;
        juce::File keymap;

        bool operator== (const Request& other) const
        {
            return settingsFile == other.settingsFile && tuning == other.tuning && keymap == other.keymap;
        }
    };

    // Which program holds the lock, as the lock file tells it.
    struct Holder
    {
        CommandLine::Program program = CommandLine::Program::window;
        int processId = 0;

        // "padweave-headless (process 1234)"
        juce::String describe() const;
        bool operator== (const Holder& other) const { return program == other.program && processId == other.processId; }
    };

    // The folder holds "instance.lock" and "instance.socket"; it is created
    // if need be. `program` is the one this process runs.
    SingleInstance (const juce::File& folder, CommandLine::Program program);
    ~SingleInstance() override;

    // False when another copy holds the lock.
    bool isFirst() const { return first; }

    // For a later copy: the one that holds the lock, or nothing while it has
    // not said so yet (it is starting) or what it wrote cannot be read.
    std::optional<Holder> holder() const;

    // The exit status of a later copy that found another copy playing, and
    // so did not start: the same for both programs (besides 1: an error, 2: a
    // wrong command line, 3: the headless program made no MIDI port).
    static constexpr int heldByAnotherCopyStatus = 4;

    // The lock file's content for a holder, and back.
    static std::string encodeHolder (const Holder& holder);
    static std::optional<Holder> decodeHolder (const std::string& bytes);

    // A later copy: hands the request to the first, waiting at most about a
    // second for it to listen (it may be starting too). Whether it arrived.
    bool handOver (const Request& request) const;

    // The first copy: each request of a later copy, on the message thread.
    std::function<void (const Request& request)> onRequest;

    // How long one later copy may take to send its request, and how much it
    // may send; what takes longer or is larger is dropped.
    static constexpr int longestMessage = 3 * 4096 + 16;
    static constexpr int messageTimeLimitMs = 2000;
    // Copies being read at once; more connections are closed at once.
    static constexpr int mostPendingMessages = 8;

    // The request's bytes on the socket, and back.
    static std::string encode (const Request& request);
    static std::optional<Request> decode (const std::string& bytes);

private:
    struct PendingMessage
    {
        int fd = -1;
        juce::uint32 id = 0;
        juce::uint32 startedMs = 0;
        std::string bytes;
    };

    void acceptConnections();
    void readFrom (juce::uint32 id);
    void finish (size_t index, bool deliver);
    void timerCallback() override;

    juce::File socketFile;
    int lockFd = -1;
    int listenFd = -1;
    bool first = true;
    std::vector<PendingMessage> pending;
    juce::uint32 nextId = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstance)
};
