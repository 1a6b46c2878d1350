#include "OutputLog.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <limits>
#include <vector>

#include <limits.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{
// A bounded queue for many posting threads and the one writer (the classic
// array of cells with sequence numbers): a post claims a cell with one
// compare-and-swap and never waits for anyone.
struct Cell
{
    std::atomic<size_t> sequence { 0 };
    std::uint32_t length = 0;
    // Lines dropped just before this one, for the writer to say so in place.
    std::uint32_t droppedBefore = 0;
    char text[OutputLog::longestLine];
};

size_t roundedUpToPowerOfTwo (size_t n)
{
    size_t result = 2;
    while (result < n)
        result *= 2;
    return result;
}

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<OutputLog*> redirected { nullptr };
} // namespace

struct OutputLog::Shared
{
    Shared (int fileDescriptor, size_t queueLength)
        : fd (fileDescriptor), mask (roundedUpToPowerOfTwo (queueLength) - 1), cells (new Cell[mask + 1]),
          wake (eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        for (size_t i = 0; i <= mask; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    ~Shared()
    {
        if (wake >= 0)
            close (wake);
    }

    bool push (std::string_view text) noexcept
    {
        auto position = enqueuePosition.load (std::memory_order_relaxed);
        Cell* cell = nullptr;
        for (;;)
        {
            cell = &cells[position & mask];
            const auto sequence = cell->sequence.load (std::memory_order_acquire);
            const auto difference = static_cast<std::intptr_t> (sequence) - static_cast<std::intptr_t> (position);
            if (difference == 0)
            {
                if (enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                    break;
            }
            else if (difference < 0)
            {
                dropped();
                return false;
            }
            else
            {
                position = enqueuePosition.load (std::memory_order_relaxed);
            }
        }

        const auto length = std::min (text.size(), longestLine);
        text.copy (cell->text, length);
        // A cut line still ends its line.
        if (length < text.size() && text.back() == '\n')
            cell->text[length - 1] = '\n';
        cell->length = static_cast<std::uint32_t> (length);
        cell->droppedBefore = unreportedDrops.exchange (0, std::memory_order_relaxed);
        cell->sequence.store (position + 1, std::memory_order_release);

        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (wake, &one, sizeof (one));
        return true;
    }

    void dropped() noexcept
    {
        totalDropped.fetch_add (1, std::memory_order_relaxed);
        unreportedDrops.fetch_add (1, std::memory_order_relaxed);
    }

    // The writer's side: appends the next line (and a word on the lines
    // dropped before it) to the chunk, if it fits, and notes where the line
    // ends. A lost chunk counts its lines by these ends, not by its newlines:
    // a word on dropped lines is not a line dropped.
    bool popInto (std::string& chunk)
    {
        Cell& cell = cells[dequeuePosition & mask];
        if (cell.sequence.load (std::memory_order_acquire) != dequeuePosition + 1)
            return false;
        if (chunk.size() + cell.length + longestNotice > PIPE_BUF && ! chunk.empty())
            return false;
        if (cell.droppedBefore > 0)
            chunk += dropNotice (cell.droppedBefore);
        chunk.append (cell.text, cell.length);
        lineEnds.push_back (chunk.size());
        cell.sequence.store (dequeuePosition + mask + 1, std::memory_order_release);
        ++dequeuePosition;
        return true;
    }

    static constexpr size_t longestNotice = 100;

    static std::string dropNotice (std::uint64_t count)
    {
        return "[" + std::to_string (count) + (count == 1 ? " line" : " lines")
               + " of output dropped: standard output was not being read]\n";
    }

    bool ending() const { return endBy.load (std::memory_order_acquire) != noEnd; }
    bool pastTheEnd() const { return ending() && nowMs() >= endBy.load (std::memory_order_acquire); }

    enum class Room
    {
        some,  // the descriptor takes at least PIPE_BUF bytes (or reports its error)
        none,  // not yet: the queue woke the writer
        ended  // the time for writing is over
    };

    // Waits until the descriptor takes more, or the queue or the end calls.
    Room waitForRoom()
    {
        pollfd fds[2] = { { fd, POLLOUT, 0 }, { wake, POLLIN, 0 } };
        const int timeout = ending() ? static_cast<int> (std::max<std::int64_t> (0, endBy.load() - nowMs())) : -1;
        if (::poll (fds, 2, timeout) < 0 && errno != EINTR)
            return Room::ended;
        if ((fds[1].revents & POLLIN) != 0)
        {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto got = ::read (wake, &count, sizeof (count));
        }
        if (pastTheEnd())
            return Room::ended;
        return fds[0].revents != 0 ? Room::some : Room::none;
    }

    // The lines of the chunk not written whole from `done` on.
    std::uint64_t linesFrom (size_t done) const
    {
        return static_cast<std::uint64_t> (std::count_if (lineEnds.begin(), lineEnds.end(), [done] (size_t end) { return end > done; }));
    }

    // Writes the whole chunk unless the reader is gone or the end came first;
    // the lines of a chunk it could not write count as dropped.
    void writeOut (const std::string& chunk)
    {
        size_t done = 0;
        while (done < chunk.size() && ! readerGone)
        {
            const auto room = waitForRoom();
            if (room == Room::ended)
                break;
            if (room == Room::none)
                continue;
            // At most PIPE_BUF bytes after POLLOUT: a pipe takes them without blocking.
            const auto written = ::write (fd, chunk.data() + done, chunk.size() - done);
            if (written > 0)
                done += static_cast<size_t> (written);
            else if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                readerGone = true;
        }
        if (done < chunk.size())
            totalDropped.fetch_add (linesFrom (done), std::memory_order_relaxed);
    }

    void run()
    {
        std::string chunk;
        chunk.reserve (PIPE_BUF + longestLine);
        // Room for the line ends of a chunk, made once.
        lineEnds.reserve (PIPE_BUF + 1);
        for (;;)
        {
            chunk.clear();
            lineEnds.clear();
            while (popInto (chunk))
            {
            }
            if (! chunk.empty())
            {
                if (readerGone || pastTheEnd())
                    totalDropped.fetch_add (linesFrom (0));
                else
                    writeOut (chunk);
                continue;
            }

            if (ending())
                break;
            pollfd waitForLines { wake, POLLIN, 0 };
            ::poll (&waitForLines, 1, -1);
            std::uint64_t count = 0;
            [[maybe_unused]] const auto got = ::read (wake, &count, sizeof (count));
        }

        const auto unsaid = unreportedDrops.exchange (0);
        lineEnds.clear(); // the word on them is no line of the program's
        if (unsaid > 0 && ! readerGone && ! pastTheEnd())
            writeOut (dropNotice (unsaid));
    }

    static constexpr std::int64_t noEnd = std::numeric_limits<std::int64_t>::max();

    const int fd;
    const size_t mask;
    const std::unique_ptr<Cell[]> cells;
    const int wake;
    std::atomic<size_t> enqueuePosition { 0 };
    size_t dequeuePosition = 0;
    std::atomic<std::uint64_t> totalDropped { 0 };
    std::atomic<std::uint64_t> unreportedDrops { 0 };
    std::atomic<std::int64_t> endBy { noEnd };
    bool readerGone = false;
    std::vector<size_t> lineEnds; // the writer's: where each line of the chunk ends
    std::promise<void> finished;
};

OutputLog::OutputLog (int fileDescriptor, size_t queueLength)
    : shared (std::make_shared<Shared> (fileDescriptor, queueLength)), writerFinished (shared->finished.get_future())
{
    // The thread holds the shared state too: should the writing outlast the
    // wait at the end, the thread is left to the process's exit and still
    // finds it.
    writer = std::thread ([state = shared] {
        try
        {
            state->run();
        }
        catch (...)
        {
        }
        state->finished.set_value();
    });
}

OutputLog::~OutputLog()
{
    shared->endBy.store (nowMs() + endingWaitMs, std::memory_order_release);
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (shared->wake, &one, sizeof (one));

    // The writer waits with a deadline, but a write into a terminal that was
    // paused (Ctrl+S) can block it all the same: then it is left behind.
    if (writerFinished.wait_for (std::chrono::milliseconds (endingWaitMs + 200)) == std::future_status::ready)
        writer.join();
    else
        writer.detach();
}

bool OutputLog::post (std::string_view text) noexcept
{
    return shared->push (text);
}

std::uint64_t OutputLog::linesDropped() const noexcept
{
    return shared->totalDropped.load (std::memory_order_relaxed);
}

OutputLog& OutputLog::standardOutput()
{
    static OutputLog log (STDOUT_FILENO);
    return log;
}

OutputLog& OutputLog::current() noexcept
{
    if (auto* log = redirected.load (std::memory_order_acquire))
        return *log;
    return standardOutput();
}

OutputLog::Redirect::Redirect (OutputLog& log) : previous (redirected.exchange (&log)) {}

OutputLog::Redirect::~Redirect()
{
    redirected.store (previous);
}

namespace
{
thread_local std::string unfinishedLine;

void postFinishedLines()
{
    size_t start = 0;
    for (auto end = unfinishedLine.find ('\n'); end != std::string::npos; end = unfinishedLine.find ('\n', start))
    {
        OutputLog::current().post (std::string_view (unfinishedLine).substr (start, end + 1 - start));
        start = end + 1;
    }
    unfinishedLine.erase (0, start);
}
} // namespace

StandardOutputCapture::StandardOutputCapture() : previous (std::cout.rdbuf (this)) {}

StandardOutputCapture::~StandardOutputCapture()
{
    std::cout.rdbuf (previous);
}

int StandardOutputCapture::overflow (int character)
{
    if (character != traits_type::eof())
    {
        unfinishedLine += static_cast<char> (character);
        if (character == '\n')
            postFinishedLines();
    }
    return traits_type::not_eof (character);
}

std::streamsize StandardOutputCapture::xsputn (const char* text, std::streamsize count)
{
    unfinishedLine.append (text, static_cast<size_t> (count));
    if (std::memchr (text, '\n', static_cast<size_t> (count)) != nullptr)
        postFinishedLines();
    return count;
}

int StandardOutputCapture::sync()
{
    // A flush without a newline (std::flush) still sends the text.
    if (! unfinishedLine.empty())
    {
        OutputLog::current().post (unfinishedLine);
        unfinishedLine.clear();
    }
    return 0;
}
