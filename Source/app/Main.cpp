// Padweave's entry point. The command line is read before JUCE starts, so
// that --help and --version answer without a window or a display.

#include "CommandLine.h"
#include "PadweaveApplication.h"
#include "ProcessStart.h"

#include <iostream>

JUCE_CREATE_APPLICATION_DEFINE (PadweaveApplication)

extern "C" int main (int argc, char* argv[])
{
    constexpr auto program = CommandLine::Program::window;
    processstart::prepare ("padweave");
    const auto commandLine = CommandLine::parse (program, argc, argv);
    if (commandLine.action != CommandLine::Action::run)
        return CommandLine::answer (program, commandLine, std::cout, std::cerr);

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
