// Nothing on the playing path allocates: this binary replaces the allocator
// and counts every allocation made while a PlayingPath section is open, then
// plays the real engine thread on a virtual Manta streaming reports (pads
// touched, pressed and released in every expression mode, sliders, buttons,
// LED requests) while the message thread posts commands (settings, Panic, a
// receiver connecting).

#include "MessageLoopWait.h"
#include "MyManta.h"
#include "PlayingPath.h"
#include "TestTime.h"
#include "VirtualManta.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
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

    std::unique_ptr<MyManta> manta;
    CountingObserver observer;
};
} // namespace

TEST_F (PlayingPathAllocation, TheEngineAllocatesNothingWhilePlaying)
{
#if defined(PADWEAVE_SANITIZED)
    GTEST_SKIP() << "under a sanitizer the allocator is the sanitizer's own";
#endif
    auto& data = manta->model();
    const int device = vm::plug (L"7001");
    ASSERT_TRUE (manta->connect().connected);
    ASSERT_TRUE (waitUntil ([this] { return manta->isPlaying(); }));

    // Let the engine's first report, its first LED frames and anything it
    // makes once (thread-locals, the log) happen before the guard is on.
    vm::queueReport (device, vm::buildReport ({}));
    ASSERT_TRUE (waitUntil ([device] { return vm::pendingReports (device) == 0; }));
    runDispatchLoopFor (50);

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
