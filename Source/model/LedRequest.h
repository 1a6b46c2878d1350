#pragma once

#include <atomic>

// The LED request the user interface posts for the engine thread: a pad
// index 0..47, or allPads. A request the engine has not taken yet is merged,
// never dropped: two different requests become a request for all pads.
class LedRequest final
{
public:
    static constexpr int none = -1;
    static constexpr int allPads = 50;

    void post (int request)
    {
        int pending = value.load();
        int merged = request;
        do
        {
            merged = (pending == none || pending == request) ? request : allPads;
        } while (! value.compare_exchange_weak (pending, merged));
    }

    // The engine's side: the pending request, or none, leaving none pending.
    int take() { return value.exchange (none); }

    int load() const { return value.load(); }

private:
    std::atomic<int> value { none };
};
