#pragma once

#include "ConnectionKeeper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The "MIDI to" button: its menu lists, under each of the program's output
// ports, the sequencer's destinations by client and port name, ticked where
// chosen. Ticking one connects it and keeps the choice; unticking forgets it
// and ends the connection if the program made it. Chosen destinations that
// are not there now are listed too, so they can be unticked. With the
// input's keeper, and its port made, a last section "MIDI from" lists the
// sources the input may hear, the same way.
class MidiToMenu final : public juce::TextButton
{
public:
    explicit MidiToMenu (ConnectionKeeper& keeperToUse, ConnectionKeeper* inputKeeper = nullptr);

    // The menu as things stand; its item ids are for itemChosen().
    juce::PopupMenu makeMenu();
    // Does what choosing an item of the menu made last means; 0 does nothing.
    void itemChosen (int itemId);

    static const char* const noSequencerText;
    static const char* const absentSuffix;
    static const char* const connectedOutsideSuffix;
    static const char* const hardwareSuffix;

private:
    void clicked() override;

    void addSection (juce::PopupMenu& menu, ConnectionKeeper& sectionKeeper, MidiIO::Port port, const juce::String& header,
                     const char* noneText);

    struct Item
    {
        ConnectionKeeper* keeper;
        MidiIO::Port port;
        juce::String name;
        bool chosen;
    };

    ConnectionKeeper& keeper;
    ConnectionKeeper* const input;
    // The items of the last menu made; an item's id is its index + 1.
    std::vector<Item> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiToMenu)
};
