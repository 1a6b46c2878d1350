#include "MantaMulti.h"

#include <algorithm>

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

void MantaMulti::PadEvent (int row, int column, int id, int value)
{
    for (auto* client : clients)
        client->PadEvent (row, column, id, value);
}

void MantaMulti::SliderEvent (int id, int value)
{
    for (auto* client : clients)
        client->SliderEvent (id, value);
}

void MantaMulti::ButtonEvent (int id, int value)
{
    for (auto* client : clients)
        client->ButtonEvent (id, value);
}

void MantaMulti::PadVelocityEvent (int row, int column, int id, int velocity)
{
    for (auto* client : clients)
        client->PadVelocityEvent (row, column, id, velocity);
}

void MantaMulti::ButtonVelocityEvent (int id, int velocity)
{
    for (auto* client : clients)
        client->ButtonVelocityEvent (id, velocity);
}

void MantaMulti::FrameEvent (unsigned char* frame)
{
    for (auto* client : clients)
        client->FrameEvent (frame);
}
