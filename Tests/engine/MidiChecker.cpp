/*
 * Replays a MIDI stream into a model of the receiver and adds a line of text to problems for each
 * rule a message breaks. Each message enters through midiSent, which settles what earlier messages
 * left open, then updates the model by message type. The set of sounding notes is what most rules
 * are judged against. The verdict on the last note to end waits for the next message, so a run has
 * to finish with allReleased.
 */
#include "MidiChecker.h"

MidiChecker::MidiChecker (std::set<int> sliderControllerNumbers) : sliderControllers (std::move (sliderControllerNumbers))
{
    // 127 is the null parameter number: until a sender selects a parameter, controller 6 is not
    // taken as data entry.
    rpnMsb.fill (127);
    rpnLsb.fill (127);
    bendRange.fill (2); // what a receiver assumes until told
    // The centre of the 14-bit bend range, which means no bend.
    bend.fill (8192);
}

MidiChecker::MidiChecker (MidiIO& midiToWatch, std::set<int> sliderControllerNumbers)
    : MidiChecker (std::move (sliderControllerNumbers))
{
    // The destructor calls removeObserver on this object, so it has to outlive the checker.
    midi = &midiToWatch;
    midi->addObserver (this);
}

// Entries stay after the note-off, so a released key still gives the pitch of its latest start;
// -1000 means it was never started.
double MidiChecker::pitchOf (int channel, int key) const
{
    const auto found = startPitch.find ({ channel, key });
    return found == startPitch.end() ? -1000.0 : found->second;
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
    for (const auto& key : sounding)
        if (key.first == channel)
            ++count;
    return count;
}

bool MidiChecker::aMemberChannelIsFree() const
{
    // Members begin at channel 2: with 5 members these are channels 2 to 6, and without a zone the
    // loop does not run.
    for (int channel = 2; channel <= zoneMembers + 1; ++channel)
        if (notesOnChannel (channel) == 0)
            return true;
    return false;
}

int MidiChecker::soundingNotes() const
{
    return static_cast<int> (sounding.size());
}

void MidiChecker::midiSent (MidiIO::Port port, const juce::MidiMessage& message, bool)
{
    const auto* bytes = message.getRawData();
    // Byte 0 is the status byte, whose high bit is set by design, so the scan starts after it.
    for (int i = 1; i < message.getRawDataSize(); ++i)
        if (bytes[i] > 127)
            problem ("a data byte above 127", message);

    const int channel = message.getChannel();
    // The port keeps only controller and pressure values apart; notes, bends and parameter numbers
    // are held by channel for both ports together.
    const int portNumber = port == MidiIO::Port::main ? 0 : 1;
    // Has to run before this message changes the stored values, because it judges what the last
    // note-off left.
    checkAfterTheLastNote (&message);

    // A pressure sent ahead of its note must be followed by that note-on.
    if (! pressureAwaitingNote.empty() && ! (message.isNoteOn() && pressureAwaitingNote.count (channel) != 0))
    {
        problem ("MPE pressure not followed by its note-on", message);
        // Reports the lapse once. If this message is itself an early pressure, it is entered again
        // below and waits for its own note-on.
        pressureAwaitingNote.clear();
    }

    if (message.isNoteOn())
    {
        pressureAwaitingNote.erase (channel);
        if (zoneMembers > 0)
        {
            // Tested before the note is inserted, so only earlier notes count. With members 2 and
            // 3, a second note on 2 is a problem while 3 is empty, but not once both are taken.
            if (! inZone (channel))
                problem ("an MPE note outside the member channels", message);
            else if (notesOnChannel (channel) > 0 && aMemberChannelIsFree())
                problem ("an MPE note shares a member channel while another is free", message);
        }
        if (! sounding.insert ({ channel, message.getNoteNumber() }).second)
            problem ("a note-on for a note already sounding", message);
        const auto c = static_cast<size_t> (channel);
        // Bend 12288 under a range of 2 starts key 60 at 60 + 4096 * 2 / 8192 = 61. Later bends do
        // not alter the stored pitch.
        startPitch[{ channel, message.getNoteNumber() }] = message.getNoteNumber() + (bend[c] - 8192) * bendRange[c] / 8192.0;
    }
    else if (message.isPitchWheel())
    {
        // The same bend again moves nothing.
        if (notesOnChannel (channel) > 0 && message.getPitchWheelValue() != bend[static_cast<size_t> (channel)])
            problem ("a bend moved a sounding note", message);
        bend[static_cast<size_t> (channel)] = message.getPitchWheelValue();
    }
    else if (message.isNoteOff())
    {
        noteOff (channel, message.getNoteNumber(), message);
    }
    else if (message.isAftertouch())
    {
        if (sounding.count ({ channel, message.getNoteNumber() }) == 0)
            problem ("aftertouch for a note that is not sounding", message);
        lastAftertouch[{ channel, message.getNoteNumber() }] = message.getAfterTouchValue();
    }
    else if (message.isChannelPressure())
    {
        // Outside a zone it is enough that a note sounds on some channel, not necessarily on this
        // one.
        if (inZone (channel) && notesOnChannel (channel) == 0)
            pressureAwaitingNote.insert (channel);
        else if (notesOnChannel (channel) == 0 && soundingNotes() == 0)
            problem ("pressure while no note sounds", message);
        lastPressure[{ portNumber, channel }] = message.getChannelPressureValue();
    }
    else if (message.isController())
    {
        controller (portNumber, channel, message.getControllerNumber(), message.getControllerValue(), message);
    }
}

void MidiChecker::noteOff (int channel, int note, const juce::MidiMessage& message)
{
    if (sounding.erase ({ channel, note }) == 0)
    {
        problem ("a note-off for a note that is not sounding", message);
        return;
    }

    // A note's expression ends at 0 before the note does, also when the
    // same note starts again at once.
    if (const auto at = lastAftertouch.find ({ channel, note }); at != lastAftertouch.end())
    {
        if (at->second != 0)
            problem ("a note ended with its aftertouch at " + std::to_string (at->second), message);
        // Dropped with the note, so allReleased does not report it a second time.
        lastAftertouch.erase (at);
    }

    // When the last note ends, the verdict is put off, and the note-off is kept because the report
    // quotes it. While others sound, a channel that has just emptied is judged at once, but only
    // with a channel per note.
    if (soundingNotes() == 0)
    {
        lastNoteEnded = true;
        lastNoteKey = { channel, note };
        lastNoteOff = message;
    }
    else if (perNoteChannels && notesOnChannel (channel) == 0)
        expressionLeftOn (channel, "its note ended", message);
}

// Waits, drops the matter or judges it, depending on the next message; null means that none will
// come, so nothing can excuse what was left.
void MidiChecker::checkAfterTheLastNote (const juce::MidiMessage* next)
{
    if (! lastNoteEnded)
        return;
    // A note struck again has its bend and pressure go out before its
    // note-on: what the note-off left is judged after them, as it was.
    if (next != nullptr && (next->isPitchWheel() || next->isChannelPressure()) && next->getChannel() == lastNoteKey.first)
    {
        // Copied at the first delaying message only, before midiSent stores its value. If the
        // note-off left pressure at 40, a pressure of 0 and then a different note follow, the 40
        // is still reported.
        if (! leftAtLastNoteOff)
            leftAtLastNoteOff = std::make_pair (lastController, lastPressure);
        return;
    }
    lastNoteEnded = false;
    const bool struckAgain = next != nullptr && next->isNoteOn() && next->getChannel() == lastNoteKey.first
                             && next->getNoteNumber() == lastNoteKey.second;
    if (! struckAgain)
    {
        if (leftAtLastNoteOff)
        {
            // expressionLeftOn reads the members, so the copy takes their place for the call and
            // is swapped out again afterwards.
            std::swap (lastController, leftAtLastNoteOff->first);
            std::swap (lastPressure, leftAtLastNoteOff->second);
        }
        expressionLeftOn (0, "the last note ended", lastNoteOff);
        if (leftAtLastNoteOff)
        {
            std::swap (lastController, leftAtLastNoteOff->first);
            std::swap (lastPressure, leftAtLastNoteOff->second);
        }
    }
    // Cleared on both paths; a leftover copy would be taken for the state at the next last
    // note-off.
    leftAtLastNoteOff.reset();
}

// Pad expression above 0 on a channel (0: on any channel).
void MidiChecker::expressionLeftOn (int channel, const std::string& when, const juce::MidiMessage& message)
{
    for (const auto& [key, value] : lastController)
        if (value != 0 && (channel == 0 || std::get<1> (key) == channel))
            problem ("controller " + std::to_string (std::get<2> (key)) + " left at " + std::to_string (value) + " on channel "
                         + std::to_string (std::get<1> (key)) + " when " + when,
                     message);
    for (const auto& [key, value] : lastPressure)
        if (value != 0 && (channel == 0 || key.second == channel))
            problem ("pressure left at " + std::to_string (value) + " on channel " + std::to_string (key.second) + " when " + when,
                     message);
}

void MidiChecker::controller (int port, int channel, int number, int value, const juce::MidiMessage& message)
{
    // The zone announcement: RPN 6 on the manager channel; the bend range: RPN 0.
    const auto c = static_cast<size_t> (channel);
    // On channel 1, 101 = 0, 100 = 6 and 6 = 5 announce a zone of five members. After 101 = 127,
    // controller 6 is treated like any other controller.
    if (number == 101 || number == 100 || (number == 6 && rpnMsb[c] != 127))
    {
        if (number == 101)
            rpnMsb[c] = value;
        else if (number == 100)
            rpnLsb[c] = value;
        else if (rpnMsb[c] == 0 && rpnLsb[c] == 0)
        {
            if (value != bendRange[c] && notesOnChannel (channel) > 0)
                problem ("the bend range changed over a sounding note", message);
            bendRange[c] = value;
        }
        else if (channel == 1 && rpnMsb[c] == 0 && rpnLsb[c] == 6)
        {
            // A zone regroups the channels, so a note on whichever channel counts here, while the
            // bend range concerns its own channel alone.
            if (value != zoneMembers && soundingNotes() > 0)
                problem ("the MPE zone changed over sounding notes", message);
            // 0 closes the zone, and the member channel checks stop with it.
            zoneMembers = value;
            ++zoneAnnouncements;
        }
        // Parameter messages never count as pad expression, so they may be sent in silence and
        // leave nothing to return to 0.
        return;
    }
    if (number == 123)
        return; // all notes off: the program ends its own notes one by one as well
    // Slider values are not stored, so they may rest at any position after the notes end.
    if (sliderControllers.count (number) != 0)
        return;

    // Even a value of 0 is reported when no note sounds, so a pad's controller has to return to 0
    // before the last note-off.
    if (zoneMembers > 0)
        problem ("a controller from a pad inside an MPE zone", message);
    else if (soundingNotes() == 0)
        problem ("pad expression while no note sounds", message);
    lastController[{ port, channel, number }] = value;
}

void MidiChecker::allReleased()
{
    // Settles the pending verdict first. The loops below look at the final values, so a value left
    // at the last note-off and never returned to 0 appears in both.
    checkAfterTheLastNote (nullptr);
    for (const auto& key : sounding)
        problems.push_back ("note " + std::to_string (key.second) + " still sounds on channel " + std::to_string (key.first));
    for (const auto& [key, value] : lastController)
        if (value != 0)
            problems.push_back ("controller " + std::to_string (std::get<2> (key)) + " left at " + std::to_string (value)
                                + " on channel " + std::to_string (std::get<1> (key)));
    for (const auto& [key, value] : lastPressure)
        if (value != 0)
            problems.push_back ("pressure left at " + std::to_string (value) + " on channel " + std::to_string (key.second));
    // Ended notes took their entries with them, so what remains belongs to notes still sounding or
    // to keys that were not sounding when the aftertouch came.
    for (const auto& [key, value] : lastAftertouch)
        if (value != 0)
            problems.push_back ("aftertouch left at " + std::to_string (value) + " for note " + std::to_string (key.second));
}
