#include "TerminationSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace
{
std::atomic<int> signalWriteEnd { -1 };
std::atomic<bool> reloadsOnHangUp { false };
// What the signals asked for, kept as state rather than as a queue: however
// many arrive, a request to end can never be lost behind reloads, and any
// number of SIGHUPs before the loop looks is one reload.
std::atomic<int> endingSignal { 0 };
std::atomic<bool> reloadAsked { false };
struct sigaction previousActions[3];

static_assert (std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
               "a signal handler may only touch lock-free atomics");

// Runs in whatever thread the signal lands on: a flag and a wake-up byte.
// A full pipe already holds a wake-up, so a byte that cannot be written
// loses nothing.
void noteSignal (int signal)
{
    const int savedErrno = errno;
    if (signal == SIGHUP && reloadsOnHangUp.load())
        reloadAsked.store (true);
    else
    {
        int none = 0;
        endingSignal.compare_exchange_strong (none, signal);
    }
    const unsigned char wakeUp = 1;
    const int fd = signalWriteEnd.load();
    if (fd >= 0)
        [[maybe_unused]] const auto written = ::write (fd, &wakeUp, 1);
    errno = savedErrno;
}
} // namespace

TerminationSignals::TerminationSignals (std::function<void (int signal)> onEndToRun, std::function<void()> onReloadToRun)
    : onEnd (std::move (onEndToRun)), onReload (std::move (onReloadToRun))
{
    int ends[2];
    if (pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error ("no pipe for the signals");
    readEnd = ends[0];
    endingSignal.store (0);
    reloadAsked.store (false);
    reloadsOnHangUp.store (onReload != nullptr);
    signalWriteEnd.store (ends[1]);

    juce::LinuxEventLoop::registerFdCallback (readEnd, [this] (int) { readSignals(); });

    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size (handled); ++i)
        sigaction (handled[i], &action, &previousActions[i]);
}

TerminationSignals::~TerminationSignals()
{
    for (size_t i = 0; i < std::size (handled); ++i)
        sigaction (handled[i], &previousActions[i], nullptr);
    juce::LinuxEventLoop::unregisterFdCallback (readEnd);
    const int writeEnd = signalWriteEnd.exchange (-1);
    close (writeEnd);
    close (readEnd);
}

void TerminationSignals::readSignals()
{
    // One read, never a loop: under a storm the pipe refills as fast as it
    // is read. Whatever is left wakes the loop again.
    unsigned char wakeUps[4096];
    [[maybe_unused]] const auto taken = ::read (readEnd, wakeUps, sizeof (wakeUps));
    // Ending first: a storm of reloads must not keep the program from ending.
    if (const int signal = endingSignal.exchange (0); signal != 0)
    {
        reloadAsked.store (false);
        if (onEnd)
            onEnd (signal);
        return;
    }
    if (reloadAsked.exchange (false) && onReload)
        onReload();
}
