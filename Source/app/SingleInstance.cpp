#include "SingleInstance.h"

#include <juce_events/juce_events.h>

#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
constexpr int longestMessage = 8192;

// False when the path does not fit a socket address.
bool addressOf (const juce::File& file, sockaddr_un& address)
{
    const auto path = file.getFullPathName().toStdString();
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof (address.sun_path))
        return false;
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    return true;
}
} // namespace

SingleInstance::SingleInstance (const juce::File& folder) : socketFile (folder.getChildFile ("instance.socket"))
{
    folder.createDirectory();
    lockFd = open (folder.getChildFile ("instance.lock").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without a lock file (a read-only folder) nothing can be told apart:
    // this copy runs.
    if (lockFd >= 0 && flock (lockFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    {
        first = false;
        return;
    }

    // The socket of a copy that did not end in order is left over.
    sockaddr_un address;
    if (! addressOf (socketFile, address))
        return;
    unlink (address.sun_path);
    listenFd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0)
        return;
    if (bind (listenFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || listen (listenFd, 4) != 0)
    {
        close (listenFd);
        listenFd = -1;
        return;
    }
    juce::LinuxEventLoop::registerFdCallback (listenFd, [this] (int) { acceptMessage(); });
}

SingleInstance::~SingleInstance()
{
    if (listenFd >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (listenFd);
        close (listenFd);
        // juce::File does not delete sockets.
        unlink (socketFile.getFullPathName().toRawUTF8());
    }
    if (lockFd >= 0)
        close (lockFd);
}

bool SingleInstance::handOver (const juce::String& message) const
{
    sockaddr_un address;
    if (first || ! addressOf (socketFile, address))
        return false;

    const auto text = message.toStdString();
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        const int fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0)
        {
            bool sent = true;
            for (size_t done = 0; done < text.size() && sent;)
            {
                const auto n = send (fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
                sent = n > 0;
                done += n > 0 ? static_cast<size_t> (n) : 0;
            }
            close (fd);
            return sent;
        }
        close (fd);
        juce::Thread::sleep (20);
    }
    return false;
}

void SingleInstance::acceptMessage()
{
    const int fd = accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // A copy that connects and then says nothing must not hold the window up.
    timeval timeout { 0, 500 * 1000 };
    setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
    std::string text;
    char buffer[1024];
    for (ssize_t n; text.size() < longestMessage && (n = recv (fd, buffer, sizeof (buffer), 0)) > 0;)
        text.append (buffer, static_cast<size_t> (n));
    close (fd);
    if (onMessage)
        onMessage (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
}
