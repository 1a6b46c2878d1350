#include "SequencerDestinations.h"

#include "OutsideText.h"
#include "StrictNumber.h"

#include <alsa/asoundlib.h>

#include <algorithm>

namespace
{
// A client or port number: digits only (a sign would be taken for the
// dash between them) within the byte the sequencer keeps it in.
std::optional<int> addressByteOf (const juce::String& text)
{
    const auto value = text.containsOnly ("0123456789") ? strictnumber::whole (text) : std::nullopt;
    if (! value || *value > 255)
        return std::nullopt;
    return static_cast<int> (*value);
}
} // namespace

std::optional<SequencerAddress> sequencerAddressOf (const juce::String& portIdentifier)
{
    const auto client = addressByteOf (portIdentifier.upToFirstOccurrenceOf ("-", false, false));
    const auto port = addressByteOf (portIdentifier.fromFirstOccurrenceOf ("-", false, false));
    if (! client || ! port)
        return std::nullopt;
    return SequencerAddress { *client, *port };
}

namespace
{
snd_seq_addr_t alsaAddress (SequencerAddress address)
{
    snd_seq_addr_t result {};
    result.client = static_cast<unsigned char> (address.first);
    result.port = static_cast<unsigned char> (address.second);
    return result;
}

juce::String reasonOf (int error)
{
    return error < 0 ? juce::String (snd_strerror (error)) : juce::String();
}

class AlsaSequencerDestinations final : public SequencerDestinations
{
public:
    explicit AlsaSequencerDestinations (snd_seq_t* openSequencer)
        : sequencer (openSequencer), ownClient (snd_seq_client_id (openSequencer))
    {
    }

    ~AlsaSequencerDestinations() override { snd_seq_close (sequencer); }

    std::vector<SequencerDestination> list() override
    {
        // The program's other ports belong to JUCE's client, not to this one:
        // they only send, so the capabilities leave them out.
        return portsWith (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    }

    std::vector<SequencerDestination> listSources() override
    {
        return portsWith (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    }

    std::vector<SequencerAddress> senders (SequencerAddress destination) override
    {
        return connectedTo (destination, SND_SEQ_QUERY_SUBS_WRITE);
    }

private:
    std::vector<SequencerDestination> portsWith (unsigned int wanted)
    {
        snd_seq_client_info_t* client = nullptr;
        snd_seq_port_info_t* port = nullptr;
        snd_seq_client_info_alloca (&client);
        snd_seq_port_info_alloca (&port);

        std::vector<SequencerDestination> found;
        snd_seq_client_info_set_client (client, -1);
        while (snd_seq_query_next_client (sequencer, client) >= 0)
        {
            const int clientId = snd_seq_client_info_get_client (client);
            if (clientId == SND_SEQ_CLIENT_SYSTEM || clientId == ownClient)
                continue;

            snd_seq_port_info_set_client (port, clientId);
            snd_seq_port_info_set_port (port, -1);
            while (snd_seq_query_next_port (sequencer, port) >= 0)
            {
                const auto capabilities = snd_seq_port_info_get_capability (port);
                if ((capabilities & wanted) != wanted || (capabilities & SND_SEQ_PORT_CAP_NO_EXPORT) != 0)
                    continue;

                SequencerDestination destination;
                destination.address = { clientId, snd_seq_port_info_get_port (port) };
                // Any local user names their own clients and ports.
                destination.clientName = outsidetext::replacingInvalid (snd_seq_client_info_get_name (client));
                destination.portName = outsidetext::replacingInvalid (snd_seq_port_info_get_name (port));
                destination.hardware = (snd_seq_port_info_get_type (port) & SND_SEQ_PORT_TYPE_HARDWARE) != 0;
                found.push_back (destination);
            }
        }
        return found;
    }

public:
    juce::String connect (SequencerAddress source, SequencerAddress destination) override
    {
        // A third client may connect two others, as aconnect does.
        return change (snd_seq_subscribe_port, source, destination);
    }

    juce::String disconnect (SequencerAddress source, SequencerAddress destination) override
    {
        return change (snd_seq_unsubscribe_port, source, destination);
    }

    std::vector<SequencerAddress> subscribers (SequencerAddress source) override
    {
        return connectedTo (source, SND_SEQ_QUERY_SUBS_READ);
    }

private:
    std::vector<SequencerAddress> connectedTo (SequencerAddress port, snd_seq_query_subs_type_t type)
    {
        snd_seq_query_subscribe_t* query = nullptr;
        snd_seq_query_subscribe_alloca (&query);
        const auto root = alsaAddress (port);
        snd_seq_query_subscribe_set_root (query, &root);
        snd_seq_query_subscribe_set_type (query, type);
        snd_seq_query_subscribe_set_index (query, 0);

        std::vector<SequencerAddress> found;
        while (snd_seq_query_port_subscribers (sequencer, query) >= 0)
        {
            const auto* address = snd_seq_query_subscribe_get_addr (query);
            found.emplace_back (address->client, address->port);
            snd_seq_query_subscribe_set_index (query, snd_seq_query_subscribe_get_index (query) + 1);
        }
        return found;
    }

    using SubscriptionCall = int (*) (snd_seq_t*, snd_seq_port_subscribe_t*);

    juce::String change (SubscriptionCall call, SequencerAddress source, SequencerAddress destination)
    {
        snd_seq_port_subscribe_t* request = nullptr;
        snd_seq_port_subscribe_alloca (&request);
        const auto sender = alsaAddress (source);
        const auto receiver = alsaAddress (destination);
        snd_seq_port_subscribe_set_sender (request, &sender);
        snd_seq_port_subscribe_set_dest (request, &receiver);
        return reasonOf (call (sequencer, request));
    }

    snd_seq_t* sequencer;
    const int ownClient;

    JUCE_DECLARE_NON_COPYABLE (AlsaSequencerDestinations)
};
} // namespace

namespace
{
class InputView final : public SequencerDestinations
{
public:
    InputView (std::unique_ptr<SequencerDestinations> sequencerToUse, int ownClientToSkip)
        : sequencer (std::move (sequencerToUse)), ownClient (ownClientToSkip)
    {
    }

    std::vector<SequencerDestination> list() override
    {
        auto found = sequencer->listSources();
        found.erase (std::remove_if (found.begin(), found.end(),
                                     [this] (const SequencerDestination& port) { return port.address.first == ownClient; }),
                     found.end());
        return found;
    }

    std::vector<SequencerDestination> listSources() override { return sequencer->list(); }

    juce::String connect (SequencerAddress input, SequencerAddress sender) override { return sequencer->connect (sender, input); }
    juce::String disconnect (SequencerAddress input, SequencerAddress sender) override { return sequencer->disconnect (sender, input); }
    std::vector<SequencerAddress> subscribers (SequencerAddress input) override { return sequencer->senders (input); }
    std::vector<SequencerAddress> senders (SequencerAddress output) override { return sequencer->subscribers (output); }

private:
    const std::unique_ptr<SequencerDestinations> sequencer;
    const int ownClient;
};
} // namespace

std::unique_ptr<SequencerDestinations> seenFromInput (std::unique_ptr<SequencerDestinations> sequencer, int ownClient)
{
    if (sequencer == nullptr)
        return nullptr;
    return std::make_unique<InputView> (std::move (sequencer), ownClient);
}

std::unique_ptr<SequencerDestinations> makeAlsaSequencerDestinations (const juce::String& clientName)
{
    // Without the device node, opening would only print ALSA's complaint.
    if (! juce::File ("/dev/snd/seq").exists())
        return nullptr;

    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        return nullptr;
    snd_seq_set_client_name (sequencer, clientName.toRawUTF8());
    return std::make_unique<AlsaSequencerDestinations> (sequencer);
}
