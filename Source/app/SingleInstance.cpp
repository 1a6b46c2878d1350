#include "SingleInstance.h"

#include "OutsideText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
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

// The folder is the user's own and nobody else's: another user who could
// write there could put their own socket or lock in its place.
void makePrivateFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    folder.getParentDirectory().createDirectory();
    mkdir (path.toRawUTF8(), 0700);
    struct stat status {};
    if (lstat (path.toRawUTF8(), &status) == 0 && S_ISDIR (status.st_mode) && status.st_uid == geteuid()
        && (status.st_mode & 077) != 0)
        chmod (path.toRawUTF8(), status.st_mode & 0700);
}

bool fromThisUser (int fd)
{
    ucred peer {};
    socklen_t size = sizeof (peer);
    return getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

// The file's full name with "." and ".." parts worked out, as the receiver
// takes it ("sub/../set.manta" on a command line leaves such parts in).
std::string pathOf (const juce::File& file)
{
    if (file == juce::File())
        return {};
    const auto full = file.getFullPathName().toStdString();
    std::vector<std::string> parts;
    for (size_t start = 0; start <= full.size();)
    {
        const auto end = std::min (full.find ('/', start), full.size());
        const auto part = full.substr (start, end - start);
        if (part == "..")
        {
            if (! parts.empty())
                parts.pop_back();
        }
        else if (! part.empty() && part != ".")
            parts.push_back (part);
        start = end + 1;
    }
    std::string path;
    for (const auto& part : parts)
        path += "/" + part;
    return path.empty() ? "/" : path;
}

// An absolute path as a sender writes a file's full name: no empty, "." or
// ".." part, no slash at the end. JUCE would otherwise rework it into some
// other path (or a relative one, from "/..").
bool isPlainAbsolutePath (const std::string& path)
{
    if (path.size() < 2 || path.front() != '/' || path.back() == '/')
        return false;
    for (size_t start = 1; start < path.size();)
    {
        const auto end = std::min (path.find ('/', start), path.size());
        const auto part = path.substr (start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// A field of a request: empty, or an absolute path in UTF-8.
std::optional<juce::File> fileOf (const std::string& field)
{
    if (field.empty())
        return juce::File();
    const auto text = outsidetext::strict (field.data(), field.size());
    if (! text || ! isPlainAbsolutePath (field))
        return std::nullopt;
    return juce::File (*text);
}
} // namespace

SingleInstance::SingleInstance (const juce::File& folder, CommandLine::Program program)
    : socketFile (folder.getChildFile ("instance.socket"))
{
    makePrivateFolder (folder);
    lockFd = open (folder.getChildFile ("instance.lock").getFullPathName().toRawUTF8(),
                   O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Without a lock file (a read-only folder) nothing can be told apart:
    // this copy runs.
    if (lockFd >= 0 && flock (lockFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    {
        first = false;
        return;
    }
    if (lockFd >= 0)
    {
        // Who holds it, for a later copy to say. Written in one call: a
        // reader sees the whole line or an empty file.
        const auto line = encodeHolder ({ program, static_cast<int> (getpid()) });
        if (ftruncate (lockFd, 0) == 0)
        {
            [[maybe_unused]] const auto written = pwrite (lockFd, line.data(), line.size(), 0);
        }
    }

    // The socket of a copy that did not end in order is left over.
    sockaddr_un address;
    if (! addressOf (socketFile, address))
        return;
    unlink (address.sun_path);
    listenFd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0)
        return;
    if (bind (listenFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || listen (listenFd, mostPendingMessages) != 0)
    {
        close (listenFd);
        listenFd = -1;
        return;
    }
    chmod (address.sun_path, 0600);
    juce::LinuxEventLoop::registerFdCallback (listenFd, [this] (int) { acceptConnections(); });
}

SingleInstance::~SingleInstance()
{
    stopTimer();
    while (! pending.empty())
        finish (pending.size() - 1, false);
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

juce::String SingleInstance::Holder::describe() const
{
    return CommandLine::executableName (program) + " (process " + juce::String (processId) + ")";
}

std::string SingleInstance::encodeHolder (const Holder& holder)
{
    return CommandLine::executableName (holder.program).toStdString() + " " + std::to_string (holder.processId) + "\n";
}

std::optional<SingleInstance::Holder> SingleInstance::decodeHolder (const std::string& bytes)
{
    const auto text = outsidetext::strict (bytes.data(), bytes.size());
    if (! text || ! text->endsWithChar ('\n'))
        return std::nullopt;
    const auto words = juce::StringArray::fromTokens (text->trimEnd(), " ", "");
    if (words.size() != 2 || ! words[1].containsOnly ("0123456789") || words[1].length() > 9 || words[1].getIntValue() <= 0)
        return std::nullopt;
    for (const auto program : { CommandLine::Program::window, CommandLine::Program::headless })
        if (words[0] == CommandLine::executableName (program))
            return Holder { program, words[1].getIntValue() };
    return std::nullopt;
}

std::optional<SingleInstance::Holder> SingleInstance::holder() const
{
    if (first || lockFd < 0)
        return std::nullopt;
    char buffer[64];
    const auto n = pread (lockFd, buffer, sizeof (buffer), 0);
    if (n <= 0)
        return std::nullopt;
    return decodeHolder (std::string (buffer, static_cast<size_t> (n)));
}

std::string SingleInstance::encode (const Request& request)
{
    // NUL cannot be part of a path, so it separates the three.
    std::string bytes = pathOf (request.settingsFile);
    bytes += '\0';
    bytes += pathOf (request.tuning);
    bytes += '\0';
    bytes += pathOf (request.keymap);
    return bytes;
}

std::optional<SingleInstance::Request> SingleInstance::decode (const std::string& bytes)
{
    if (bytes.size() > static_cast<size_t> (longestMessage))
        return std::nullopt;
    std::vector<std::string> fields (1);
    for (const char c : bytes)
    {
        if (c == '\0')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    if (fields.size() != 3)
        return std::nullopt;
    const auto settingsFile = fileOf (fields[0]);
    const auto tuning = fileOf (fields[1]);
    const auto keymap = fileOf (fields[2]);
    if (! settingsFile || ! tuning || ! keymap || (*keymap != juce::File() && *tuning == juce::File()))
        return std::nullopt;
    return Request { *settingsFile, *tuning, *keymap };
}

bool SingleInstance::handOver (const Request& request) const
{
    sockaddr_un address;
    if (first || ! addressOf (socketFile, address))
        return false;

    const auto text = encode (request);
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

void SingleInstance::acceptConnections()
{
    for (int fd; (fd = accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
    {
        if (! fromThisUser (fd) || pending.size() >= static_cast<size_t> (mostPendingMessages))
        {
            close (fd);
            continue;
        }
        // Callbacks find their message by number, not by address: a message
        // finished in the same round of the loop may have its descriptor
        // number taken by the next connection.
        const auto id = nextId++;
        pending.push_back ({ fd, id, juce::Time::getMillisecondCounter(), {} });
        juce::LinuxEventLoop::registerFdCallback (fd, [this, id] (int) { readFrom (id); });
        if (! isTimerRunning())
            startTimer (messageTimeLimitMs / 4);
    }
}

void SingleInstance::readFrom (juce::uint32 id)
{
    const auto found = std::find_if (pending.begin(), pending.end(), [id] (const auto& p) { return p.id == id; });
    if (found == pending.end())
        return;
    const auto index = static_cast<size_t> (found - pending.begin());
    auto& message = *found;
    char buffer[4096];
    const auto n = recv (message.fd, buffer, sizeof (buffer), 0);
    if (n > 0)
    {
        message.bytes.append (buffer, static_cast<size_t> (n));
        if (message.bytes.size() > static_cast<size_t> (longestMessage))
            finish (index, false);
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // The sender closed its end: the message is whole.
    finish (index, n == 0);
}

void SingleInstance::finish (size_t index, bool deliver)
{
    const auto message = std::move (pending[index]);
    pending.erase (pending.begin() + static_cast<std::ptrdiff_t> (index));
    juce::LinuxEventLoop::unregisterFdCallback (message.fd);
    close (message.fd);
    if (pending.empty())
        stopTimer();
    if (! deliver)
        return;
    if (const auto request = decode (message.bytes); request && onRequest)
        onRequest (*request);
}

void SingleInstance::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    for (size_t i = pending.size(); i-- > 0;)
        if (now - pending[i].startedMs > static_cast<juce::uint32> (messageTimeLimitMs))
            finish (i, false);
}
