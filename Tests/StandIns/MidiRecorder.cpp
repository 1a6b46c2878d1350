/*
 * Collects the messages a MidiIO reports to its observers, in order of arrival, so tests can read
 * them back raw or as text. It registers itself on construction and unregisters on destruction, so
 * the MidiIO must outlive it. One mutex guards the list, and readers get copies.
 */
#include "MidiRecorder.h"

MidiRecorder::MidiRecorder (MidiIO& midiToWatch) : midi (midiToWatch)
{
    midi.addObserver (this);
}

MidiRecorder::~MidiRecorder()
{
    midi.removeObserver (this);
}

void MidiRecorder::midiSent (MidiIO::Port port, const juce::MidiMessage& message, bool portOpen)
{
    std::lock_guard<std::mutex> lock (mutex);
    // Stored whatever portOpen says, so a test must check that flag itself; describe() leaves it
    // out.
    sent.push_back ({ port, message, portOpen });
}

std::vector<MidiRecorder::Sent> MidiRecorder::messages() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return sent;
}

std::vector<std::string> MidiRecorder::lines() const
{
    std::vector<std::string> result;
    // messages() locks and returns a copy; holding the non-recursive mutex here too would lock it
    // twice.
    for (const auto& s : messages())
        result.push_back (describe (s));
    return result;
}

void MidiRecorder::clear()
{
    std::lock_guard<std::mutex> lock (mutex);
    sent.clear();
}

size_t MidiRecorder::size() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return sent.size();
}

std::string MidiRecorder::describe (const Sent& s)
{
    const auto& m = s.message;
    std::string text = s.port == MidiIO::Port::main ? "main" : "exp";
    text += " ch" + std::to_string (m.getChannel()) + " ";

    // The flags keep a note-on with velocity 0 distinct from a real note-off: bytes 90 3C 00 give
    // "on 60 v0".
    if (m.isNoteOn (true))
        text += "on " + std::to_string (m.getNoteNumber()) + " v" + std::to_string (m.getVelocity());
    else if (m.isNoteOff (false))
        text += "off " + std::to_string (m.getNoteNumber()) + " v" + std::to_string (m.getVelocity());
    else if (m.isAftertouch())
        text += "poly " + std::to_string (m.getNoteNumber()) + "=" + std::to_string (m.getAfterTouchValue());
    else if (m.isController())
        text += "cc " + std::to_string (m.getControllerNumber()) + "=" + std::to_string (m.getControllerValue());
    else if (m.isChannelPressure())
        text += "pressure " + std::to_string (m.getChannelPressureValue());
    else if (m.isPitchWheel())
        text += "bend " + std::to_string (m.getPitchWheelValue());
    else
        text += m.getDescription().toStdString();
    return text;
}
