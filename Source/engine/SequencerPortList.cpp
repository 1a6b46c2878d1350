/*
 * Asks the ALSA sequencer which ports other clients may connect to and lays the answer out as two
 * lists of text. readFromAlsa() opens a client for one walk over all clients and their ports, then
 * closes it and returns plain copies. describe() works on those copies alone, so it needs no open
 * sequencer. Names stay raw bytes until section() makes them readable.
 */
#include "SequencerPortList.h"

#include "OutsideText.h"

#include <alsa/asoundlib.h>

namespace sequencerportlist
{
namespace
{
juce::String section (const juce::String& heading, const std::vector<ReportedPort>& ports, bool ReportedPort::*side)
{
    juce::String text = heading + "\n";
    int shown = 0;
    for (const auto& port : ports)
    {
        // `side` picks the flag to test, so a port with both flags set is listed under both
        // headings.
        if (! (port.*side))
            continue;
        text << "  " << outsidetext::replacingInvalid (port.clientName.data(), port.clientName.size()) << ":"
             << outsidetext::replacingInvalid (port.portName.data(), port.portName.size()) << "\n";
        ++shown;
    }
    // Counts the lines written, not the ports given: a single port that only sends still leaves
    // "(none)" under the destinations.
    if (shown == 0)
        text << "  (none)\n";
    return text;
}
} // namespace

juce::String describe (const std::vector<ReportedPort>& ports)
{
    return section ("MIDI destinations (for --connect and --connect-exp):", ports, &ReportedPort::takesMidi)
           + section ("MIDI sources:", ports, &ReportedPort::sendsMidi);
}

std::optional<std::vector<ReportedPort>> readFromAlsa()
{
    // Without the device node, opening would only print ALSA's complaint.
    if (! juce::File ("/dev/snd/seq").exists())
        return std::nullopt;
    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        return std::nullopt;
    snd_seq_set_client_name (sequencer, "Padweave port list");

    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca (&client);
    snd_seq_port_info_alloca (&port);
    constexpr unsigned int takes = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    constexpr unsigned int sends = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    const int ownClient = snd_seq_client_id (sequencer);

    std::vector<ReportedPort> found;
    // The query moves on to the next higher number, so -1 lets the walk begin at 0; the port
    // number is set back to -1 for each client for the same reason.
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
            if ((capabilities & SND_SEQ_PORT_CAP_NO_EXPORT) != 0)
                continue;
            ReportedPort reported;
            reported.clientName = snd_seq_client_info_get_name (client);
            reported.portName = snd_seq_port_info_get_name (port);
            // Both bits must be set: a port with WRITE but without SUBS_WRITE does not let others
            // subscribe to it, so it does not count.
            reported.takesMidi = (capabilities & takes) == takes;
            reported.sendsMidi = (capabilities & sends) == sends;
            if (reported.takesMidi || reported.sendsMidi)
                found.push_back (std::move (reported));
        }
    }
    snd_seq_close (sequencer);
    return found;
}
} // namespace sequencerportlist
