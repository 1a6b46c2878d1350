#pragma once

#include "ButtonGestures.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

// Work a button press asks for that the engine thread must not do itself:
// moving the layout takes the model's locks, which the message thread's
// edits, undo and loads hold, and choosing a set loads a file.
struct EnginePost final
{
    enum class Kind
    {
        // Move the active layout by `semitones`; `ticket` numbers it, and
        // when `answerWanted` the engine is told whether it was taken.
        transposition,
        // Move the layout by `semitones` only if the transposition numbered
        // `ticket` was taken: an octave move taken back before its answer
        // came.
        takeBack,
        // Choose the set `choice`.
        setChoice,
    };

    Kind kind = Kind::transposition;
    int semitones = 0;
    std::uint32_t ticket = 0;
    bool answerWanted = false;
    SetChoice choice;
};

// The one way from the engine thread to the message thread: a bounded
// queue with one writer (the thread that plays) and one reader (the message
// thread), and an eventfd the message loop watches as the wake-up. Posting
// takes no lock, allocates nothing and never waits: a full queue (the
// message thread stalled for `capacity` posts) drops the post and counts it,
// and the press it stood for does nothing. The message thread's answer to a
// transposition (taken or not) goes back through one atomic word.
class PostsToMessageThread final
{
public:
    static constexpr std::size_t capacity = 1024;

    struct Answer
    {
        std::uint32_t ticket = 0;
        bool taken = false;
    };

    // Throws std::system_error when no eventfd can be made.
    PostsToMessageThread();
    ~PostsToMessageThread();
    PostsToMessageThread (const PostsToMessageThread&) = delete;
    PostsToMessageThread& operator= (const PostsToMessageThread&) = delete;

    // ---- the engine thread's side (or, while none runs, whoever plays) ----

    // Queues the post and wakes the message thread; false when the queue
    // was full and the post was dropped.
    bool post (const EnginePost& post) noexcept;
    // The latest answer the message thread gave, once.
    std::optional<Answer> takeAnswer() noexcept;

    // ---- the message thread's side ----

    // Readable while posts may wait; the message loop watches it.
    int wakeUpFd() const noexcept { return eventFd; }
    // Clears the wake-up, then the posts come one by one, oldest first.
    void clearWakeUp() noexcept;
    std::optional<EnginePost> take() noexcept;
    void answer (std::uint32_t ticket, bool taken) noexcept;
    // Posts dropped since the start.
    std::uint32_t dropped() const noexcept { return droppedCount.load (std::memory_order_relaxed); }

private:
    std::array<EnginePost, capacity> slots {};
    // Counts of posts written and read; their difference is the queue's length.
    std::atomic<std::size_t> writtenCount { 0 };
    std::atomic<std::size_t> readCount { 0 };
    std::atomic<std::uint32_t> droppedCount { 0 };
    // ticket << 1 | taken; 0 while no answer waits.
    std::atomic<std::uint64_t> answerWord { 0 };
    int eventFd = -1;
};
