// The engine thread's posts to the message thread: bounded, in order, with a
// wake-up the message loop can watch, and the buttons' transpositions carried
// out there even when the message thread runs late.

#include "EngineTestHelpers.h"
#include "PostsToMessageThread.h"

#include <poll.h>

namespace
{
bool wakeUpPending (const PostsToMessageThread& posts)
{
    pollfd watched { posts.wakeUpFd(), POLLIN, 0 };
    return poll (&watched, 1, 0) == 1;
}

EnginePost transposition (int semitones, std::uint32_t ticket)
{
    return { EnginePost::Kind::transposition, semitones, ticket, false, {} };
}
} // namespace

TEST (PostsToMessageThread, KeepsOrderDropsAndCountsWhenFullAndWakesTheReader)
{
    PostsToMessageThread posts;
    EXPECT_FALSE (wakeUpPending (posts));

    // Filled twice over, so that the counts wrap round the slots.
    for (int round = 0; round < 2; ++round)
    {
        const auto ticket = [round] (std::size_t i) { return static_cast<std::uint32_t> (round * 10000 + static_cast<int> (i)); };
        for (std::size_t i = 0; i < PostsToMessageThread::capacity; ++i)
            ASSERT_TRUE (posts.post (transposition (1, ticket (i)))) << i;
        EXPECT_FALSE (posts.post (transposition (1, 99999))) << "a full queue takes nothing more";
        EXPECT_EQ (posts.dropped(), static_cast<std::uint32_t> (round + 1));
        EXPECT_TRUE (wakeUpPending (posts));

        posts.clearWakeUp();
        EXPECT_FALSE (wakeUpPending (posts));
        for (std::size_t i = 0; i < PostsToMessageThread::capacity; ++i)
        {
            const auto post = posts.take();
            ASSERT_TRUE (post.has_value()) << i;
            EXPECT_EQ (post->ticket, ticket (i)) << "oldest first";
        }
        EXPECT_FALSE (posts.take().has_value()) << "the dropped post never arrives";
    }
}

TEST (PostsToMessageThread, AnAnswerIsTakenOnceAndTheLatestWins)
{
    PostsToMessageThread posts;
    EXPECT_FALSE (posts.takeAnswer().has_value());
    posts.answer (7, true);
    posts.answer (8, false);
    const auto answer = posts.takeAnswer();
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (answer->ticket, 8u);
    EXPECT_FALSE (answer->taken);
    EXPECT_FALSE (posts.takeAnswer().has_value());
}

// The two octave buttons pressed together, both before the message thread
// has carried out the first one's move (as a musician's chord often is):
// the chord still takes back exactly the move that was made.
TEST_F (EngineTest, TheOctaveChordTakesBackTheFirstMoveOnlyIfItWasTaken)
{
    struct Case
    {
        const char* name;
        int shift; // moved first, by the message thread
        int first;
        int pad0After;
    };
    // Eight octaves up leave pad 0 on 126, and a ninth is refused.
    for (const auto& c : { Case { "up taken", 0, 1, 30 }, Case { "down taken", 0, 0, 30 }, Case { "up refused", 96, 1, 126 } })
    {
        data().apply (MantaSettings {});
        ASSERT_TRUE (c.shift == 0 || data().transpose (c.shift));
        auto& device = EngineProbe::device (*manta);
        device.ButtonVelocityEvent (c.first, 100);
        device.ButtonVelocityEvent (1 - c.first, 100);
        manta->carryOutPosts();
        EXPECT_EQ (data().isoLayout.isoNote[0].load(), c.pad0After) << c.name;
        device.ButtonVelocityEvent (0, 0);
        device.ButtonVelocityEvent (1, 0);
        manta->carryOutPosts();
    }
}

// The answer comes back before the chord: a refused move is not taken back,
// a move made is.
TEST_F (EngineTest, TheOctaveChordAfterTheAnswerTakesBackOnlyAMoveMade)
{
    ASSERT_TRUE (data().transpose (96));
    button (1, 100);
    button (0, 100);
    EXPECT_EQ (data().isoLayout.isoNote[0].load(), 126) << "the refused move is not taken back";
    button (0, 0);
    button (1, 0);
    button (0, 100);
    EXPECT_EQ (data().isoLayout.isoNote[0].load(), 114);
    button (1, 100);
    EXPECT_EQ (data().isoLayout.isoNote[0].load(), 126) << "the move made is taken back";
}

TEST_F (EngineTest, PressesDroppedWhileTheMessageThreadStallsAreSaid)
{
    auto& device = EngineProbe::device (*manta);
    // Up and down a semitone in turn, three presses more than the queue holds.
    for (std::size_t press = 0; press < PostsToMessageThread::capacity + 3; ++press)
    {
        const int id = press % 2 == 0 ? 3 : 2;
        device.ButtonVelocityEvent (id, 100);
        device.ButtonVelocityEvent (id, 0);
    }
    manta->carryOutPosts();
    EXPECT_EQ (data().isoLayout.isoNote[0].load(), 30) << "as many moves up as down were taken";
    EXPECT_EQ (data().status.lastMessage(), "3 presses of the Manta's buttons did nothing: the program was too busy to take them");
    manta->carryOutPosts();
    EXPECT_EQ (data().status.lastMessage(), "3 presses of the Manta's buttons did nothing: the program was too busy to take them")
        << "said once";
}
