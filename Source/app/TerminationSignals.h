#pragma once

#include <csignal>
#include <functional>

// The signals that ask the program to end: SIGTERM (a service manager's
// stop, a shutdown), SIGHUP (the terminal went away) and SIGINT (Ctrl+C).
// A program without a terminal (the headless one) takes SIGHUP instead as
// the request to load its settings file again, as daemons do.
// Left to their defaults they kill the program where it stands, with notes
// hanging and the Manta's LEDs lit. Instead the handler only notes what was
// asked (to end, or to reload) and wakes the message loop through a pipe;
// the loop runs `onEnd` on the message thread, which ends the program in
// order, or else `onReload`, for SIGHUP when there is one. Requests are
// state, not a queue: a request to end always wins and is never dropped,
// and SIGHUPs that arrive before the loop looks make one reload.
// Installed while the object exists (one at a time); JUCE's own SIGINT
// handler, installed with the message loop, is replaced.
class TerminationSignals final
{
public:
    // Without `onReload`, SIGHUP ends the program like the others.
    explicit TerminationSignals (std::function<void (int signal)> onEnd, std::function<void()> onReload = {});
    ~TerminationSignals();

    TerminationSignals (const TerminationSignals&) = delete;
    TerminationSignals& operator= (const TerminationSignals&) = delete;

    static constexpr int handled[3] = { SIGTERM, SIGHUP, SIGINT };

private:
    void readSignals();

    std::function<void (int)> onEnd;
    std::function<void()> onReload;
    int readEnd = -1;
};
