/*
 * Turns the open or missing state of the two ports into a verdict and one line of text. The check
 * on a MidiIO hands its two flags to the check on plain flags, with a probe that opens the
 * sequencer's device only if a port is missing. The probe passes the open error and the device's
 * group to the overload that only words the message, so each wording can be had without a device.
 */
#include "MidiOutputCheck.h"

#include "OutsideText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

MidiOutputCheck MidiOutputCheck::of (bool mainOpen, bool expressionOpen, const std::function<juce::String()>& whyNot)
{
    if (mainOpen && expressionOpen)
        return {};
    if (! mainOpen && ! expressionOpen)
        return { Verdict::refuse, "MIDI output not available: " + whyNot() };
    // Exactly one port is open by now, so the missing one is the other: with main open, the line
    // names MantaExpOut.
    const auto missing = MidiIO::portName (mainOpen ? MidiIO::Port::expression : MidiIO::Port::main);
    return { Verdict::play, "MIDI port \"" + missing + "\" not available: " + whyNot() };
}

MidiOutputCheck MidiOutputCheck::of (const MidiIO& midi)
{
    return of (midi.isOpen (MidiIO::Port::main), midi.isOpen (MidiIO::Port::expression), [] { return whySequencerUnusable(); });
}

namespace
{
// The name of the group that owns a file; empty when it has none by name.
juce::String groupOwning (const char* path)
{
    struct stat status {};
    if (::stat (path, &status) != 0)
        return {};
    // The group's name points into this buffer, so it must live until the name has been copied
    // out.
    std::vector<char> buffer (16384);
    struct group entry {};
    struct group* found = nullptr;
    // An id without a group entry gives 0 with found left null, so both are tested; the id's
    // digits are returned then.
    if (::getgrgid_r (status.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return juce::String (static_cast<int> (status.st_gid));
    return outsidetext::replacingInvalid (found->gr_name);
}

juce::String systemMessage (int error)
{
    char buffer[256] = {};
    // The GNU strerror_r: the message may or may not be in the buffer.
    const char* message = ::strerror_r (error, buffer, sizeof (buffer));
    return outsidetext::replacingInvalid (message);
}
} // namespace

juce::String whySequencerUnusable (const char* device)
{
    const auto shown = outsidetext::replacingInvalid (device);
    const int descriptor = ::open (device, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0)
    {
        ::close (descriptor);
        return shown + " opens, but the sequencer made no port";
    }
    // Kept at once: groupOwning makes system calls of its own, which may overwrite errno.
    const int error = errno;
    return whySequencerUnusable (shown, error, groupOwning (device));
}

juce::String whySequencerUnusable (const juce::String& device, int openError, const juce::String& group)
{
    switch (openError)
    {
        case ENOENT:
            return device + " does not exist: load the sequencer module (sudo modprobe snd-seq)";
        case EACCES:
        case EPERM:
            return "no permission to open " + device
                   + (group.isNotEmpty() ? ": the user must be in the group \"" + group + "\" (sudo adduser USER " + group + ")"
                                         : juce::String());
        default:
            return "cannot open " + device + ": " + systemMessage (openError);
    }
}
