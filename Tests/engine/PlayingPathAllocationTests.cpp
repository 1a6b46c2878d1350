// Nothing on the playing path allocates: this binary replaces the allocator
// and counts every allocation made while a PlayingPath section is open, then
// plays the real engine thread on a virtual Manta streaming reports (pads
// touched, pressed and released in every expression mode, sliders, buttons,
// LED requests) while the message thread posts commands (settings, Panic, a
// receiver connecting). The buttons' work (a transposition, a set chosen) is
// the message thread's: the engine thread only posts it, taking no lock of
// the model's and allocating nothing.

#include "MessageLoopWait.h"
#include "MyManta.h"
#include "PlayingPath.h"
#include "TestTime.h"
#include "VirtualManta.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <new>
#include <random>

namespace
{
std::atomic<bool> guarding { false };
std::atomic<int> allocationsWhilePlaying { 0 };
std::atomic<std::size_t> firstSizeWhilePlaying { 0 };

[[maybe_unused]] void noteAllocation (std::size_t size) noexcept
{
    if (guarding.load (std::memory_order_relaxed) && PlayingPath::isOpen())
    {
        if (allocationsWhilePlaying.fetch_add (1) == 0)
            firstSizeWhilePlaying.store (size);
    }
}
} // namespace

// The sanitizers bring their own allocator and must keep it: under them
// nothing is replaced, and the tests say they are skipped. GCC and clang
// tell of a sanitizer in different ways.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define PADWEAVE_SANITIZED 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
        #define PADWEAVE_SANITIZED 1
    #endif
#endif

#if ! defined(PADWEAVE_SANITIZED)
extern "C"
{
void* __libc_malloc (std::size_t size);
void* __libc_calloc (std::size_t count, std::size_t size);
void* __libc_realloc (void* pointer, std::size_t size);

void* malloc (std::size_t size)
{
    noteAllocation (size);
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation (count * size);
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    noteAllocation (size);
    return __libc_realloc (pointer, size);
}
}

// operator new is counted once, not again by malloc.
static void* allocateUncounted (std::size_t size)
{
    return __libc_malloc (size);
}

void* operator new (std::size_t size)
{
    noteAllocation (size);
    if (void* p = allocateUncounted (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation (size);
    return allocateUncounted (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}

// These operators are the allocator's own pair: new takes from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#pragma GCC diagnostic pop
#endif

namespace vm = virtualmanta;

namespace
{
void runDispatchLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (testtime::limitMs (milliseconds));
}

// Counts what the engine sends without allocating, so that it does not
// stand on the path it watches.
struct CountingObserver final : MidiIO::Observer
{
    void midiSent (MidiIO::Port, const juce::MidiMessage& message, bool) override
    {
        if (message.isNoteOn())
            noteOns.fetch_add (1);
        sent.fetch_add (1);
    }
    std::atomic<int> noteOns { 0 };
    std::atomic<int> sent { 0 };
};

class PlayingPathAllocation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vm::reset();
        manta = std::make_unique<MyManta>();
        manta->midiOutput().addObserver (&observer);
    }

    void TearDown() override
    {
        guarding = false;
        manta->disconnect();
        manta.reset();
        vm::reset();
    }

    // Plays a Manta on the engine thread, its first reports and LED frames
    // already past, so that anything made once is made before the guard is on.
    int startPlaying()
    {
        const int device = vm::plug (L"7001");
        EXPECT_TRUE (manta->connect().connected);
        EXPECT_TRUE (waitUntil ([this] { return manta->isPlaying(); }));
        vm::queueReport (device, vm::buildReport ({}));
        EXPECT_TRUE (waitUntil ([device] { return vm::pendingReports (device) == 0; }));
        runDispatchLoopFor (50);
        return device;
    }

    // Waits, without running the message loop, for the engine to send more
    // than `count` note-ons.
    bool noteOnsPass (int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (testtime::limitMs (2000));
        while (observer.noteOns.load() <= count)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }

    std::unique_ptr<MyManta> manta;
    CountingObserver observer;
};

vm::DeviceState withButtons (std::initializer_list<int> held, int pad = -1)
{
    vm::DeviceState state;
    for (const auto button : held)
        state.buttons[static_cast<size_t> (button)] = 150;
    if (pad >= 0)
        state.pads[static_cast<size_t> (pad)] = 150;
    return state;
}
} // namespace

TEST_F (PlayingPathAllocation, TheEngineAllocatesNothingWhilePlaying)
{
#if defined(PADWEAVE_SANITIZED)
    GTEST_SKIP() << "under a sanitizer the allocator is the sanitizer's own";
#endif
    auto& data = manta->model();
    int setsChosen = 0;
    manta->onSetChosen ([&setsChosen] (SetChoice) { ++setsChosen; });
    const int device = startPlaying();

    allocationsWhilePlaying = 0;
    guarding = true;

    std::mt19937 random (30);
    vm::DeviceState state;
    const ExpressionMode modes[] = { ExpressionMode::polyAftertouch, ExpressionMode::mpe, ExpressionMode::multiChannelCc,
                                     ExpressionMode::ccOneChannel };
    for (int step = 0; step < 1500; ++step)
    {
        // A report a frame, as a Manta streams them.
        for (int change = 0; change < 3; ++change)
        {
            const auto pad = static_cast<size_t> (random() % 48);
            state.pads[pad] = random() % 3 == 0 ? 0 : 20 + static_cast<int> (random() % 180);
        }
        state.sliders[random() % 2] = static_cast<int> (random() % 4000);
        // Octave buttons up and down, pressed and released, so the layout
        // stays within what it can play.
        if (step % 100 == 50)
            state.buttons[step % 200 == 50 ? 1 : 0] = 150;
        else if (step % 100 == 60)
            state.buttons = {};
        // Now and then both octave buttons and a pad: a set chosen.
        else if (step % 300 == 70)
            state.buttons[0] = state.buttons[1] = 150;
        else if (step % 300 == 72)
            state.pads[5] = 150;
        else if (step % 300 == 74)
            state.buttons = {};
        vm::queueReport (device, vm::buildReport (state));

        if (step % 150 == 0)
        {
            data.expressionMode.store (modes[(step / 150) % 4]);
            manta->takeWholeSettings (false);
        }
        if (step % 250 == 125)
            manta->panic();
        if (step % 200 == 100)
            data.requestLeds (step % 400 == 100 ? LedRequest::allPads : static_cast<int> (random() % 48));
        if (step % 300 == 200)
            manta->takeWholeSettings (true);
        if (step % 10 == 0)
        {
            ASSERT_TRUE (waitUntil ([device] { return vm::pendingReports (device) < 8; }));
        }
    }
    state = {};
    vm::queueReport (device, vm::buildReport (state));
    ASSERT_TRUE (waitUntil ([device] { return vm::pendingReports (device) == 0; }));
    runDispatchLoopFor (20);
    guarding = false;

    EXPECT_GT (observer.noteOns.load(), 100) << "the pads played";
    EXPECT_GE (setsChosen, 5) << "each set gesture (and the random pads touched during it) reached the message thread";
    EXPECT_EQ (allocationsWhilePlaying.load(), 0)
        << "the first allocation on the playing path was of " << firstSizeWhilePlaying.load() << " bytes";
}

// A lone button's transposition waits for no lock of the model's: while
// the message thread holds the layouts' lock (an edit, an undo, a load), the
// engine goes on playing, and the layout moves once the message thread
// carries the post out. The set gesture, guarded too, allocates nothing.
TEST_F (PlayingPathAllocation, ButtonsPostTheirWorkWithoutLockingOrAllocating)
{
#if defined(PADWEAVE_SANITIZED)
    GTEST_SKIP() << "under a sanitizer the allocator is the sanitizer's own";
#endif
    auto& data = manta->model();
    std::vector<SetChoice> chosen;
    chosen.reserve (4);
    manta->onSetChosen ([&chosen] (SetChoice choice) { chosen.push_back (choice); });
    const int device = startPlaying();

    allocationsWhilePlaying = 0;
    guarding = true;
    {
        std::unique_lock<std::mutex> editing (data.layoutMutex);
        vm::queueReport (device, vm::buildReport (withButtons ({ 1 })));
        vm::queueReport (device, vm::buildReport (withButtons ({ 1 }))); // the velocity comes with the second report
        vm::queueReport (device, vm::buildReport (withButtons ({}, 0)));
        const bool played = noteOnsPass (0);
        editing.unlock();
        ASSERT_TRUE (played) << "the engine waited for the message thread's lock";
    }
    EXPECT_EQ (data.isoLayout.isoNote[0].load(), 30) << "the engine thread moved nothing itself";
    ASSERT_TRUE (waitUntil ([&data] { return data.isoLayout.isoNote[0].load() == 42; })) << "the message thread moved it";

    // Both octave buttons, then a pad: the set of its number, the first
    // button's move taken back.
    vm::queueReport (device, vm::buildReport (withButtons ({ 0 })));
    vm::queueReport (device, vm::buildReport (withButtons ({ 0, 1 })));
    vm::queueReport (device, vm::buildReport (withButtons ({ 0, 1 })));
    vm::queueReport (device, vm::buildReport (withButtons ({ 0, 1 }, 6)));
    vm::queueReport (device, vm::buildReport (withButtons ({})));
    ASSERT_TRUE (waitUntil ([&chosen] { return ! chosen.empty(); }));
    ASSERT_TRUE (waitUntil ([device] { return vm::pendingReports (device) == 0; }));
    runDispatchLoopFor (20);
    guarding = false;

    EXPECT_EQ (chosen, (std::vector<SetChoice> { { SetChoice::Kind::number, 7 } }));
    EXPECT_EQ (data.isoLayout.isoNote[0].load(), 42) << "the chord's octave moves cancel";
    EXPECT_EQ (allocationsWhilePlaying.load(), 0)
        << "the first allocation on the playing path was of " << firstSizeWhilePlaying.load() << " bytes";
}

// The guard itself: an allocation inside a section is seen, one outside is not.
TEST (PlayingPathGuard, SeesAnAllocationInsideASectionOnly)
{
#if defined(PADWEAVE_SANITIZED)
    GTEST_SKIP() << "under a sanitizer the allocator is the sanitizer's own";
#endif
    allocationsWhilePlaying = 0;
    guarding = true;
    {
        auto outside = std::make_unique<int> (1);
        EXPECT_EQ (allocationsWhilePlaying.load(), 0);
    }
    {
        const PlayingPath::Section playing;
        auto inside = std::make_unique<int> (2);
        EXPECT_EQ (allocationsWhilePlaying.load(), 1);
    }
    guarding = false;
}
