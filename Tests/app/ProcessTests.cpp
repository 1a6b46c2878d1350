#include "MessageLoopWait.h"
#include "ProcessStart.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
sighandler_t currentHandler (int signal)
{
    struct sigaction action {};
    sigaction (signal, nullptr, &action);
    return action.sa_handler;
}
} // namespace

// Each signal that asks the program to end reaches the message thread as a
// call, instead of killing the process; afterwards the signal's handler is
// what it was before.
class TerminationSignalTest : public ::testing::TestWithParam<int>
{
};

TEST_P (TerminationSignalTest, ReachesTheMessageThreadAndIsGivenBack)
{
    const int signal = GetParam();
    const auto before = currentHandler (signal);
    {
        std::vector<int> received;
        const auto messageThread = std::this_thread::get_id();
        bool onMessageThread = false;
        TerminationSignals signals ([&] (int s) {
            received.push_back (s);
            onMessageThread = std::this_thread::get_id() == messageThread;
        });
        ASSERT_EQ (raise (signal), 0);
        ASSERT_TRUE (waitUntil ([&] { return ! received.empty(); })) << "signal " << signal << " never arrived";
        EXPECT_EQ (received, std::vector<int> { signal });
        EXPECT_TRUE (onMessageThread);
    }
    EXPECT_EQ (currentHandler (signal), before);
}

INSTANTIATE_TEST_SUITE_P (EndingSignals, TerminationSignalTest, ::testing::Values (SIGTERM, SIGHUP, SIGINT));

// Given a reload, SIGHUP reloads and ends nothing; SIGTERM and SIGINT still end.
TEST (ReloadSignal, SighupReloadsWhileTheOthersEnd)
{
    std::vector<int> ended;
    int reloads = 0;
    TerminationSignals signals ([&] (int s) { ended.push_back (s); }, [&] { ++reloads; });
    for (const int signal : { SIGHUP, SIGTERM, SIGHUP, SIGINT })
    {
        const auto before = ended.size() + static_cast<size_t> (reloads);
        ASSERT_EQ (raise (signal), 0);
        ASSERT_TRUE (waitUntil ([&] { return ended.size() + static_cast<size_t> (reloads) > before; }))
            << "signal " << signal << ": " << ended.size() << " ended, " << reloads << " reloads";
    }
    EXPECT_EQ (reloads, 2);
    EXPECT_EQ (ended, (std::vector<int> { SIGTERM, SIGINT }));
}

// A storm of SIGHUPs (far more than a pipe holds) and then SIGTERM: the
// program ends, and the SIGHUPs that came before the loop looked are at most
// one reload, not one each.
TEST (ReloadSignal, AStormOfReloadsNeitherQueuesNorHidesTheEnd)
{
    std::vector<int> ended;
    int reloads = 0;
    TerminationSignals signals ([&] (int s) { ended.push_back (s); }, [&] { ++reloads; });
    for (int i = 0; i < 100000; ++i)
        ASSERT_EQ (raise (SIGHUP), 0);
    ASSERT_EQ (raise (SIGTERM), 0);
    ASSERT_EQ (raise (SIGHUP), 0);
    ASSERT_TRUE (waitUntil ([&] { return ! ended.empty(); })) << "SIGTERM was lost behind " << reloads << " reloads";
    EXPECT_EQ (ended, std::vector<int> { SIGTERM });
    EXPECT_EQ (reloads, 0) << "ending wins over the reloads asked before it";
}

class SingleInstanceTest : public ::testing::Test
{
protected:
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    void TearDown() override { folder.deleteRecursively(); }
};

// A second copy finds the first, and its settings file reaches the first.
TEST_F (SingleInstanceTest, ASecondCopyHandsItsFileToTheFirst)
{
    SingleInstance first (folder, CommandLine::Program::window);
    ASSERT_TRUE (first.isFirst());
    std::vector<SingleInstance::Request> received;
    first.onRequest = [&] (const SingleInstance::Request& request) { received.push_back (request); };

    const std::vector<SingleInstance::Request> sent {
        { juce::File ("/home/player/concert.manta"), {}, {} },
        {},
        { juce::File (juce::CharPointer_UTF8 ("/tmp/\xc3\xbcn\xc3\xaf" "code set.manta")), {}, {} },
        { {}, juce::File ("/home/player/31-edo.scl"), juce::File ("/home/player/wide.kbm") },
        { juce::File ("/a.manta"), juce::File ("/b.scl"), {} },
    };
    for (const auto& request : sent)
    {
        SingleInstance second (folder, CommandLine::Program::window);
        EXPECT_FALSE (second.isFirst());
        EXPECT_TRUE (second.handOver (request));
    }
    ASSERT_TRUE (waitUntil ([&] { return received.size() == sent.size(); })) << received.size();
    EXPECT_TRUE (received == sent);
}

// A copy that ended, in order or not, leaves the place to the next one; a
// socket left over by a copy that was killed does not stand in its way.
TEST_F (SingleInstanceTest, TheNextCopyIsFirstOnceTheFirstHasEnded)
{
    {
        SingleInstance first (folder, CommandLine::Program::window);
        ASSERT_TRUE (first.isFirst());
    }
    EXPECT_FALSE (folder.getChildFile ("instance.socket").exists()) << "an instance that ended in order removes its socket";
    folder.getChildFile ("instance.socket").create();
    SingleInstance next (folder, CommandLine::Program::window);
    EXPECT_TRUE (next.isFirst());
    juce::File received ("/nothing");
    next.onRequest = [&] (const SingleInstance::Request& request) { received = request.settingsFile; };
    SingleInstance later (folder, CommandLine::Program::window);
    EXPECT_FALSE (later.isFirst());
    EXPECT_TRUE (later.handOver ({ juce::File ("/a.manta"), {}, {} }));
    EXPECT_TRUE (waitUntil ([&] { return received == juce::File ("/a.manta"); })) << received.getFullPathName();
}

// A first copy that does not listen (stopped, or starting still) leaves the
// second with a clear "no", in about a second.
TEST_F (SingleInstanceTest, HandingOverToACopyThatDoesNotListenFails)
{
    SingleInstance first (folder, CommandLine::Program::window);
    unlink (folder.getChildFile ("instance.socket").getFullPathName().toRawUTF8());
    SingleInstance second (folder, CommandLine::Program::window);
    EXPECT_FALSE (second.isFirst());
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (second.handOver ({ juce::File ("/a.manta"), {}, {} }));
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, static_cast<juce::uint32> (testtime::limitMs (3000)));
}

namespace
{
// A client of the instance socket that sends what it is given, when told.
int connectTo (const juce::File& socketFile)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = socketFile.getFullPathName().toStdString();
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        close (fd);
        return -1;
    }
    return fd;
}

void sendAndClose (int fd, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();)
    {
        const auto n = send (fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        done += static_cast<size_t> (n);
    }
    close (fd);
}

std::string overlongPairs (int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += "\xc0\xaf";
    return bytes;
}
} // namespace

// Only a whole, well-formed request is taken: three fields, absolute paths
// in UTF-8, a keymap only with a scale.
TEST (InstanceRequest, OnlyAWellFormedRequestIsTaken)
{
    using Request = SingleInstance::Request;
    const Request full { juce::File ("/s.manta"), juce::File ("/t.scl"), juce::File ("/k.kbm") };
    EXPECT_TRUE (SingleInstance::decode (SingleInstance::encode (full)) == full);
    EXPECT_TRUE (SingleInstance::decode (SingleInstance::encode ({})) == Request {});
    // A name given as "sub/../set.manta" is sent as the file it names.
    const auto roundabout = SingleInstance::decode (SingleInstance::encode ({ juce::File ("/home/p/sub/../set.manta"), {}, {} }));
    ASSERT_TRUE (roundabout.has_value());
    EXPECT_EQ (roundabout->settingsFile, juce::File ("/home/p/set.manta"));

    const std::pair<const char*, std::string> refused[] = {
        { "one field", "/s.manta" },
        { "four fields", std::string ("/a\0/b\0/c\0/d", 11) },
        { "a relative path", std::string ("s.manta\0\0", 9) },
        { "a path that climbs above the root", std::string ("/a/../..\0\0", 10) },
        { "a path with an empty part", std::string ("/a//b.manta\0\0", 13) },
        { "a path ending in a slash", std::string ("/a/\0\0", 5) },
        { "a keymap without a scale", std::string ("\0\0/k.kbm", 8) },
        { "not UTF-8", "/" + overlongPairs (4000) + std::string ("\0\0", 2) },
        { "larger than any request", "/" + std::string (SingleInstance::longestMessage, 'a') + std::string ("\0\0", 2) },
    };
    for (const auto& [what, bytes] : refused)
        EXPECT_FALSE (SingleInstance::decode (bytes).has_value()) << what;
}

// Either program finds the Manta taken by the other, or by a copy of
// itself, and learns which program has it and its process; the holder is
// told by what the first wrote, not by what was left in the lock file by a
// copy that was killed.
TEST_F (SingleInstanceTest, ALaterCopyOfEitherProgramLearnsWhoPlays)
{
    using Program = CommandLine::Program;
    // What a killed copy with a long process id left behind.
    folder.createDirectory();
    folder.getChildFile ("instance.lock").replaceWithText ("padweave-headless 999999999\n");
    for (const auto firstProgram : { Program::window, Program::headless })
        for (const auto laterProgram : { Program::window, Program::headless })
        {
            SingleInstance first (folder, firstProgram);
            ASSERT_TRUE (first.isFirst());
            EXPECT_FALSE (first.holder().has_value()) << "the first copy holds it itself";
            SingleInstance later (folder, laterProgram);
            EXPECT_FALSE (later.isFirst());
            const auto holder = later.holder();
            ASSERT_TRUE (holder.has_value()) << folder.getChildFile ("instance.lock").loadFileAsString();
            EXPECT_TRUE (*holder == (SingleInstance::Holder { firstProgram, static_cast<int> (getpid()) }))
                << holder->describe();
        }
}

// What the lock file says is read strictly: a line of a known program and a
// process id, or nothing (a holder still starting has written nothing yet).
TEST (InstanceHolder, OnlyAWholeLineOfAKnownProgramIsTaken)
{
    using Holder = SingleInstance::Holder;
    const Holder headless { CommandLine::Program::headless, 4321 };
    EXPECT_EQ (SingleInstance::encodeHolder (headless), "padweave-headless 4321\n");
    ASSERT_TRUE (SingleInstance::decodeHolder ("padweave 17\n").has_value());
    EXPECT_TRUE (*SingleInstance::decodeHolder ("padweave 17\n") == (Holder { CommandLine::Program::window, 17 }));
    EXPECT_EQ (headless.describe(), "padweave-headless (process 4321)");

    const std::pair<const char*, std::string> refused[] = {
        { "nothing yet", "" },
        { "a line cut short", "padweave-headless 43" },
        { "an unknown program", "aseqdump 12\n" },
        { "no process", "padweave\n" },
        { "process 0", "padweave 0\n" },
        { "a negative process", "padweave -5\n" },
        { "a process id too long", "padweave 12345678901\n" },
        { "more words", "padweave 12 13\n" },
        { "not UTF-8", "padweave\xc0\xaf 12\n" },
    };
    for (const auto& [what, bytes] : refused)
        EXPECT_FALSE (SingleInstance::decodeHolder (bytes).has_value()) << what;
}

// Clients that send garbage, too much, or nothing at all neither crash the
// first copy nor keep it waiting: a proper request that comes after them is
// taken while they still hang on, and they are never taken for a request.
TEST_F (SingleInstanceTest, HostileOrSilentClientsNeitherCrashNorHoldUpTheFirstCopy)
{
    SingleInstance first (folder, CommandLine::Program::window);
    ASSERT_TRUE (first.isFirst());
    std::vector<SingleInstance::Request> received;
    first.onRequest = [&] (const SingleInstance::Request& request) { received.push_back (request); };
    const auto socketFile = folder.getChildFile ("instance.socket");

    // The clients run beside the message loop, as other processes would.
    std::vector<int> silent;
    std::atomic<bool> handedOver { false };
    const SingleInstance::Request proper { juce::File ("/home/player/set.manta"), {}, {} };
    std::thread clients ([&] {
        sendAndClose (connectTo (socketFile), overlongPairs (8000));
        sendAndClose (connectTo (socketFile), std::string (100000, '/'));
        for (int i = 0; i < 3; ++i)
            silent.push_back (connectTo (socketFile));
        SingleInstance second (folder, CommandLine::Program::window);
        handedOver = second.handOver (proper);
    });
    const bool taken = waitUntil ([&] { return ! received.empty(); }, 1500);
    clients.join();
    ASSERT_TRUE (handedOver);
    ASSERT_TRUE (taken) << "the proper request waited behind the silent clients";
    EXPECT_TRUE (received == std::vector<SingleInstance::Request> { proper });

    // The silent ones are let go after the time limit, taken for nothing.
    EXPECT_TRUE (waitUntil ([&] {
        char byte;
        return recv (silent.back(), &byte, 1, MSG_DONTWAIT) == 0;
    }, SingleInstance::messageTimeLimitMs * 3));
    EXPECT_EQ (received.size(), 1u);
    for (const int fd : silent)
        close (fd);
}

// Made under a umask that lets everyone in, the folder is still the user's
// alone, and a process of another user that reaches the socket anyway is
// not listened to.
TEST_F (SingleInstanceTest, TheSocketIsTheUsersOwn)
{
    const auto oldMask = umask (0);
    SingleInstance first (folder, CommandLine::Program::window);
    umask (oldMask);
    ASSERT_TRUE (first.isFirst());
    struct stat status {};
    ASSERT_EQ (stat (folder.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ (status.st_mode & 0777, 0700u);

    if (geteuid() != 0)
        GTEST_SKIP() << "another user's process needs root to make";
    bool asked = false;
    first.onRequest = [&] (const SingleInstance::Request&) { asked = true; };
    // As if the folder were open to all (a shared machine set up carelessly).
    chmod (folder.getFullPathName().toRawUTF8(), 0777);
    const auto socketFile = folder.getChildFile ("instance.socket");
    chmod (socketFile.getFullPathName().toRawUTF8(), 0777);
    const auto request = SingleInstance::encode ({ juce::File ("/tmp/theirs.manta"), {}, {} });
    const pid_t child = fork();
    if (child == 0)
    {
        if (setgid (65534) != 0 || setuid (65534) != 0)
            _exit (2);
        const int fd = connectTo (socketFile);
        if (fd < 0)
            _exit (3);
        sendAndClose (fd, request);
        _exit (0);
    }
    int childStatus = -1;
    ASSERT_EQ (waitpid (child, &childStatus, 0), child);
    ASSERT_TRUE (WIFEXITED (childStatus));
    ASSERT_EQ (WEXITSTATUS (childStatus), 0) << "the other user's process could not connect";
    waitUntil ([] { return false; }, 300);
    EXPECT_FALSE (asked) << "a request of another user was taken";
}

// Started with its standard descriptors closed, the program gives each the
// null device, before anything else can take their numbers.
TEST (ProcessStart, ClosedStandardDescriptorsAreOpenedOnTheNullDevice)
{
    const pid_t child = fork();
    if (child == 0)
    {
        close (0);
        close (1);
        close (2);
        processstart::openMissingStandardDescriptors();
        struct stat nullDevice {};
        if (stat ("/dev/null", &nullDevice) != 0)
            _exit (10);
        for (int fd = 0; fd <= 2; ++fd)
        {
            struct stat status {};
            if (fstat (fd, &status) != 0 || status.st_rdev != nullDevice.st_rdev || ! S_ISCHR (status.st_mode))
                _exit (11 + fd);
        }
        // Whatever is opened next takes a number above them.
        const int next = open ("/dev/null", O_RDONLY);
        _exit (next > 2 ? 0 : 20);
    }
    int status = -1;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "10: no /dev/null, 11-13: descriptor 0-2 not the null device, 20: reused";
}

TEST (ProcessStart, EnvironmentThatIsNotTextIsRemovedAndNamed)
{
    setenv ("PADWEAVE_TEST_BAD", "\xc0\xaf\xc0\xaf", 1);
    setenv ("PADWEAVE_TEST_GOOD", "Kl\xc3\xa4nge", 1);
    const auto removed = processstart::removeEnvironmentThatIsNotText();
    EXPECT_TRUE (removed.contains ("PADWEAVE_TEST_BAD")) << removed.joinIntoString (", ");
    EXPECT_FALSE (removed.contains ("PADWEAVE_TEST_GOOD"));
    EXPECT_EQ (std::getenv ("PADWEAVE_TEST_BAD"), nullptr);
    EXPECT_STREQ (std::getenv ("PADWEAVE_TEST_GOOD"), "Kl\xc3\xa4nge");
    unsetenv ("PADWEAVE_TEST_GOOD");
}
