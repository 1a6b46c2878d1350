#pragma once

#include <string>

// An exclusive advisory lock (flock) on a device node, taken beside the
// hidapi handle so that no other process, of this user or another, plays the
// same Manta at the same time: each would fight the other for its LEDs and
// both would turn its touches into notes. flock locks belong to the open file
// description and conflict per inode, so two opens of the node conflict even
// inside one process, and the kernel lets go of a lock when its holder dies.
class DeviceNodeLock final
{
public:
    enum class Outcome
    {
        taken,         // this process now holds the node
        heldElsewhere, // another open of the node holds it
        notLockable    // the node cannot be opened for locking (no file system node, or no access):
                       // the lock guards where it can, it is not a new way to fail
    };

    DeviceNodeLock() = default;
    ~DeviceNodeLock();

    DeviceNodeLock (DeviceNodeLock&& other) noexcept;
    DeviceNodeLock& operator= (DeviceNodeLock&& other) noexcept;
    DeviceNodeLock (const DeviceNodeLock&) = delete;
    DeviceNodeLock& operator= (const DeviceNodeLock&) = delete;

    // Lets go of any lock held, then tries to lock `path` without waiting.
    Outcome take (const std::string& path);
    // Closes the descriptor, which lets go of the lock.
    void release();
    bool isHeld() const { return descriptor >= 0; }

private:
    int descriptor = -1;
};
