#include "DeviceNodeLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

DeviceNodeLock::~DeviceNodeLock()
{
    release();
}

DeviceNodeLock::DeviceNodeLock (DeviceNodeLock&& other) noexcept
    : descriptor (std::exchange (other.descriptor, -1))
{
}

DeviceNodeLock& DeviceNodeLock::operator= (DeviceNodeLock&& other) noexcept
{
    if (this != &other)
    {
        release();
        descriptor = std::exchange (other.descriptor, -1);
    }
    return *this;
}

DeviceNodeLock::Outcome DeviceNodeLock::take (const std::string& path)
{
    release();

    // Read access is enough for flock, and whoever may open the node for
    // hidapi may open it for this. Non-blocking: opening a hidraw node never
    // waits, but a path that names a FIFO would.
    const int opened = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (opened < 0)
        return Outcome::notLockable;

    int result = 0;
    do
        result = ::flock (opened, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);

    if (result == 0)
    {
        descriptor = opened;
        return Outcome::taken;
    }

    const int error = errno;
    ::close (opened);
    // EWOULDBLOCK: held elsewhere. Anything else (a file system without
    // flock, say) leaves the node unguarded, as before there was a lock.
    return error == EWOULDBLOCK ? Outcome::heldElsewhere : Outcome::notLockable;
}

void DeviceNodeLock::release()
{
    if (descriptor >= 0)
        ::close (std::exchange (descriptor, -1));
}
