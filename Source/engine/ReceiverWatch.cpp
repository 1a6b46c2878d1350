#include "ReceiverWatch.h"

#include "SequencerDestinations.h"

namespace
{
class SequencerPortReceivers final : public PortReceivers
{
public:
    SequencerPortReceivers (std::unique_ptr<SequencerDestinations> sequencerToAsk, SequencerAddress portToWatch)
        : sequencer (std::move (sequencerToAsk)), port (portToWatch)
    {
    }

    std::vector<Address> list() override { return sequencer->subscribers (port); }

private:
    std::unique_ptr<SequencerDestinations> sequencer;
    const SequencerAddress port;
};
} // namespace

std::unique_ptr<PortReceivers> makeAlsaPortReceivers (const juce::String& portIdentifier)
{
    const auto address = sequencerAddressOf (portIdentifier);
    if (! address.has_value())
        return nullptr;

    // Where there is no sequencer the program plays on without the watch.
    auto sequencer = makeAlsaSequencerDestinations ("Padweave connection watch");
    if (sequencer == nullptr)
        return nullptr;
    return std::make_unique<SequencerPortReceivers> (std::move (sequencer), *address);
}

ReceiverWatch::ReceiverWatch (std::unique_ptr<PortReceivers> receiversToWatch, std::function<void()> onConnected,
                              int intervalMs)
    : juce::Thread ("MantaReceiverWatch"), receivers (std::move (receiversToWatch)), connected (std::move (onConnected)),
      interval (juce::jmax (1, intervalMs))
{
}

ReceiverWatch::~ReceiverWatch()
{
    // Waits for the look under way, however long the sequencer takes with it:
    // a thread stopped with a time limit is killed when it runs over, which
    // could leave the sequencer's lock held.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

void ReceiverWatch::start()
{
    startThread();
}

bool ReceiverWatch::look()
{
    std::lock_guard<std::mutex> lock (lookMutex);
    const auto listed = receivers->list();
    const std::set<PortReceivers::Address> now (listed.begin(), listed.end());

    bool news = false;
    for (const auto& address : now)
        news = news || known.count (address) == 0;
    known = now;

    if (news && connected)
        connected();
    return news;
}

void ReceiverWatch::run()
{
    while (! threadShouldExit())
    {
        // Nothing may escape the thread; a failed look is tried again at the next.
        try
        {
            look();
        }
        catch (...)
        {
        }
        wait (interval);
    }
}
