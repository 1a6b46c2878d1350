/*
 * Builds the popup of MIDI connections and turns a chosen entry into a change on the keeper it
 * came from. makeMenu() empties the item list and refills it section by section, and the ids it
 * gives the menu are positions in that list. The menu is shown asynchronously, so itemChosen()
 * runs later and looks the id up in the list as the last makeMenu() left it.
 */
#include "MidiToMenu.h"

const char* const MidiToMenu::noSequencerText = "No MIDI sequencer on this system: nothing can be connected";
const char* const MidiToMenu::absentSuffix = " (absent)";
const char* const MidiToMenu::connectedOutsideSuffix = " (connected outside Padweave)";
const char* const MidiToMenu::hardwareSuffix = " (device)";

MidiToMenu::MidiToMenu (ConnectionKeeper& keeperToUse, ConnectionKeeper* inputKeeper)
    : juce::TextButton ("MIDI to"), keeper (keeperToUse), input (inputKeeper)
{
    setComponentID ("midiToButton");
    setTooltip ("Where the MIDI goes: tick a synthesiser for each output; Padweave connects it whenever it is there");
}

juce::PopupMenu MidiToMenu::makeMenu()
{
    items.clear();
    juce::PopupMenu menu;
    if (! keeper.hasSequencer())
        menu.addItem (juce::PopupMenu::Item (noSequencerText).setEnabled (false));

    for (const auto port : { MidiIO::Port::main, MidiIO::Port::expression })
        addSection (menu, keeper, port, MidiIO::portName (port), "No destination");
    // Without the input port (no sequencer to make it on) there is nothing to hear from.
    if (input != nullptr && input->hasPort (MidiIO::Port::main))
        addSection (menu, *input, MidiIO::Port::main, "MIDI from: " + input->nameOf (MidiIO::Port::main), "No source");
    return menu;
}

void MidiToMenu::addSection (juce::PopupMenu& menu, ConnectionKeeper& sectionKeeper, MidiIO::Port port, const juce::String& header,
                             const char* noneText)
{
    menu.addSectionHeader (header);
    const auto entries = sectionKeeper.entries (port);
    if (entries.empty())
        menu.addItem (juce::PopupMenu::Item (noneText).setEnabled (false));

    for (const auto& entry : entries)
    {
        auto shown = entry.name;
        // An absent destination gets this suffix alone, even when it is hardware.
        if (! entry.present)
            shown << absentSuffix;
        else if (entry.hardware)
            shown << hardwareSuffix;
        if (entry.connected && ! entry.madeHere && ! entry.chosen)
            shown << connectedOutsideSuffix;

        // Stored before the id is taken from the size, so the first entry gets id 1 and 0 stays
        // free for a dismissed menu. Numbering runs on across sections, which lets the id alone
        // find the keeper and port. The bare name is kept, without the suffixes shown.
        items.push_back ({ &sectionKeeper, port, entry.name, entry.chosen });
        menu.addItem (static_cast<int> (items.size()), shown, true, entry.chosen);
    }
}

void MidiToMenu::itemChosen (int itemId)
{
    if (itemId < 1 || itemId > static_cast<int> (items.size()))
        return;
    const auto& item = items[static_cast<size_t> (itemId - 1)];
    // This is the state when the menu was built, so choosing reverses the tick the user saw.
    if (item.chosen)
        item.keeper->untick (item.port, item.name);
    else
        item.keeper->tick (item.port, item.name);
}

void MidiToMenu::clicked()
{
    // The menu can outlive the button, hence the safe pointer.
    makeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                              [safe = juce::Component::SafePointer<MidiToMenu> (this)] (int itemId) {
                                  if (safe != nullptr)
                                      safe->itemChosen (itemId);
                              });
}
