#include "ReceiverWatch.h"

#include <alsa/asoundlib.h>

namespace
{
class AlsaPortReceivers final : public PortReceivers
{
public:
    AlsaPortReceivers (snd_seq_t* openSequencer, int clientToWatch, int portToWatch)
        : sequencer (openSequencer), client (clientToWatch), port (portToWatch)
    {
    }

    ~AlsaPortReceivers() override { snd_seq_close (sequencer); }

    std::vector<Address> list() override
    {
        // The port's subscribers as a reader, one query each, as aconnect lists them.
        snd_seq_query_subscribe_t* query = nullptr;
        snd_seq_query_subscribe_alloca (&query);
        snd_seq_addr_t root {};
        root.client = static_cast<unsigned char> (client);
        root.port = static_cast<unsigned char> (port);
        snd_seq_query_subscribe_set_root (query, &root);
        snd_seq_query_subscribe_set_type (query, SND_SEQ_QUERY_SUBS_READ);
        snd_seq_query_subscribe_set_index (query, 0);

        std::vector<Address> found;
        while (snd_seq_query_port_subscribers (sequencer, query) >= 0)
        {
            const auto* address = snd_seq_query_subscribe_get_addr (query);
            found.emplace_back (address->client, address->port);
            snd_seq_query_subscribe_set_index (query, snd_seq_query_subscribe_get_index (query) + 1);
        }
        return found;
    }

private:
    snd_seq_t* sequencer;
    const int client;
    const int port;
};
} // namespace

std::unique_ptr<PortReceivers> makeAlsaPortReceivers (const juce::String& portIdentifier)
{
    const auto clientText = portIdentifier.upToFirstOccurrenceOf ("-", false, false);
    const auto portText = portIdentifier.fromFirstOccurrenceOf ("-", false, false);
    const auto isNumber = [] (const juce::String& text) { return text.isNotEmpty() && text.containsOnly ("0123456789"); };
    if (! isNumber (clientText) || ! isNumber (portText))
        return nullptr;

    // Where /dev/snd/seq is missing the program plays on without the watch.
    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0)
        return nullptr;
    snd_seq_set_client_name (sequencer, "Padweave connection watch");
    return std::make_unique<AlsaPortReceivers> (sequencer, clientText.getIntValue(), portText.getIntValue());
}

ReceiverWatch::ReceiverWatch (std::unique_ptr<PortReceivers> receiversToWatch, std::function<void()> onConnected,
                              int intervalMs)
    : juce::Thread ("MantaReceiverWatch"), receivers (std::move (receiversToWatch)), connected (std::move (onConnected)),
      interval (juce::jmax (1, intervalMs))
{
}

ReceiverWatch::~ReceiverWatch()
{
    signalThreadShouldExit();
    notify();
    stopThread (2000);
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
