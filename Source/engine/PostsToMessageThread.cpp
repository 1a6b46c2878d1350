/*
 * Carries posts to the message thread through a ring of slots and brings answers back in one word.
 * post() fills a slot, publishes the count and then signals the eventfd; the reader calls
 * clearWakeUp() and then take() until it is empty.
 */
#include "PostsToMessageThread.h"

#include <cerrno>
#include <system_error>

#include <sys/eventfd.h>
#include <unistd.h>

PostsToMessageThread::PostsToMessageThread() : eventFd (eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (eventFd < 0)
        throw std::system_error (errno, std::generic_category(), "Cannot make the engine's wake-up for the message thread");
}

PostsToMessageThread::~PostsToMessageThread()
{
    close (eventFd);
}

bool PostsToMessageThread::post (const EnginePost& post) noexcept
{
    const auto writing = writtenCount.load (std::memory_order_relaxed);
    // The counts run on and only the slot index wraps: with 1030 written and 6 read the queue is
    // full, and slot 6 still holds an unread post.
    if (writing - readCount.load (std::memory_order_acquire) >= capacity)
    {
        droppedCount.fetch_add (1, std::memory_order_relaxed);
        return false;
    }
    slots[writing % capacity] = post;
    // Released only after the slot is filled, so a reader that sees the count sees the whole post.
    writtenCount.store (writing + 1, std::memory_order_release);

    // A non-blocking write: the counter only overflows after billions of
    // unread wake-ups, and one already pending wakes the reader anyway.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = write (eventFd, &one, sizeof one);
    return true;
}

std::optional<PostsToMessageThread::Answer> PostsToMessageThread::takeAnswer() noexcept
{
    // A cheap look first; the exchange below then hands each answer out once.
    if (answerWord.load (std::memory_order_relaxed) == 0)
        return std::nullopt;
    const auto word = answerWord.exchange (0, std::memory_order_acquire);
    if (word == 0)
        return std::nullopt;
    return Answer { static_cast<std::uint32_t> (word >> 1), (word & 1) != 0 };
}

void PostsToMessageThread::clearWakeUp() noexcept
{
    // One read resets the whole count. It has to come before the takes: cleared after them, a post
    // arriving in between would lose its wake-up.
    std::uint64_t count = 0;
    [[maybe_unused]] const auto ignored = ::read (eventFd, &count, sizeof count);
}

std::optional<EnginePost> PostsToMessageThread::take() noexcept
{
    const auto reading = readCount.load (std::memory_order_relaxed);
    if (reading == writtenCount.load (std::memory_order_acquire))
        return std::nullopt;
    const auto post = slots[reading % capacity];
    readCount.store (reading + 1, std::memory_order_release);
    return post;
}

void PostsToMessageThread::answer (std::uint32_t ticket, bool taken) noexcept
{
    // Ticket 5 taken is stored as 11. A newer answer replaces one not yet read.
    answerWord.store ((static_cast<std::uint64_t> (ticket) << 1) | (taken ? 1u : 0u), std::memory_order_release);
}
