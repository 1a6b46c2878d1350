/*
 * Repairs what a process inherits from its starter. Descriptors 0 to 2 are opened where closed,
 * and environment entries that are not UTF-8 are removed. prepare() keeps that order because its
 * reports go to standard error.
 */
#include "ProcessStart.h"

#include "OutsideText.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace processstart
{
void openMissingStandardDescriptors()
{
    // Goes upwards because open() fills the lowest gap: with 0 still closed, an open meant for 1
    // would land on 0.
    for (int fd = 0; fd <= 2; ++fd)
    {
        if (fcntl (fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free number: this one.
        const int opened = open ("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd)
            close (opened);
    }
}

juce::StringArray removeEnvironmentThatIsNotText()
{
    // Names are copied first, since unsetenv() changes the array being walked.
    std::vector<std::string> names;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if (! outsidetext::strict (*entry).has_value())
            names.emplace_back (*entry, std::strcspn (*entry, "="));

    juce::StringArray removed;
    for (const auto& name : names)
    {
        unsetenv (name.c_str());
        removed.add (outsidetext::replacingInvalid (name.data(), name.size()));
    }
    return removed;
}

void prepare (const char* programName)
{
    openMissingStandardDescriptors();
    for (const auto& name : removeEnvironmentThatIsNotText())
        std::cerr << programName << ": the environment variable " << name
                  << " is not UTF-8 text and is ignored" << std::endl;
}
} // namespace processstart
