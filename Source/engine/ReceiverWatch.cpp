/*
 * Finds new receivers on a port by comparing each listing with the one before. A SequencerWatch,
 * its own from start() or one given to lookOn(), calls look(), which calls back when an address
 * has appeared.
 */
#include "ReceiverWatch.h"

#include "SequencerDestinations.h"

namespace
{
class SequencerPortReceivers final : public PortReceivers
{
public:
    SequencerPortReceivers (std::shared_ptr<SequencerDestinations> sequencerToAsk, SequencerAddress portToWatch)
        : sequencer (std::move (sequencerToAsk)), port (portToWatch)
    {
    }

    std::vector<Address> list() override { return sequencer->subscribers (port); }
    void waitForChange() override { sequencer->waitForChange(); }
    void wake() override { sequencer->wake(); }

private:
    const std::shared_ptr<SequencerDestinations> sequencer;
    const SequencerAddress port;
};
} // namespace

std::unique_ptr<PortReceivers> sequencerPortReceivers (std::shared_ptr<SequencerDestinations> sequencer,
                                                       const juce::String& portIdentifier)
{
    const auto address = sequencerAddressOf (portIdentifier);
    // Checked before the move below, which empties the pointer.
    if (sequencer == nullptr || ! address.has_value())
        return nullptr;
    return std::make_unique<SequencerPortReceivers> (std::move (sequencer), *address);
}

ReceiverWatch::ReceiverWatch (std::shared_ptr<PortReceivers> receiversToWatch, std::function<void()> onConnected)
    : receivers (std::move (receiversToWatch)), connected (std::move (onConnected))
{
}

ReceiverWatch::~ReceiverWatch()
{
    // A look under way on another watch's thread ends first; then no more come.
    lookRegistration = {};
    ownWatch.reset();
}

void ReceiverWatch::lookOn (SequencerWatch& watch)
{
    // The callback holds a bare pointer to this object, so the registration must end before the
    // object does.
    lookRegistration = watch.add ([this] { look(); });
}

void ReceiverWatch::start()
{
    ownWatch = std::make_unique<SequencerWatch> (receivers);
    // Registered before the thread starts, so its first round already has the look.
    lookOn (*ownWatch);
    ownWatch->start();
}

bool ReceiverWatch::look()
{
    // Held through the callback too, so onConnected must not call look() itself.
    std::lock_guard<std::mutex> lock (lookMutex);
    const auto listed = receivers->list();
    const std::set<PortReceivers::Address> now (listed.begin(), listed.end());

    bool news = false;
    for (const auto& address : now)
        news = news || known.count (address) == 0;
    // Replaced, not merged: a receiver missing from one look counts as new when it returns.
    known = now;

    // One call per look, however many receivers are new.
    if (news && connected)
        connected();
    return news;
}
