// The "MIDI to" menu: the sequencer's destinations per output port, ticked
// where chosen, and the choices kept for the next start.

#include "EditorTestHelpers.h"
#include "LastSettingsFile.h"
#include "MainComponent.h"
#include "MidiToMenu.h"
#include "TestTime.h"
#include "TestFolder.h"
#include "VirtualManta.h"
#include "VirtualSequencer.h"

#include <gtest/gtest.h>

namespace
{
using Port = MidiIO::Port;

using namespace virtualdestinations;

// The menu as lines: "# heading", "[x] ticked", "[ ] not ticked", "(text)" disabled.
std::vector<std::string> linesOf (const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Headings are tested first so that they are listed as headings whatever their enabled
        // state.
        if (item.isSectionHeader)
            lines.push_back ("# " + item.text.toStdString());
        else if (! item.isEnabled)
            lines.push_back ("(" + item.text.toStdString() + ")");
        else
            lines.push_back ((item.isTicked ? "[x] " : "[ ] ") + item.text.toStdString());
    }
    return lines;
}

// The id of the menu's item whose text starts with the destination's name.
int idOf (const juce::PopupMenu& menu, Port port, const juce::String& name)
{
    // The same destination can stand under both outputs, so items count only after the port's
    // heading, and the next heading ends the search. Only the start of the text is matched because
    // a note such as "(device)" may follow the name.
    bool inPort = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            inPort = item.text == MidiIO::portName (port);
        else if (inPort && item.itemID != 0 && item.text.startsWith (name))
            return item.itemID;
    }
    // Throwing fails the test here; an id of 0 would be taken by itemChosen as a dismissed menu
    // and change nothing.
    throw std::runtime_error ("no item " + name.toStdString());
}

class MidiToMenuTest : public ::testing::Test
{
protected:
    // Declared first so that it outlives the keeper holding one of its clients, as the keeper
    // outlives the menu.
    VirtualSequencer sequencer;
    ConnectionKeeper keeper { sequencer.makeClient(), { { Port::main, mainOut }, { Port::expression, expOut } } };
    MidiToMenu menu { keeper };
};
} // namespace

TEST_F (MidiToMenuTest, ListsEveryDestinationPerPortWithWhatIsChosenAndWhatIsAbsent)
{
    for (const auto& destination : { fluid, usbSynth, through })
        sequencer.addDestination (destination);
    // A link the keeper did not make: it is noted behind the name but not ticked, and only under
    // the port it starts from.
    sequencer.connectOutside (mainOut, through.address);
    keeper.choose (Port::main, { fluid.name(), "Surge XT:in" });
    // A choice may be the part of the name before the colon; it still ticks the full entry below.
    keeper.choose (Port::expression, { "MicroFreak" });
    // The menu shows what the keeper saw at its last look, so this comes after the destinations
    // and links are set up.
    keeper.look();

    EXPECT_EQ (linesOf (menu.makeMenu()), (std::vector<std::string> {
                                              "# MantaMainOut",
                                              "[x] FLUID Synth:Synth input port",
                                              "[ ] MicroFreak:MicroFreak MIDI 1 (device)",
                                              "[ ] Midi Through:Midi Through Port-0 (connected outside Padweave)",
                                              "[x] Surge XT:in (absent)",
                                              "# MantaExpOut",
                                              "[ ] FLUID Synth:Synth input port",
                                              "[x] MicroFreak:MicroFreak MIDI 1 (device)",
                                              "[ ] Midi Through:Midi Through Port-0",
                                          }));
}

TEST_F (MidiToMenuTest, TickingConnectsAndUntickingDisconnectsWhatItMade)
{
    sequencer.addDestination (fluid);
    keeper.look();

    auto shown = menu.makeMenu();
    menu.itemChosen (idOf (shown, Port::expression, fluid.name()));
    EXPECT_EQ (keeper.chosen (Port::expression), juce::StringArray (fluid.name()));
    EXPECT_TRUE (keeper.chosen (Port::main).isEmpty());
    // Choosing only records the wish; the link is made by this look.
    keeper.look();
    EXPECT_EQ (sequencer.links(), (std::set<VirtualSequencer::Link> { { expOut, fluid.address } }));

    // Built anew because a menu keeps the ticks it was made with. The same item is chosen again
    // below and, being ticked now, is taken away.
    shown = menu.makeMenu();
    EXPECT_EQ (linesOf (shown), (std::vector<std::string> { "# MantaMainOut", "[ ] FLUID Synth:Synth input port",
                                                            "# MantaExpOut", "[x] FLUID Synth:Synth input port" }));
    menu.itemChosen (idOf (shown, Port::expression, fluid.name()));
    keeper.look();
    EXPECT_TRUE (keeper.chosen (Port::expression).isEmpty());
    EXPECT_TRUE (sequencer.links().empty());

    menu.itemChosen (0); // the menu dismissed
    // An id that the menu did not hand out is ignored like a dismissal.
    menu.itemChosen (99);
    EXPECT_TRUE (keeper.chosen (Port::main).isEmpty());
}

TEST_F (MidiToMenuTest, AnAbsentChoiceCanBeUnticked)
{
    keeper.choose (Port::main, { "Surge XT:in" });
    const auto shown = menu.makeMenu();
    // No look has run, so nothing is known to be present: the choice is listed as absent, and the
    // other port, with neither choice nor destination, gets the disabled line.
    EXPECT_EQ (linesOf (shown), (std::vector<std::string> { "# MantaMainOut", "[x] Surge XT:in (absent)", "# MantaExpOut",
                                                            "(No destination)" }));
    menu.itemChosen (idOf (shown, Port::main, "Surge XT:in"));
    EXPECT_TRUE (keeper.chosen (Port::main).isEmpty());
}

TEST (MidiToMenuWithout, ASequencerSaysSo)
{
    // Even with a null client and no ports given, the keeper stores choices, and the menu lists
    // them as absent.
    ConnectionKeeper keeper (nullptr, {});
    keeper.choose (Port::main, { "FLUID Synth" });
    MidiToMenu menu (keeper);
    EXPECT_EQ (linesOf (menu.makeMenu()),
               (std::vector<std::string> { std::string ("(") + MidiToMenu::noSequencerText + ")", "# MantaMainOut",
                                           "[x] FLUID Synth (absent)", "# MantaExpOut", "(No destination)" }));
}

TEST (LastSettings, MidiDestinationsAreKeptPerPortAndAnOlderFileLoadsUnchanged)
{
    const TestFolder folder { "padweave-midito" };
    const auto memory = folder.getChildFile ("Padweave.settings");
    // As a version without MIDI connections wrote it.
    ASSERT_TRUE (memory.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                         "  <VALUE name=\"lastSettingsFile\" val=\"/home/me/evening.manta\"/>\n"
                                         "  <VALUE name=\"windowBounds\" val=\"10 20 600 600\"/>\n</PROPERTIES>\n"));
    // Quotes, an ampersand and angle brackets have a meaning in XML, so these names come back
    // whole only if they are escaped on writing.
    const juce::StringArray awkward { "Synth \"A\" & <B>:in 1", "FLUID*" };
    {
        // The block ends this object before the file is opened again, so what is read below comes
        // from the disk.
        LastSettingsFile kept (memory);
        EXPECT_EQ (kept.problemAtStart(), "");
        EXPECT_TRUE (kept.midiDestinations ("MantaMainOut").isEmpty());
        EXPECT_EQ (kept.rememberMidiDestinations ("MantaMainOut", awkward), "");
        EXPECT_EQ (kept.rememberMidiDestinations ("MantaExpOut", { "MicroFreak" }), "");
    }
    LastSettingsFile again (memory);
    EXPECT_EQ (again.midiDestinations ("MantaMainOut"), awkward);
    EXPECT_EQ (again.midiDestinations ("MantaExpOut"), juce::StringArray ("MicroFreak"));
    EXPECT_EQ (again.file(), juce::File ("/home/me/evening.manta"));
    EXPECT_EQ (again.windowBounds(), juce::Array<int> ({ 10, 20, 600, 600 }));

    EXPECT_EQ (again.rememberMidiDestinations ("MantaMainOut", {}), "");
    EXPECT_TRUE (LastSettingsFile (memory).midiDestinations ("MantaMainOut").isEmpty());
    // Without a file there is nothing to read, and the answer is an empty list rather than a
    // failure.
    EXPECT_TRUE (LastSettingsFile().midiDestinations ("MantaMainOut").isEmpty());
}

TEST (MidiToPanel, ShowsTheChoicesOfTheLastRunAndKeepsNewOnes)
{
    virtualmanta::reset();
    const TestFolder folder { "padweave-midito" };
    const auto memory = folder.getChildFile ("Padweave.settings");
    // Stored by a temporary object before the instrument starts, as an earlier run would have left
    // it. The asterisk makes it a pattern, and further down it ticks the entry with the full name.
    LastSettingsFile (memory).rememberMidiDestinations ("MantaMainOut", { "FLUID*" });

    VirtualSequencer sequencer;
    sequencer.addDestination (fluid);
    sequencer.addDestination (usbSynth);
    Instrument::Options options;
    options.memory = memory;
    // The lambda holds a reference, so sequencer is declared outside the instrument's block and
    // outlives it.
    options.makeSequencer = [&sequencer] { return sequencer.makeClient(); };
    {
        Instrument instrument (options);
        MainContentComponent panel (instrument);
        auto& menu = dynamic_cast<MidiToMenu&> (button (panel, "midiToButton"));
        const auto topBarArea = control<juce::Component> (panel, "topBar").getLocalBounds();
        EXPECT_TRUE (topBarArea.contains (menu.getBounds()));
        EXPECT_FALSE (menu.getBounds().intersects (control<juce::Component> (panel, "stateArea").getBounds()));

        // The keeper's first look, on its own thread, finds the destinations.
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (testtime::limitMs (2000));
        auto shown = menu.makeMenu();
        // Two headings with two destinations under each make six lines; fewer means the look has
        // not come yet. The deadline keeps a failure from looping for ever.
        while (linesOf (shown).size() < 6 && juce::Time::getMillisecondCounter() < deadline)
        {
            juce::Thread::sleep (1);
            shown = menu.makeMenu();
        }
        ASSERT_EQ (linesOf (shown)[1], "[x] FLUID Synth:Synth input port");

        menu.itemChosen (idOf (shown, Port::main, usbSynth.name()));
        menu.itemChosen (idOf (shown, Port::expression, fluid.name()));
        // This entry is ticked through the stored pattern, so choosing it removes the pattern
        // itself and leaves only the destination ticked two lines above. All three ids come from
        // one menu and have to stay valid while the choices change.
        menu.itemChosen (idOf (shown, Port::main, fluid.name()));
    }
    // Opened after the block has ended the panel and the instrument, so it shows what a next start
    // would find.
    LastSettingsFile kept (memory);
    EXPECT_EQ (kept.midiDestinations ("MantaMainOut"), juce::StringArray (usbSynth.name()));
    EXPECT_EQ (kept.midiDestinations ("MantaExpOut"), juce::StringArray (fluid.name()));
}

// With the input's keeper the menu ends with the sources "MantaIn" may hear;
// ticking one there connects it to the input, and the outputs are untouched.
TEST (MidiFromMenu, ListsSourcesAndTickingOneConnectsItToTheInput)
{
    VirtualSequencer sequencer;
    sequencer.addDestination (fluid);
    sequencer.addSource (footController);
    ConnectionKeeper outputs { sequencer.makeClient(), { { Port::main, mainOut }, { Port::expression, expOut } } };
    // seenFromInput turns the client round: sources appear where the keeper expects destinations,
    // and choosing one links the source to mantaIn, as the set of links below shows.
    ConnectionKeeper input { seenFromInput (sequencer.makeClient(), mantaIn.first), { { Port::main, mantaIn } } };
    // Takes the place of the port's own name in the heading, which for Port::main would be that of
    // the output.
    input.nameOf = [] (Port) { return juce::String ("MantaIn"); };
    outputs.look();
    input.look();
    MidiToMenu menu (outputs, &input);

    auto shown = menu.makeMenu();
    EXPECT_EQ (linesOf (shown), (std::vector<std::string> { "# MantaMainOut", "[ ] FLUID Synth:Synth input port", "# MantaExpOut",
                                                            "[ ] FLUID Synth:Synth input port", "# MIDI from: MantaIn",
                                                            "[ ] FCB1010:FCB1010 MIDI 1 (device)" }));
    // idOf looks for a heading that is exactly a port's name, which "MIDI from: MantaIn" is not,
    // so the item is searched by its text alone. The id stays 0 if it is missing.
    int footId = 0;
    for (juce::PopupMenu::MenuItemIterator it (shown); it.next();)
        if (it.getItem().text.startsWith (footController.name()))
            footId = it.getItem().itemID;
    ASSERT_NE (footId, 0);
    menu.itemChosen (footId);
    input.look();
    outputs.look();
    EXPECT_EQ (input.chosen (Port::main), juce::StringArray (footController.name()));
    // Both keepers call their port main, so this shows that the item's id leads to the input's
    // keeper alone.
    EXPECT_TRUE (outputs.chosen (Port::main).isEmpty());
    EXPECT_EQ (sequencer.links(), (std::set<VirtualSequencer::Link> { { footController.address, mantaIn } }));
    EXPECT_EQ (linesOf (menu.makeMenu()).back(), "[x] FCB1010:FCB1010 MIDI 1 (device)");
}
