#include "EngineProbe.h"
#include "EngineTestHelpers.h"
#include "OutputLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <iostream>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// A pipe that nobody reads, filled to the brim; the test drains it when it
// wants the lines. Optionally it stands in for standard output meanwhile.
class FullPipe final
{
public:
    explicit FullPipe (bool asStandardOutput = false)
    {
        int ends[2];
        EXPECT_EQ (pipe2 (ends, O_CLOEXEC), 0);
        readEnd = ends[0];
        writeEnd = ends[1];
        // A small pipe fills fast.
        fcntl (writeEnd, F_SETPIPE_SZ, 4096);
        fcntl (writeEnd, F_SETFL, O_NONBLOCK);
        const std::string filler (4096, '#');
        while (write (writeEnd, filler.data(), filler.size()) > 0)
        {
        }
        // Back to blocking, as a program's standard output is.
        fcntl (writeEnd, F_SETFL, 0);
        fcntl (readEnd, F_SETFL, O_NONBLOCK);

        if (asStandardOutput)
        {
            std::fflush (stdout);
            savedStandardOutput = dup (STDOUT_FILENO);
            dup2 (writeEnd, STDOUT_FILENO);
        }
    }

    ~FullPipe()
    {
        restoreStandardOutput();
        close (readEnd);
        if (writeEnd >= 0)
            close (writeEnd);
    }

    // Standard output as it was. Before any check: a failure is printed and
    // flushed at once, and would wait on the full pipe.
    void restoreStandardOutput()
    {
        if (savedStandardOutput < 0)
            return;
        dup2 (savedStandardOutput, STDOUT_FILENO);
        close (savedStandardOutput);
        savedStandardOutput = -1;
    }

    void closeReadEnd()
    {
        close (readEnd);
        readEnd = open ("/dev/null", O_RDONLY);
    }

    // Reads what the pipe holds now, filler left out.
    std::string drain()
    {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read (readEnd, buffer, sizeof (buffer))) > 0;)
            text.append (buffer, static_cast<size_t> (n));
        text.erase (std::remove (text.begin(), text.end(), '#'), text.end());
        return text;
    }

    // Drains until the text read holds the wanted line, or the time is up.
    std::string drainUntil (const std::string& wantedLine, int timeoutMs = 3000)
    {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (testtime::limitMs (timeoutMs));
        while (text.find (wantedLine) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        {
            text += drain();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return text;
    }

    int readEnd = -1;
    int writeEnd = -1;

private:
    int savedStandardOutput = -1;
};

std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream (text);
    for (std::string line; std::getline (stream, line);)
        lines.push_back (line + "\n");
    return lines;
}

// Checks that the lines read are the lines posted, in order, with each run
// of dropped lines replaced by a word saying how many; returns the lines the
// words counted, or -1 (with the reason in `why`) on a mismatch.
long long droppedInOrder (const std::vector<std::string>& posted, const std::vector<std::string>& read, std::string& why)
{
    static const std::regex notice (R"(\[(\d+) lines? of output dropped: standard output was not being read\]\n)");
    size_t next = 0;
    long long dropped = 0;
    for (const auto& line : read)
    {
        std::smatch match;
        if (std::regex_match (line, match, notice))
        {
            const auto count = std::stoll (match[1]);
            dropped += count;
            next += static_cast<size_t> (count);
            continue;
        }
        if (next >= posted.size() || posted[next] != line)
        {
            why = "line " + std::to_string (next) + " read as '" + line + "', posted as '"
                  + (next < posted.size() ? posted[next] : std::string ("nothing")) + "'";
            return -1;
        }
        ++next;
    }
    if (next != posted.size())
    {
        why = "read up to line " + std::to_string (next) + " of " + std::to_string (posted.size());
        return -1;
    }
    return dropped;
}

// Posts until the log takes the line, reading the pipe meanwhile so that the
// writer makes room; returns how often the line was dropped before that.
int postWhileReading (OutputLog& log, FullPipe& pipe, const std::string& line, std::string& read)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (testtime::limitMs (3000));
    int dropped = 0;
    while (! log.post (line) && std::chrono::steady_clock::now() < deadline)
    {
        ++dropped;
        read += pipe.drain();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return dropped;
}
} // namespace

using OutputLogEngineTest = EngineTest;

// Standard output a pipe nobody reads: the engine plays on, the lines it
// could not write are counted, and once the pipe is read the lines come out
// in order with the drops said in their place.
TEST_F (OutputLogEngineTest, PlayingWithStandardOutputAFullPipeNeverWaits)
{
    data().fastVel.store (false);
    data().slider1CC.store (5);
    FullPipe pipe (true);
    // The program's log on that pipe, fresh for this test alone.
    OutputLog log (pipe.writeEnd);
    OutputLog::Redirect redirect (log);

    const int touches = 3000;
    std::vector<std::string> posted;
    for (int i = 0; i < touches; ++i)
    {
        posted.push_back ("NOTEOFF from Vel padnum = " + std::to_string (i % 48) + " \n");
        if (i % 10 == 0)
            posted.push_back ("porta change64 " + std::to_string (i) + " \n");
    }

    auto playing = std::async (std::launch::async, [this] {
        for (int i = 0; i < touches; ++i)
        {
            const int id = i % 48;
            pad (id, 100);
            velocity (id, 64);
            pad (id, 0);
            velocity (id, 0);
            if (i % 10 == 0)
                EngineProbe::device (*manta).SliderEvent (1, i);
        }
        manta->takeWholeSettings (true);
    });
    const bool returnedPromptly = playing.wait_for (std::chrono::milliseconds (testtime::limitMs (5000)))
                                  == std::future_status::ready;
    if (! returnedPromptly)
    {
        // The engine is stuck writing: let it finish before the test ends.
        while (playing.wait_for (std::chrono::milliseconds (1)) != std::future_status::ready)
            pipe.drain();
    }
    pipe.restoreStandardOutput();
    ASSERT_TRUE (returnedPromptly) << "the engine waited for standard output";

    EXPECT_EQ (unmatchedNotes (recorder->messages()), 0);
    const auto dropped = log.linesDropped();
    EXPECT_GT (dropped, 0u);

    // The reader comes back.
    std::string text;
    const int markerDrops = postWhileReading (log, pipe, "the reader is back\n", text);
    text += pipe.drainUntil ("the reader is back\n");
    // Lines of the program's own log on standard output (the engine's
    // construction) may come in between; they are left out.
    auto read = linesOf (text);
    read.erase (std::remove_if (read.begin(), read.end(), [] (const std::string& line) {
                    return line.rfind ("NOTEOFF", 0) != 0 && line.rfind ("porta", 0) != 0 && line.rfind ("[", 0) != 0
                           && line != "the reader is back\n";
                }),
                read.end());
    posted.insert (posted.end(), static_cast<size_t> (markerDrops + 1), "the reader is back\n");
    std::string why;
    EXPECT_EQ (droppedInOrder (posted, read, why), static_cast<long long> (dropped) + markerDrops) << why;
}

// Posting never waits for the writer, from several threads at once; each
// thread's lines arrive in its order, and every line is either written or
// counted as dropped.
TEST (OutputLogTest, ManyThreadsPostWhileTheReaderIsSlow)
{
    FullPipe pipe;
    constexpr int threads = 4;
    constexpr int linesEach = 3000;
    std::string read;
    std::uint64_t dropped = 0;
    std::uint64_t doneDrops = 0;
    {
        OutputLog log (pipe.writeEnd, 256);
        std::vector<std::thread> posters;
        for (int t = 0; t < threads; ++t)
            posters.emplace_back ([&log, t] {
                for (int i = 0; i < linesEach; ++i)
                    log.post ("thread " + std::to_string (t) + " line " + std::to_string (i) + "\n");
            });
        // A slow reader: now and then a little.
        for (int round = 0; round < 50; ++round)
        {
            read += pipe.drain();
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        for (auto& poster : posters)
            poster.join();
        for (int t = 0; t < threads; ++t)
            doneDrops += static_cast<std::uint64_t> (postWhileReading (log, pipe, "thread " + std::to_string (t) + " done\n", read));
        read += pipe.drainUntil ("thread " + std::to_string (threads - 1) + " done\n");
        dropped = log.linesDropped();
    }
    read += pipe.drain();

    std::vector<int> nextOf (threads, 0);
    std::uint64_t written = 0;
    std::uint64_t saidDropped = 0;
    static const std::regex line (R"(thread (\d) line (\d+)\n)");
    static const std::regex notice (R"(\[(\d+) lines? of output dropped.*\]\n)");
    for (const auto& text : linesOf (read))
    {
        std::smatch match;
        if (std::regex_match (text, match, line))
        {
            const int t = std::stoi (match[1]);
            const int i = std::stoi (match[2]);
            EXPECT_GE (i, nextOf[static_cast<size_t> (t)]) << "thread " << t << " out of order at line " << i;
            nextOf[static_cast<size_t> (t)] = i + 1;
            ++written;
        }
        else if (std::regex_match (text, match, notice))
        {
            saidDropped += std::stoull (match[1]);
        }
        else
        {
            EXPECT_TRUE (text.find (" done\n") != std::string::npos) << "a torn or foreign line: " << text;
        }
    }
    EXPECT_EQ (written + dropped - doneDrops, static_cast<std::uint64_t> (threads * linesEach));
    EXPECT_EQ (saidDropped, dropped);
}

// A reader that went away ends the writing: nothing is killed or blocked,
// and the lines count as dropped.
TEST (OutputLogTest, AReaderThatWentAwayDropsTheRest)
{
    // As the program does: a write to a closed pipe fails instead of killing it.
    const auto previous = std::signal (SIGPIPE, SIG_IGN);
    FullPipe pipe;
    pipe.closeReadEnd();
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t dropped = 0;
    {
        OutputLog log (pipe.writeEnd, 16);
        for (int i = 0; i < 100; ++i)
            log.post ("line\n");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (testtime::limitMs (2000));
        while (log.linesDropped() < 100 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        dropped = log.linesDropped();
    }
    std::signal (SIGPIPE, previous);
    EXPECT_EQ (dropped, 100u);
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (testtime::limitMs (2500)));
}

// Lines that pile up while the pipe is full, some dropped, and then the
// reader goes: every line posted counts as dropped once. The word on the
// dropped lines that rides with the next line is not counted as one more.
TEST (OutputLogTest, EveryLineLostCountsOnceWhenTheReaderGoesWhileLinesWereDropped)
{
    const auto previous = std::signal (SIGPIPE, SIG_IGN);
    FullPipe pipe;
    std::uint64_t posted = 0;
    std::uint64_t dropped = 0;
    {
        OutputLog log (pipe.writeEnd, 16);
        const auto post = [&log, &posted] {
            log.post ("line\n");
            ++posted;
        };
        const auto waitForDrops = [&log] (std::uint64_t count) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (testtime::limitMs (2000));
            while (log.linesDropped() < count && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        };

        // The writer takes the first line and waits on the full pipe; the
        // queue fills behind it, and the lines after that are dropped.
        post();
        std::this_thread::sleep_for (std::chrono::milliseconds (testtime::limitMs (20)));
        for (int i = 0; i < 20; ++i)
            post();
        ASSERT_GT (log.linesDropped(), 0u) << "the queue never filled";

        pipe.closeReadEnd();
        waitForDrops (posted);
        // The next line carries the word on the drops, and is lost too.
        post();
        waitForDrops (posted);
        std::this_thread::sleep_for (std::chrono::milliseconds (testtime::limitMs (20)));
        dropped = log.linesDropped();
    }
    std::signal (SIGPIPE, previous);
    EXPECT_EQ (dropped, posted);
}

// The log ends within its bounded wait even when the pipe stays full.
TEST (OutputLogTest, EndsInTimeWhenThePipeStaysFull)
{
    FullPipe pipe;
    const auto start = std::chrono::steady_clock::now();
    {
        OutputLog log (pipe.writeEnd, 16);
        for (int i = 0; i < 10; ++i)
            log.post ("waiting line\n");
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT (took, std::chrono::milliseconds (OutputLog::endingWaitMs + testtime::limitMs (500)));
}

// Text written to std::cout from several threads arrives in whole lines, and
// a line longer than the log takes is cut but still ends its line.
TEST (OutputLogTest, StandardOutputArrivesInWholeLines)
{
    FullPipe pipe;
    pipe.drain();
    {
        OutputLog log (pipe.writeEnd);
        OutputLog::Redirect redirect (log);
        {
            StandardOutputCapture capture;
            auto writeLines = [] (char name) {
                for (int i = 0; i < 200; ++i)
                    std::cout << name << "= " << i << " of " << 200 << std::endl;
            };
            std::thread a (writeLines, 'a');
            std::thread b (writeLines, 'b');
            a.join();
            b.join();
            std::cout << std::string (1000, 'x') << "\n";
        }
        logLine ("bytes ", 42, " pad ", -1, "\n");
        const auto text = pipe.drainUntil ("bytes 42 pad -1\n");
        static const std::regex whole (R"([ab]= \d+ of 200\n)");
        int counted = 0;
        for (const auto& line : linesOf (text))
        {
            if (line[0] == 'x')
            {
                EXPECT_EQ (line, std::string (OutputLog::longestLine - 1, 'x') + "\n");
            }
            else if (line != "bytes 42 pad -1\n")
            {
                EXPECT_TRUE (std::regex_match (line, whole)) << "torn line: " << line;
            }
            ++counted;
        }
        EXPECT_EQ (counted, 402);
    }
}
