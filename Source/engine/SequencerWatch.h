#pragma once

#include "SequencerChanges.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

// One thread that sleeps until the sequencer announces a change, then has
// everyone who asked look at the sequencer once: the connection keeper, the
// watch of "MantaMainOut"'s receivers. Nothing happening costs nothing: the
// thread wakes only for an announcement or a wake() (a choice changed, the
// end). Announcements that come while a look is under way are taken
// together by the next one.
class SequencerWatch final : private juce::Thread
{
public:
    using Look = std::function<void()>;

    explicit SequencerWatch (std::shared_ptr<SequencerChanges> changesToWaitFor);
    // Waits for the look under way, without a time limit: a thread killed
    // in the middle of a sequencer call could leave its lock held.
    ~SequencerWatch() override;

    // A look taken at once and after every change until the Registration
    // goes; its end waits for the look under way. A Registration may outlive
    // the watch. Neither adding nor ending one may come from a look, which
    // would wait for itself.
    class Registration final
    {
    public:
        Registration() = default;
        Registration (Registration&&) noexcept = default;
        Registration& operator= (Registration&& other) noexcept;
        ~Registration();

    private:
        friend class SequencerWatch;
        struct Looks;
        Registration (std::shared_ptr<Looks> registeredWith, int key);
        void release();

        std::shared_ptr<Looks> looks;
        int id = 0;
    };

    [[nodiscard]] Registration add (Look look);

    void start();

    // Each time the thread woke from its wait: for tests and measurements.
    std::uint64_t wakeUps() const { return wakeUpCount.load(); }

private:
    void run() override;
    void lookEverywhere();

    const std::shared_ptr<SequencerChanges> changes;
    const std::shared_ptr<Registration::Looks> looks;
    std::atomic<std::uint64_t> wakeUpCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerWatch)
};
