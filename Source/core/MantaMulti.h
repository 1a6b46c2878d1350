#pragma once

#include "Manta.h"

#include <list>

// A Manta whose device events go to any number of attached clients instead of
// to itself, so one controller can serve several listeners.
class MantaMulti : public Manta
{
public:
    explicit MantaMulti (MantaClient* client = nullptr);
    ~MantaMulti() override;

    void AttachClient (MantaClient* client);
    void DetachClient (MantaClient* client);
    int GetReferenceCount();

    void PadEvent (int row, int column, int id, int value) override;
    void SliderEvent (int id, int value) override;
    void ButtonEvent (int id, int value) override;
    void PadVelocityEvent (int row, int column, int id, int velocity) override;
    void ButtonVelocityEvent (int id, int velocity) override;
    void FrameEvent (unsigned char* frame) override;

    std::list<MantaClient*> clients;
    int referenceCount = 0;

private:
    template <typename Event>
    void deliver (Event&& event);
};
