#pragma once

#include "MantaData.h"
#include "MidiIO.h"

// The settings that decide where a note's messages go: its channel, the
// controller its expression takes and the port. The engine plays with the
// routing that was in force when the notes now sounding started; when the
// settings change, those notes end first, on the routing they started with,
// so no note and no controller is left hanging on a channel or port nothing
// will send to again.
struct NoteRouting
{
    ExpressionMode expressionMode = ExpressionMode::polyAftertouch;
    PolyMono polyMono = PolyMono::polyphonic;
    int channelsPerNote = 8;    // "Multi channel CC": channels 1..n; MPE: member channels 2..n + 1
    int controller = -1;        // -1: channel pressure
    bool highResolution = false;
    int expressionChannel = 1;  // "CC one channel"
    MidiIO::Port controllerPort = MidiIO::Port::main;
    // A tuning is loaded that needs a channel per note, but the mode sends
    // every note on one channel: its notes sound untuned.
    bool tuningUnplayable = false;
    // The bend range a tuning plays with (MPE members' or "Multi channel
    // CC"'s), 0 while no tuning plays.
    int bendRange = 0;
    // Which tuning plays: notes started under another end first. 0 while none plays.
    int tuning = 0;

    static constexpr int mpeManagerChannel = 1;
    static constexpr int mpeMaxMemberChannels = 15;

    // The routing the settings give now. Settings a mode does not use keep
    // their neutral values, so changing them changes no routing.
    static NoteRouting of (const MantaData& data)
    {
        NoteRouting r;
        r.expressionMode = checkedMode (data.expressionMode.load());
        r.polyMono = checkedMode (data.polyMono.load());

        const bool mpe = r.expressionMode == ExpressionMode::mpe;
        const bool controllers = r.expressionMode == ExpressionMode::ccOneChannel
                                 || r.expressionMode == ExpressionMode::multiChannelCc;
        r.channelsPerNote = mpe ? juce::jlimit (1, mpeMaxMemberChannels, data.mpeMembers.load())
                                : r.hasChannelPerNote() ? juce::jlimit (1, 16, data.numMultiChannels.load())
                                                        : 0;
        r.controller = controllers ? data.ccToUse.load() : -1;
        r.highResolution = controllers && data.hirescc.load() && r.controller != -1;
        r.expressionChannel = r.expressionMode == ExpressionMode::ccOneChannel ? juce::jlimit (1, 16, data.expChan.load()) : 0;
        // A note's messages stay together on the main port in MPE.
        r.controllerPort = controllers && data.exprOut.load() ? MidiIO::Port::expression : MidiIO::Port::main;

        const bool tuned = data.tuning.needsBends();
        r.tuningUnplayable = tuned && ! r.hasChannelPerNote();
        if (tuned && r.hasChannelPerNote())
        {
            r.bendRange = juce::jlimit (1, 96, mpe ? data.mpeBendRange.load() : data.multiBendRange.load());
            r.tuning = data.tuning.generation();
        }
        return r;
    }

    bool playsTuning() const { return bendRange != 0; }

    bool hasChannelPerNote() const { return givesEachNoteItsChannel (expressionMode); }

    bool operator== (const NoteRouting& o) const
    {
        return expressionMode == o.expressionMode && polyMono == o.polyMono && channelsPerNote == o.channelsPerNote
               && controller == o.controller && highResolution == o.highResolution
               && expressionChannel == o.expressionChannel && controllerPort == o.controllerPort
               && tuningUnplayable == o.tuningUnplayable && bendRange == o.bendRange && tuning == o.tuning;
    }
    bool operator!= (const NoteRouting& o) const { return ! (*this == o); }
};
