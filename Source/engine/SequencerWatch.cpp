#include "SequencerWatch.h"

// The looks, shared with their Registrations. The thread holds the mutex for
// a whole round of looks, so a Registration's end waits for its look.
struct SequencerWatch::Registration::Looks
{
    std::mutex mutex;
    std::map<int, Look> byId;
    int nextId = 1;
};

SequencerWatch::Registration::Registration (std::shared_ptr<Looks> registeredWith, int key)
    : looks (std::move (registeredWith)), id (key)
{
}

SequencerWatch::Registration& SequencerWatch::Registration::operator= (Registration&& other) noexcept
{
    if (this != &other)
    {
        release();
        looks = std::move (other.looks);
        id = other.id;
    }
    return *this;
}

SequencerWatch::Registration::~Registration()
{
    release();
}

void SequencerWatch::Registration::release()
{
    // Kept until the lock is let go: this may be the last reference.
    const auto registeredWith = std::move (looks);
    if (registeredWith == nullptr)
        return;
    std::lock_guard<std::mutex> lock (registeredWith->mutex);
    registeredWith->byId.erase (id);
}

SequencerWatch::SequencerWatch (std::shared_ptr<SequencerChanges> changesToWaitFor)
    : juce::Thread ("seq watch"), changes (std::move (changesToWaitFor)),
      looks (std::make_shared<Registration::Looks>())
{
    jassert (changes != nullptr);
}

SequencerWatch::~SequencerWatch()
{
    signalThreadShouldExit();
    changes->wake();
    waitForThreadToExit (-1);
}

SequencerWatch::Registration SequencerWatch::add (Look look)
{
    int id = 0;
    {
        std::lock_guard<std::mutex> lock (looks->mutex);
        id = looks->nextId++;
        looks->byId.emplace (id, std::move (look));
    }
    // The new look is taken at once, not at the next announcement.
    changes->wake();
    return Registration (looks, id);
}

void SequencerWatch::start()
{
    startThread();
}

void SequencerWatch::lookEverywhere()
{
    std::lock_guard<std::mutex> lock (looks->mutex);
    for (auto& [id, look] : looks->byId)
    {
        // Nothing may escape the thread; a failed look is taken again at the next change.
        try
        {
            look();
        }
        catch (...)
        {
        }
    }
}

void SequencerWatch::run()
{
    while (! threadShouldExit())
    {
        lookEverywhere();
        try
        {
            changes->waitForChange();
        }
        catch (...)
        {
        }
        ++wakeUpCount;
    }
}
