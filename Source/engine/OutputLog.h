#pragma once

#include "DebugLines.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <future>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

// The program's lines for standard output, written by a thread of their own
// so that nothing else ever waits on the reader. Standard output may be a
// pipe that nobody reads (a service manager's, a paused terminal): a write
// there blocks, and a blocked engine thread plays nothing. Posting a line
// copies it into a bounded queue without blocking or allocating; when the
// queue is full the line is dropped and counted, and the count is written
// in its place once writing is possible again. A reader that went away
// (EPIPE) ends the writing; the lines are dropped from then on.
class OutputLog final
{
public:
    // Longer lines are cut to this many bytes.
    static constexpr size_t longestLine = 240;
    static constexpr size_t defaultQueueLength = 1024;
    // How long the log tries, when it ends, to write what is queued.
    static constexpr int endingWaitMs = 300;

    // Writes to the file descriptor, which the log does not close.
    explicit OutputLog (int fileDescriptor, size_t queueLength = defaultQueueLength);
    // Writes what it can within endingWaitMs, then ends, whatever the reader does.
    ~OutputLog();

    // Queues the text (normally one line, with its newline). Never blocks;
    // false when it was dropped.
    bool post (std::string_view text) noexcept;

    // Every line dropped so far, because the queue was full or the reader gone.
    std::uint64_t linesDropped() const noexcept;

    // The log on standard output, made on first use and ended at exit.
    static OutputLog& standardOutput();
    // Where the program's lines go: standard output, or the log a Redirect names.
    static OutputLog& current() noexcept;

    // While it exists, the program's lines go to another log (in tests).
    class Redirect final
    {
    public:
        explicit Redirect (OutputLog& log);
        ~Redirect();
        Redirect (const Redirect&) = delete;
        Redirect& operator= (const Redirect&) = delete;

    private:
        OutputLog* previous;
    };

    OutputLog (const OutputLog&) = delete;
    OutputLog& operator= (const OutputLog&) = delete;

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
    std::future<void> writerFinished;
    std::thread writer;
};

// Formats the parts (text and integers) into one line without allocating and
// posts it to the current log.
template <typename... Parts>
void logLine (const Parts&... parts) noexcept
{
    char line[OutputLog::longestLine];
    size_t used = 0;
    auto add = [&] (const auto& part) {
        using Part = std::decay_t<decltype (part)>;
        if constexpr (std::is_integral_v<Part> && ! std::is_same_v<Part, bool> && ! std::is_same_v<Part, char>)
        {
            const auto result = std::to_chars (line + used, line + sizeof (line), part);
            if (result.ec == std::errc())
                used = static_cast<size_t> (result.ptr - line);
        }
        else
        {
            const std::string_view text (part);
            const auto n = std::min (text.size(), sizeof (line) - used);
            text.copy (line + used, n);
            used += n;
        }
    };
    (add (parts), ...);
    OutputLog::current().post (std::string_view (line, used));
}

// The same for a line meant for the program's developers: posted only while
// debuglines::shown().
template <typename... Parts>
void logDebugLine (const Parts&... parts) noexcept
{
    if (debuglines::shown())
        logLine (parts...);
}

// Puts std::cout's text into a log, whole lines at a time, each thread's
// apart, for as long as it exists; the rest of the program keeps writing to
// std::cout as before.
class StandardOutputCapture final : private std::streambuf
{
public:
    StandardOutputCapture();
    ~StandardOutputCapture() override;

    StandardOutputCapture (const StandardOutputCapture&) = delete;
    StandardOutputCapture& operator= (const StandardOutputCapture&) = delete;

private:
    int overflow (int character) override;
    std::streamsize xsputn (const char* text, std::streamsize count) override;
    int sync() override;

    std::streambuf* previous;
};
