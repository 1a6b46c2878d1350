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
struct sigaction previousActions[3];

// Runs in whatever thread the signal lands on: nothing but a write.
void writeSignalNumber (int signal)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char> (signal);
    const int fd = signalWriteEnd.load();
    if (fd >= 0)
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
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
    signalWriteEnd.store (ends[1]);

    juce::LinuxEventLoop::registerFdCallback (readEnd, [this] (int) { readSignals(); });

    struct sigaction action {};
    action.sa_handler = writeSignalNumber;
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
    unsigned char signals[16];
    for (ssize_t n; (n = ::read (readEnd, signals, sizeof (signals))) > 0;)
        for (ssize_t i = 0; i < n; ++i)
        {
            if (signals[i] == SIGHUP && onReload)
                onReload();
            else if (onEnd)
                onEnd (signals[i]);
        }
}
