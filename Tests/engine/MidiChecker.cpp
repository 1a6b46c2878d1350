#include "MidiChecker.h"

MidiChecker::MidiChecker (MidiIO& midiToWatch) : midi (&midiToWatch)
{
    midi->addObserver (this);
}

MidiChecker::~MidiChecker()
{
    if (midi != nullptr)
        midi->removeObserver (this);
}

void MidiChecker::problem (const std::string& what, const juce::MidiMessage& message)
{
    problems.push_back (what + " (" + MidiRecorder::describe ({ MidiIO::Port::main, message, true }) + ")");
}

int MidiChecker::notesOnChannel (int channel) const
{
    int count = 0;
    for (const auto& [key, notes] : sounding)
        if (key.first == channel)
            count += notes;
    return count;
}

bool MidiChecker::aMemberChannelIsFree() const
{
    for (int channel = 2; channel <= zoneMembers + 1; ++channel)
        if (notesOnChannel (channel) == 0)
            return true;
    return false;
}

int MidiChecker::soundingNotes() const
{
    int count = 0;
    for (const auto& entry : sounding)
        count += entry.second;
    return count;
}

void MidiChecker::midiSent (MidiIO::Port port, const juce::MidiMessage& message, bool)
{
    const auto* bytes = message.getRawData();
    for (int i = 1; i < message.getRawDataSize(); ++i)
        if (bytes[i] > 127)
            problem ("a data byte above 127", message);

    const int channel = message.getChannel();
    const int portNumber = port == MidiIO::Port::main ? 0 : 1;

    // A pressure sent ahead of its note must be followed by that note-on.
    if (! pressureAwaitingNote.empty() && ! (message.isNoteOn() && pressureAwaitingNote.count (channel) != 0))
    {
        problem ("MPE pressure not followed by its note-on", message);
        pressureAwaitingNote.clear();
    }

    if (message.isNoteOn())
    {
        pressureAwaitingNote.erase (channel);
        if (zoneMembers > 0)
        {
            if (! inZone (channel))
                problem ("an MPE note outside the member channels", message);
            else if (notesOnChannel (channel) > 0 && aMemberChannelIsFree())
                problem ("an MPE note shares a member channel while another is free", message);
        }
        ++sounding[{ channel, message.getNoteNumber() }];
        lastAftertouch[{ channel, message.getNoteNumber() }] = 0;
    }
    else if (message.isNoteOff())
    {
        auto& notes = sounding[{ channel, message.getNoteNumber() }];
        if (notes == 0)
            problem ("a note-off for a note that is not sounding", message);
        else
            --notes;
    }
    else if (message.isAftertouch())
    {
        if (sounding[{ channel, message.getNoteNumber() }] == 0)
            problem ("aftertouch for a note that is not sounding", message);
        lastAftertouch[{ channel, message.getNoteNumber() }] = message.getAfterTouchValue();
    }
    else if (message.isChannelPressure())
    {
        if (inZone (channel) && notesOnChannel (channel) == 0)
            pressureAwaitingNote.insert (channel);
        else if (checkingPadExpression && notesOnChannel (channel) == 0 && soundingNotes() == 0)
            problem ("pressure while no note sounds", message);
        lastPressure[{ portNumber, channel }] = message.getChannelPressureValue();
    }
    else if (message.isController())
    {
        controller (portNumber, channel, message.getControllerNumber(), message.getControllerValue(), message);
    }
}

void MidiChecker::controller (int port, int channel, int number, int value, const juce::MidiMessage& message)
{
    // The zone announcement: RPN 6 on the manager channel.
    if (channel == 1 && (number == 101 || number == 100 || number == 6))
    {
        if (number == 101)
            rpnMsb = value;
        else if (number == 100)
            rpnLsb = value;
        else if (rpnMsb == 0 && rpnLsb == 6)
        {
            if (value != zoneMembers && soundingNotes() > 0)
                problem ("the MPE zone changed over sounding notes", message);
            zoneMembers = value;
            ++zoneAnnouncements;
        }
        return;
    }
    if (number == 123)
        return; // all notes off: the program ends its own notes one by one as well

    if (checkingPadExpression)
    {
        if (zoneMembers > 0)
            problem ("a controller from a pad inside an MPE zone", message);
        else if (soundingNotes() == 0)
            problem ("pad expression while no note sounds", message);
        lastController[{ port, channel, number }] = value;
    }
}

void MidiChecker::allReleased()
{
    for (const auto& [key, notes] : sounding)
        if (notes > 0)
            problems.push_back ("note " + std::to_string (key.second) + " still sounds on channel " + std::to_string (key.first));
    for (const auto& [key, value] : lastController)
        if (value != 0)
            problems.push_back ("controller " + std::to_string (std::get<2> (key)) + " left at " + std::to_string (value)
                                + " on channel " + std::to_string (std::get<1> (key)));
    for (const auto& [key, value] : lastPressure)
        if (value != 0)
            problems.push_back ("pressure left at " + std::to_string (value) + " on channel " + std::to_string (key.second));
    for (const auto& [key, value] : lastAftertouch)
        if (value != 0)
            problems.push_back ("aftertouch left at " + std::to_string (value) + " for note " + std::to_string (key.second));
}
