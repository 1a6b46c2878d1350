/*
 * Passes the events that Manta's decoder raises on to a list of clients. The overrides replace the
 * empty handlers and send their arguments through deliver, which calls clients in the order they
 * were attached, before the decoder continues. The list holds plain pointers it does not own, so a
 * client must detach before it is destroyed.
 */
#include "MantaMulti.h"

#include <algorithm>
#include <vector>

MantaMulti::MantaMulti (MantaClient* client)
{
    AttachClient (client);
}

MantaMulti::~MantaMulti()
{
    clients.clear();
}

void MantaMulti::AttachClient (MantaClient* client)
{
    if (client == nullptr)
        return;
    // Duplicates are kept: a client attached twice gets each event twice and must detach twice.
    clients.push_back (client);
    ++referenceCount;
}

void MantaMulti::DetachClient (MantaClient* client)
{
    auto found = std::find (clients.begin(), clients.end(), client);
    if (found == clients.end())
        return;
    clients.erase (found);
    --referenceCount;
}

int MantaMulti::GetReferenceCount()
{
    return referenceCount;
}

template <typename Event>
void MantaMulti::deliver (Event&& event)
{
    // A client may detach itself, or another, while it handles the event:
    // deliver to the clients attached when the event came, skipping any
    // detached since, and never step through a list that changed.
    const std::vector<MantaClient*> attached (clients.begin(), clients.end());
    // The second search checks the live list before the pointer is used, since a detached client
    // may already be destroyed. A client attached during the event first hears the next one.
    for (auto* client : attached)
        if (std::find (clients.begin(), clients.end(), client) != clients.end())
            event (*client);
}

void MantaMulti::PadEvent (int row, int column, int id, int value)
{
    deliver ([&] (MantaClient& client) { client.PadEvent (row, column, id, value); });
}

void MantaMulti::SliderEvent (int id, int value)
{
    deliver ([&] (MantaClient& client) { client.SliderEvent (id, value); });
}

void MantaMulti::ButtonEvent (int id, int value)
{
    deliver ([&] (MantaClient& client) { client.ButtonEvent (id, value); });
}

void MantaMulti::PadVelocityEvent (int row, int column, int id, int velocity)
{
    deliver ([&] (MantaClient& client) { client.PadVelocityEvent (row, column, id, velocity); });
}

void MantaMulti::ButtonVelocityEvent (int id, int velocity)
{
    deliver ([&] (MantaClient& client) { client.ButtonVelocityEvent (id, velocity); });
}

void MantaMulti::FrameEvent (unsigned char* frame)
{
    deliver ([&] (MantaClient& client) { client.FrameEvent (frame); });
}
