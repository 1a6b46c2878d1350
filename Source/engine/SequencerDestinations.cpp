#include "SequencerDestinations.h"

#include "OutsideText.h"
#include "StrictNumber.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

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

// Wakes a wait in poll() from another thread: a counter that reads as
// ready until it is read back to zero, so a wake before the wait is kept.
class WakeDescriptor final
{
public:
    WakeDescriptor() : fd (eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~WakeDescriptor()
    {
        if (fd >= 0)
            close (fd);
    }

    bool isOpen() const { return fd >= 0; }
    int descriptor() const { return fd; }

    void wake() const
    {
        const std::uint64_t one = 1;
        // A full counter is awake already; nothing else can fail here.
        [[maybe_unused]] const auto written = write (fd, &one, sizeof (one));
    }

    void clear() const
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto taken = read (fd, &count, sizeof (count));
    }

private:
    const int fd;

    JUCE_DECLARE_NON_COPYABLE (WakeDescriptor)
};

class AlsaSequencerDestinations final : public SequencerDestinations
{
public:
    // The sequencer opened without blocking, with a port subscribed to the
    // system's announcements, and a wake descriptor that is open.
    AlsaSequencerDestinations (snd_seq_t* openSequencer, std::unique_ptr<WakeDescriptor> wakeDescriptor)
        : sequencer (openSequencer), ownClient (snd_seq_client_id (openSequencer)), waker (std::move (wakeDescriptor))
    {
    }

    ~AlsaSequencerDestinations() override { snd_seq_close (sequencer); }

    void waitForChange() override
    {
        const int sequencerCount = snd_seq_poll_descriptors_count (sequencer, POLLIN);
        std::vector<pollfd> descriptors (static_cast<size_t> (juce::jmax (0, sequencerCount)) + 1);
        descriptors[0] = { waker->descriptor(), POLLIN, 0 };
        const int filled = snd_seq_poll_descriptors (sequencer, descriptors.data() + 1,
                                                     static_cast<unsigned int> (sequencerCount), POLLIN);
        auto watched = static_cast<nfds_t> (1 + juce::jmax (0, filled));

        while (poll (descriptors.data(), watched, -1) < 0)
        {
            // A sequencer that cannot be waited for is not waited for again:
            // from then on only wake() ends a wait, never a busy loop.
            if (errno != EINTR)
                watched = 1;
        }
        waker->clear();
        drainAnnouncements();
    }

    void wake() override { waker->wake(); }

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

private:
    // Every announcement waiting is read, so that a burst of them ends one
    // wait only. What they say needs no reading: a look asks the sequencer
    // how things are now. Lost ones (the client's pool overran) were changes too.
    void drainAnnouncements()
    {
        for (;;)
        {
            snd_seq_event_t* event = nullptr;
            const int result = snd_seq_event_input (sequencer, &event);
            if (result < 0 && result != -ENOSPC)
                return;
        }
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
    const std::unique_ptr<WakeDescriptor> waker;

    JUCE_DECLARE_NON_COPYABLE (AlsaSequencerDestinations)
};
} // namespace

namespace
{
class InputView final : public SequencerDestinations
{
public:
    InputView (std::shared_ptr<SequencerDestinations> sequencerToUse, int ownClientToSkip)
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

    void waitForChange() override { sequencer->waitForChange(); }
    void wake() override { sequencer->wake(); }

private:
    const std::shared_ptr<SequencerDestinations> sequencer;
    const int ownClient;
};
} // namespace

std::shared_ptr<SequencerDestinations> seenFromInput (std::shared_ptr<SequencerDestinations> sequencer, int ownClient)
{
    if (sequencer == nullptr)
        return nullptr;
    return std::make_shared<InputView> (std::move (sequencer), ownClient);
}

std::unique_ptr<SequencerDestinations> makeAlsaSequencerDestinations (const juce::String& clientName)
{
    // Without the device node, opening would only print ALSA's complaint.
    if (! juce::File ("/dev/snd/seq").exists())
        return nullptr;

    auto waker = std::make_unique<WakeDescriptor>();
    if (! waker->isOpen())
        return nullptr;

    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        return nullptr;
    snd_seq_set_client_name (sequencer, clientName.toRawUTF8());

    // The system's announcements (client 0, port 1: clients and ports that
    // start, end or change, connections made and ended) arrive at a port
    // that only this client writes to, and that nobody is offered.
    const int announcements = snd_seq_create_simple_port (sequencer, "announcements",
                                                          SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                          SND_SEQ_PORT_TYPE_APPLICATION);
    if (announcements < 0
        || snd_seq_connect_from (sequencer, announcements, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0)
    {
        snd_seq_close (sequencer);
        return nullptr;
    }
    return std::make_unique<AlsaSequencerDestinations> (sequencer, std::move (waker));
}
