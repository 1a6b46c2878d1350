/*
 * Binds the window's boxes, buttons and labels to the engine object manta and the settings in
 * manta.data. A user action enters through comboBoxChanged or buttonClicked, which run a handler
 * inside status.reportErrorsOf; the handler stores the new value in the settings and, for some of
 * them, calls panic. Loading a file goes the other way, from the settings back to the controls,
 * without notifications. The value editMode, 1 to 4, selects which of four editors fills the lower
 * area, and showEditor reads it again on each resize. Connecting starts the engine's thread, and
 * the destructor stops it.
 */
#include "MainComponent.h"

#include <iostream>

namespace
{
const juce::Colour paleGoldenrod (0xffeee8aa);
const juce::Colour lightGrey (0xffd3d3d3);
const juce::Colour lightBlue (0xffadd8e6);
const juce::Colour lightSteelBlue (0xffb0c4de);
const juce::Colour lightGoldenrodYellow (0xfffafad2);
const juce::Colour lightGreen (0xff90ee90);
const juce::Colour black (0xff000000);

// The four editor buttons share this non-zero radio group, so JUCE turns the others off when one
// is turned on.
constexpr int editorSelectorGroup = 1;

// Indexed by edit mode minus 1, so the order has to follow the cases 1 to 4 of showEditor.
const char* const editorHints[] = {
    "double click to add or remove points",
    "drag to draw",
    "click to set LEDs. Use upleft & upright to specify isomorphic layout",
    "left click for leds, right click for semis, middle or shift click for 8ves"
};

// Both ends are included: first 1 and last 16 give 16 items. A last below first gives an empty
// list.
juce::StringArray numbered (const juce::String& prefix, int first, int last, const juce::String& suffix)
{
    juce::StringArray items;
    for (int i = first; i <= last; ++i)
        items.add (prefix + juce::String (i) + suffix);
    return items;
}

// Position and size are cut towards zero separately, so a right edge can fall short of the exact
// one: x 10.7 with width 20.6 becomes 10 and 20, ending at 30 instead of 31.3.
void setBoundsTruncated (juce::Component& component, double x, double y, double width, double height)
{
    component.setBounds (static_cast<int> (x), static_cast<int> (y), static_cast<int> (width), static_cast<int> (height));
}

// Cuts in the same way as setBoundsTruncated, so painted bands and controls computed from the same
// numbers start on the same pixel.
juce::Rectangle<int> truncatedRectangle (double x, double y, double width, double height)
{
    return { static_cast<int> (x), static_cast<int> (y), static_cast<int> (width), static_cast<int> (height) };
}

// Returns the index of the first equal entry, or -1 if there is none. The comparison is exact,
// also for fractional values, so it finds a value that was copied from the table but not one that
// was rounded on the way.
template <size_t N, typename T>
int indexIn (const T (&values)[N], T value)
{
    for (size_t i = 0; i < N; ++i)
        if (values[i] == value)
            return static_cast<int> (i);
    return -1;
}
} // namespace

MainContentComponent::MainContentComponent()
{
    tooltipWindow.setMillisecondsBeforeTipAppears (650);

    // The scheme is set only if the current look-and-feel is a V4 one; with another kind the cast
    // gives null and the colours stay as they are.
    if (auto* v4 = dynamic_cast<juce::LookAndFeel_V4*> (&getLookAndFeel()))
        v4->setColourScheme (juce::LookAndFeel_V4::getLightColourScheme());

    // Has to come before the connection attempt: setUpButtons writes "Connect" on connectButton
    // and would overwrite the serial number that connectToManta puts there.
    setUpComboBoxes();
    setUpButtons();

    for (auto* label : { &statusLabel, &expressionLabel, &layoutLabel })
        addAndMakeVisible (label);
    expressionLabel.setText ("Expression Settings", juce::dontSendNotification);
    layoutLabel.setText ("Layout and LED Settings", juce::dontSendNotification);

    std::cout << "main component constructed" << std::endl;

    // Both callbacks are in place before connectToManta starts the engine's thread, so an early
    // disconnection or message finds its receiver.
    manta.onDisconnected = [this] { mantaDisconnected(); };
    manta.data.status.onMessage = [this] (const juce::String& message) { showStatus (message); };

    connectButton.setToggleState (connectToManta(), juce::dontSendNotification);
    // Comes last because the change of size runs resized, which places the controls set up above
    // and shows the current editor.
    setSize (600, 600);
}

MainContentComponent::~MainContentComponent()
{
    // The exit flag is raised first and notify then ends a wait the thread may be in, so it can
    // see the flag at once. stopThread gives it 200 ms before ending it by force. The LEDs are
    // cleared only after that, when the engine no longer runs beside this call.
    manta.signalThreadShouldExit();
    manta.notify();
    manta.stopThread (200);
    manta.ClearPadAndButtonLEDs();
    // Both callbacks capture this, so they are emptied before the members they write to are
    // destroyed.
    manta.data.status.onMessage = nullptr;
    manta.onDisconnected = nullptr;
}

// Item ids count up from firstId, and JUCE reserves id 0 for no selection. The starting selection
// sends no notification, so it is only displayed: handleComboBox does not run and nothing is
// stored in the settings.
void MainContentComponent::setUpBox (juce::ComboBox& box, const juce::String& tooltip, const juce::StringArray& items,
                                     int selectedId, bool enabled, int firstId)
{
    addAndMakeVisible (box);
    box.setTooltip (tooltip);
    box.addItemList (items, firstId);
    box.addListener (this);
    box.setSelectedId (selectedId, juce::dontSendNotification);
    box.setEnabled (enabled);
}

void MainContentComponent::setUpComboBoxes()
{
    const auto channels = numbered ("ch ", 1, 16, "");
    setUpBox (channelBox, "Sets base midi channel", channels, 1);
    setUpBox (expChannelBox, "Sets expression midi channel", channels, 1);
    // The items have to keep the order of MantaSettings::thinningValues, because handleComboBox
    // uses the selected index in that table. Id 4 is index 3, the item "1".
    setUpBox (thinBox, "Amount change for a new message to be sent. based on 0-127 msb",
              { "0", "0.2", "0.5", "1", "2", "4", "8" }, 4);
    setUpBox (pollIntervalBox, "How often to check the manta for new events. Shorter times = more cpu.",
              numbered ("", 1, 6, "ms"), 1);
    // The order follows MantaSettings::controllerNumbers, not the numeric order: CC5 stands last.
    // Sorting these items without the table would send the wrong controller. The same holds for
    // slider1Box, and for ccToUseBox with padControllerNumbers.
    setUpBox (slider0Box, "Which CC number to attribute to top slider",
              { "Sli1 CC1 Modwh", "Sli1 CC2 Breath", "Sli1 CC3 Undef", "Sli1 CC4 Foot", "Sli1 CC7 Vol",
                "Sli1 CC10 Pan", "Sli1 CC11 Exp", "Sli1 CC5 Porta" }, 2);
    setUpBox (slider1Box, "Which CC number to attribute to lower slider",
              { "Sli2 CC1 Mod", "Sli2 CC2 Breath", "Sli2 CC3 Undef", "Sli2 CC4 Foot", "Sli2 CC7 Vol",
                "Sli2 CC10 Pan", "Sli2 CC11 Exp", "Sli2 CC5 Porta" }, 8);
    // With ids starting at 2, the id is the channel count itself: id 8 is "8 channel multi". The
    // box stays disabled until expression mode 3 is chosen.
    setUpBox (numMultiChannelsBox, "How many channels to use in multi channel expression mode",
              numbered ("", 2, 16, " channel multi"), 8, false, 2);
    setUpBox (expressionModeBox, "send pad coverage data as",
              { "Poly Aftertouch", "CC one channel", "Multi channel CC", "Off" }, 1);
    setUpBox (polyMonoBox, "poly/monophonic mode", { "Polyphonic", "Mono Legato", "Mono Retrig" }, 1);
    setUpBox (ccToUseBox, "Which CC number to send pad coverage data as",
              { "Pad CC1 Mod", "Pad CC2 Breath", "Pad CC3 Undef", "Pad CC4 Foot", "Pad CC7 Vol", "Pad CC10 Pan",
                "Pad CC11 Exp", "Pad Chan Press" }, 8, false);
    setUpBox (hiResBox, "hi res controllers?", { "7bit CC", "14bit CC" }, 1, false);
    setUpBox (expOutBox,
              "Exp Out sends expression messages to alternate midi output for separate processing.  Doesn't apply to PolyAfter",
              { "Normal", "Exp Out" }, 1, false);
    // The first item is a caption, not a command; handleFileBox returns to it after each choice so
    // that the same command can be chosen again.
    setUpBox (fileBox, "save and load settings", { "file", "save", "load" }, 1);
}

void MainContentComponent::setUpButton (juce::TextButton& button, const juce::String& text, const juce::String& tooltip)
{
    addAndMakeVisible (button);
    button.setButtonText (text);
    button.addListener (this);
    button.setTooltip (tooltip);
}

void MainContentComponent::setUpEditorSelector (juce::TextButton& button, const juce::String& text,
                                                const juce::String& tooltip)
{
    setUpButton (button, text, tooltip);
    button.setRadioGroupId (editorSelectorGroup);
    button.setConnectedEdges (juce::Button::ConnectedOnBottom);
    // A click lights the button by itself. Together with the radio group this means that clicking
    // the lit button leaves it lit.
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonOnColourId, lightBlue);
}

void MainContentComponent::setUpButtons()
{
    setUpEditorSelector (expGraphButton, "Exp Graph", "edit expression mapping on a line graph");
    setUpEditorSelector (expGraph2Button, "Exp Graph 2", "edit expression mapping on a drag mapper");
    setUpEditorSelector (isoLayoutButton, "Isomorphic Layout", "activate and set the iso note layout and attached led settings");
    setUpEditorSelector (freeLayoutButton, "Free Layout", "activate and set the free note layout and attached led settings");
    // Lights the button only. Without a notification buttonClicked does not run, so editMode keeps
    // the value it already has.
    expGraphButton.setToggleState (true, juce::dontSendNotification);

    setUpButton (fastVelButton, "Fast Vel Mode",
                 "Fast Vel mode uses first pad touch value as velocity. Manta Vel mode calculates a velocity based on first 2 pad values, so adds 6ms latency.");
    // The lit state runs opposite to the setting: the button is unlit while fastVel is true and
    // lit once a click makes it false.
    fastVelButton.setClickingTogglesState (true);
    fastVelButton.setColour (juce::TextButton::buttonOnColourId, lightBlue);
    fastVelButton.setColour (juce::TextButton::buttonColourId, lightGoldenrodYellow);
    fastVelButton.setColour (juce::TextButton::textColourOffId, black);
    fastVelButton.setColour (juce::TextButton::textColourOnId, black);

    setUpButton (semitoneDownButton, "-1", "transpose down a semitone");
    setUpButton (semitoneUpButton, "+1", "transpose up a semitone");
    setUpButton (octaveDownButton, "-12", "transpose down an octave");
    setUpButton (octaveUpButton, "+12", "transpose up an octave");
    setUpButton (panicButton, "Panic", "send allnotesoff");

    // Unlike the velocity button, this one does not toggle on a click. Its lit state is set from
    // the result of connectToManta, so a failed attempt leaves it unlit.
    setUpButton (connectButton, "Connect", "connect to manta");
    connectButton.setColour (juce::TextButton::buttonOnColourId, lightGreen);
    connectButton.setColour (juce::TextButton::textColourOffId, black);
    connectButton.setColour (juce::TextButton::textColourOnId, black);

    setUpButton (copyNotesButton, "Copy notes Iso->Free", "copy the current iso note layout to the arbitrary note layout");

    // The captions inserted at index 0 move these four items to indexes 1 to 4, the numbers
    // copyLeds tests for.
    const juce::StringArray copyItems { "by Pitch Class", "by Pad", "by Midi Note number", "All 3 setting types" };
    auto isoToFree = copyItems;
    isoToFree.insert (0, "Copy LEDs iso->free");
    auto freeToIso = copyItems;
    freeToIso.insert (0, "Copy LEDs free->iso");
    setUpBox (copyLedsIsoToFreeBox, "copy LED settings from iso layout to free layout", isoToFree, 1);
    setUpBox (copyLedsFreeToIsoBox, "copy LED settings from free layout to iso layout", freeToIso, 1);
}

// ---- layout and painting ----

void MainContentComponent::paint (juce::Graphics& g)
{
    // The background goes first because fillAll covers the whole component. The three rectangles
    // are computed in resized, so a new layout needs no change here.
    g.fillAll (paleGoldenrod);
    g.setColour (lightGrey);
    g.fillRect (topBand);
    g.setColour (lightBlue);
    g.fillRect (rightPanel);
    g.setColour (lightSteelBlue);
    g.fillRect (leftPanel);
}

void MainContentComponent::resized()
{
    const double W = getWidth();
    const double H = getHeight();
    // Integer division, so margin and row pitch grow in whole pixels: widths 600 to 639 all give a
    // margin of 15. The other measures stay fractional until they are cut. At 600 by 600, r is 30,
    // u about 71.4, e 7.5, cw about 63.9, rh 22.5 and X 345.
    const int margin = getWidth() / 40;
    const int rowPitch = getHeight() / 20;
    const double m = margin;
    const double r = rowPitch;
    const double u = W / 8.4;
    const double e = m / 2.0;
    const double cw = u - e;
    const double rh = r - e;
    const double X = m + 0.55 * W;
    // Rows from 2 down get an extra half margin that separates them from the top band. At 600 by
    // 600, rows 0 to 3 start at 15, 45, 82.5 and 112.5, while the band ends at 75, between the end
    // of row 1 at 67.5 and row 2.
    auto row = [&] (int k) { return k == 0 ? m : (k == 1 ? r + m : e + m + k * r); };

    setBoundsTruncated (channelBox, m, row (0), cw, rh);
    setBoundsTruncated (fileBox, m + u, row (0), cw, rh);
    setBoundsTruncated (pollIntervalBox, m + 2 * u, row (0), cw, rh);
    setBoundsTruncated (fastVelButton, m + 3 * u, row (0), 2 * u - e, rh);
    setBoundsTruncated (panicButton, m + 5 * u, row (0), cw, rh);
    setBoundsTruncated (connectButton, m + 6 * u, row (0), 2 * u - e, rh);
    setBoundsTruncated (polyMonoBox, m, row (1), 2 * u - e, rh);

    // At width 600 the wide column is about 166 pixels and the second column starts near 188 and
    // ends near 284, inside leftPanel, which ends near 325.
    const double wideColumn = 2.6 * cw;
    const double secondColumn = wideColumn + 1.5 * m;
    setBoundsTruncated (expressionLabel, m, row (2), 3 * u, rh);
    setBoundsTruncated (slider0Box, m, row (3), wideColumn, rh);
    setBoundsTruncated (slider1Box, m, row (4), wideColumn, rh);
    setBoundsTruncated (expressionModeBox, m, row (5), wideColumn, rh);
    setBoundsTruncated (expChannelBox, secondColumn, row (5), 1.5 * cw, rh);
    setBoundsTruncated (ccToUseBox, m, row (6), wideColumn, rh);
    setBoundsTruncated (hiResBox, secondColumn, row (6), 1.5 * cw, rh);
    setBoundsTruncated (numMultiChannelsBox, m, row (7), wideColumn, rh);
    setBoundsTruncated (thinBox, m, row (8), wideColumn, rh);
    setBoundsTruncated (expOutBox, secondColumn, row (8), 1.5 * cw, rh);

    setBoundsTruncated (layoutLabel, X, row (2), u, rh);
    setBoundsTruncated (semitoneDownButton, X, row (3), cw, rh);
    setBoundsTruncated (semitoneUpButton, X + u, row (3), cw, rh);
    setBoundsTruncated (octaveDownButton, X, row (4), cw, rh);
    setBoundsTruncated (octaveUpButton, X + u, row (4), cw, rh);
    setBoundsTruncated (copyNotesButton, X, row (5), 3 * u - e, rh);
    setBoundsTruncated (copyLedsFreeToIsoBox, X, row (6), 3 * u - e, rh);
    setBoundsTruncated (copyLedsIsoToFreeBox, X, row (7), 3 * u - e, rh);

    // Cut to a whole pixel here, as editorArea is below, so the selectors are placed against the
    // editor's real top edge. At height 600 the editor starts at 324 and the buttons at 301, with
    // a height of 22.
    const double editorTop = static_cast<int> (0.54 * H);
    const double selectorTop = editorTop - rh;
    const double selectorLeft = static_cast<int> (e);
    setBoundsTruncated (expGraphButton, selectorLeft, selectorTop, 2 * cw, rh);
    setBoundsTruncated (expGraph2Button, selectorLeft + 2 * cw, selectorTop, 2 * cw, rh);
    setBoundsTruncated (isoLayoutButton, selectorLeft + 4 * cw, selectorTop, 2 * cw, rh);
    setBoundsTruncated (freeLayoutButton, selectorLeft + 6 * cw, selectorTop, 2 * cw, rh);

    setBoundsTruncated (statusLabel, m, 0.95 * H, W - 2 * m, 0.05 * H);
    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setFont (juce::Font (static_cast<float> (0.03 * H), juce::Font::plain));

    // The bands are built from the same r, m and e as the rows. topBand ends at 2 * r + m, exactly
    // where the two panels begin, so changing the formula of row means changing these too.
    editorArea = truncatedRectangle (e, 0.54 * H, W - 2 * e, 0.4 * H);
    topBand = truncatedRectangle (e, e, W - 2 * e, 2 * r + e);
    leftPanel = truncatedRectangle (e, 2 * r + m, 0.55 * (W - 3 * e), 7 * r + e);
    rightPanel = truncatedRectangle (0.55 * W + 0.5 * e, 2 * r + m, 0.45 * (W - 3 * e), 7 * r + e);

    // Run on each resize because the visible editor takes its bounds from editorArea. It also
    // activates the current curve or layout again and puts the hint back in the status line. The
    // exception for a bad mode passes through reportErrorsOf.
    manta.data.status.reportErrorsOf ([this] { showEditor(); }, "Error: ");
}

// ---- editors ----

void MainContentComponent::showEditor()
{
    // All four editors are taken out first, so that at most one is a child afterwards. Removing a
    // component that is not a child does nothing, so the previous mode need not be known. The
    // editors belong to manta.data and are not destroyed here.
    auto& data = manta.data;
    for (juce::Component* editor : { static_cast<juce::Component*> (&data.lineGraph), static_cast<juce::Component*> (&data.mapperGraph),
                                     static_cast<juce::Component*> (&data.isoEditor), static_cast<juce::Component*> (&data.arbEditor) })
        removeChildComponent (editor);

    // Read once, so that the editor shown and the hint below it belong to the same mode even if
    // the stored value changes meanwhile.
    const int mode = data.editMode.load();
    switch (mode)
    {
        case 1:
            data.lineGraph.setBounds (editorArea);
            addAndMakeVisible (data.lineGraph);
            // The table is recomputed before the curve is activated, so the engine does not switch
            // to outdated values.
            data.lineGraph.recalcGraphMap();
            data.activateLineGraph();
            break;
        case 2:
            data.mapperGraph.setBounds (editorArea);
            addAndMakeVisible (data.mapperGraph);
            data.activateMapperGraph();
            break;
        case 3:
            data.activateIsoLayout();
            data.isoEditor.setBounds (editorArea);
            addAndMakeVisible (data.isoEditor);
            data.isoEditor.refresh();
            break;
        case 4:
            data.activateArbLayout();
            data.arbEditor.setBounds (editorArea);
            addAndMakeVisible (data.arbEditor);
            data.arbEditor.refresh();
            break;
        default:
            // Leaves no editor visible and keeps a bad mode away from the editorHints index below.
            throw std::invalid_argument ("edit mode error");
    }

    statusLabel.setText (editorHints[mode - 1], juce::dontSendNotification);
}

// Uses the same numbers as showEditor and the selectEditor calls in handleButton; a new mode has
// to be added in all three, and to editorHints.
juce::TextButton& MainContentComponent::selectorFor (int mode)
{
    switch (mode)
    {
        case 1: return expGraphButton;
        case 2: return expGraph2Button;
        case 3: return isoLayoutButton;
        case 4: return freeLayoutButton;
        default: throw std::invalid_argument ("edit mode error");
    }
}

void MainContentComponent::selectEditor (int mode)
{
    // Stored before showEditor, which takes the mode from the settings and not from a parameter.
    manta.data.editMode.store (mode);
    std::cout << "editMode = " << mode << std::endl;
    showEditor();
}

// ---- connection ----

bool MainContentComponent::connectToManta()
{
    // A run of the engine that was asked to end counts as disconnected.
    if (manta.IsConnected() && ! manta.threadShouldExit())
    {
        // Only asks the engine to end and returns at once. If the next click comes while the
        // device still counts as connected, the exit flag makes the test above fail, and that
        // click connects again instead of disconnecting twice.
        manta.signalThreadShouldExit();
        connectButton.setButtonText ("Connect");
        statusLabel.setText ("Disconnected", juce::dontSendNotification);
        return false;
    }

    // The engine's exit never waits for this thread, so this wait is short.
    manta.waitForThreadToExit (2000);

    try
    {
        // A device that is not found is an expected result, reported in the status line and then
        // caught by the IsConnected test below. Another type of exception leaves this function,
        // and the lines after the try block do not run.
        manta.Connect (0);
    }
    catch (const MantaNotFoundException&)
    {
        connectButton.setButtonText ("Connect");
        std::cout << "Could not find an attached Manta." << std::endl;
        statusLabel.setText ("Could not find an attached Manta.", juce::dontSendNotification);
    }

    if (! manta.IsConnected())
        return false;

    // Reached only with an open connection, so the thread is not started without a device. The
    // LEDs of all pads are requested on each new connection, not just the first.
    connectedSerial = manta.GetSerialNumber();
    std::cout << "serial is " << connectedSerial << std::endl;
    connectButton.setButtonText ("Connected to " + juce::String (connectedSerial));
    statusLabel.setText ("Connected successfully to serial " + juce::String (connectedSerial), juce::dontSendNotification);
    manta.startThread();
    manta.data.requestLeds (MyManta::allPads);
    return true;
}

// Runs through manta.onDisconnected and changes components, which JUCE allows only on the message
// thread, so the callback has to arrive there. The toggle is set without a notification; otherwise
// it could be taken for a click and start a new connection.
void MainContentComponent::mantaDisconnected()
{
    connectButton.setToggleState (false, juce::dontSendNotification);
    connectButton.setButtonText ("Connect");
    statusLabel.setText ("The Manta was unexpectedly disconnected", juce::dontSendNotification);
}

void MainContentComponent::showStatus (const juce::String& message)
{
    statusLabel.setText (message, juce::dontSendNotification);
}

// ---- handlers ----

void MainContentComponent::comboBoxChanged (juce::ComboBox* box)
{
    // The handlers signal an invalid selection by throwing; the wrapper here and in buttonClicked
    // keeps those exceptions from reaching JUCE's listener code unhandled.
    manta.data.status.reportErrorsOf ([this, box] { handleComboBox (box); }, "Error: ");
}

void MainContentComponent::buttonClicked (juce::Button* button)
{
    manta.data.status.reportErrorsOf ([this, button] { handleButton (button); }, "Error: ");
}

// The mode is the one-based value of expressionMode. Mode 2 enables the controller, resolution,
// output and channel boxes; mode 3 enables controller, resolution and channel count; modes 1 and 4
// disable all five.
void MainContentComponent::enableExpressionControls (int mode)
{
    const bool controllers = mode == 2 || mode == 3;
    numMultiChannelsBox.setEnabled (mode == 3);
    ccToUseBox.setEnabled (controllers);
    expOutBox.setEnabled (mode == 2);
    hiResBox.setEnabled (controllers);
    expChannelBox.setEnabled (mode == 2);
}

void MainContentComponent::handleComboBox (juce::ComboBox* box)
{
    auto& data = manta.data;
    // Counts from 0 and is -1 when nothing is selected, so the branches that index a table test
    // the range first. Most settings are stored one-based: index 0 of channelBox is stored as
    // channel 1.
    const int i = box->getSelectedItemIndex();

    if (box == &channelBox)
    {
        data.channel.store (i + 1);
        std::cout << "channel= " << i + 1 << std::endl;
    }
    else if (box == &expChannelBox)
    {
        data.expChan.store (i + 1);
        std::cout << "expChan= " << i + 1 << std::endl;
    }
    else if (box == &polyMonoBox)
    {
        if (i < 0 || i > 2)
            throw std::invalid_argument ("polyMono setting error");
        data.polyMono.store (i + 1);
        manta.panic(); // which also empties the held-pad list

        std::cout << "polyMono= " << i + 1 << std::endl;
    }
    else if (box == &thinBox)
    {
        if (i < 0 || i > 6)
            throw std::invalid_argument ("thin setting error");
        // The value is stored before panic, as in the branches for polyMono, hirescc and exprOut,
        // so whatever starts after the panic already reads the new setting.
        data.thin.store (MantaSettings::thinningValues[i]);
        manta.panic();
        std::cout << "thin= " << MantaSettings::thinningValues[i] << std::endl;
    }
    else if (box == &pollIntervalBox)
    {
        data.pollInterval.store (i + 1);
        std::cout << "pollInterval= " << i + 1 << std::endl;
    }
    else if (box == &slider0Box || box == &slider1Box || box == &ccToUseBox)
    {
        // One test serves three boxes with eight items each and guards the table reads below.
        if (i < 0 || i > 7)
            throw std::invalid_argument ("CC setting error");
        if (box == &slider0Box)
            data.slider0CC.store (MantaSettings::controllerNumbers[i]);
        else if (box == &slider1Box)
            data.slider1CC.store (MantaSettings::controllerNumbers[i]);
        else
        {
            data.ccToUse.store (MantaSettings::padControllerNumbers[i]);
            // -1 is not a controller number, so with that entry the choice between 7-bit and
            // 14-bit controllers has no meaning and is disabled.
            hiResBox.setEnabled (MantaSettings::padControllerNumbers[i] != -1);
        }
    }
    else if (box == &hiResBox)
    {
        if (i < 0 || i > 1)
            throw std::invalid_argument ("hires setting error");
        data.hirescc.store (i == 1);
        manta.panic();
        std::cout << "hires set to " << (i == 1 ? 1 : 0) << std::endl;
    }
    else if (box == &expOutBox)
    {
        if (i < 0 || i > 1)
            throw std::invalid_argument ("expOut setting error");
        // The flag lives in two places, the settings and the MIDI object, and both have to change
        // together; loadGuiFromModel copies it across after a load for the same reason.
        const bool routed = i == 1;
        data.exprOut.store (routed);
        manta.midi.expOut.store (routed);
        manta.panic();
        std::cout << "exprOut=" << routed << "expOut=" << routed << std::endl;
    }
    else if (box == &expressionModeBox)
    {
        if (i < 0 || i > 3)
            throw std::invalid_argument ("edit mode error");
        data.expressionMode.store (i + 1);
        enableExpressionControls (i + 1);
        std::cout << "expressionMode = " << i + 1 << std::endl;
    }
    else if (box == &numMultiChannelsBox)
    {
        // Takes the id, not the index, since the ids of this box start at 2: "8 channel multi" has
        // index 6 but id 8.
        data.numMultiChannels.store (box->getSelectedId());
        std::cout << "nummultichans = " << box->getSelectedId() << std::endl;
    }
    else if (box == &fileBox)
    {
        handleFileBox (i);
    }
    else if (box == &copyLedsIsoToFreeBox || box == &copyLedsFreeToIsoBox)
    {
        copyLeds (i, box == &copyLedsIsoToFreeBox);
    }
}

void MainContentComponent::handleFileBox (int index)
{
    if (index < 0 || index > 2)
        throw std::invalid_argument ("edit mode error");

    // Reset before the save or load, so the caption is back even if that call throws. The command
    // is kept in index, and without a notification this does not enter the handler again.
    fileBox.setSelectedId (1, juce::dontSendNotification);
    auto& data = manta.data;

    if (index == 1)
    {
        std::cout << "save" << 1 << std::endl;
        const auto result = data.createDataTree();
        if (result.outcome != FileResult::cancelled)
            showStatus (result.message);
    }
    else if (index == 2)
    {
        std::cout << "load" << 2 << std::endl;
        const auto result = data.loadDataTree();
        // Only a successful load touches the controls; after a failure or a cancellation they stay
        // as they were.
        if (result.outcome == FileResult::succeeded)
        {
            // Held notes belong to the old settings.
            manta.panic();
            loadGuiFromModel();
        }
        // Comes after loadGuiFromModel, whose showEditor writes the editor hint into the same
        // label and would hide the result.
        if (result.outcome != FileResult::cancelled)
            showStatus (result.message);
    }
}

void MainContentComponent::copyLeds (int index, bool isoToFree)
{
    // Also guards the index into what below. Index 0, the caption, passes but sets none of the
    // three flags, so nothing is copied.
    if (index < 0 || index > 4)
        throw std::invalid_argument ("edit mode error");

    auto& iso = manta.data.isoEditor;
    auto& arb = manta.data.arbEditor;
    // Index 4 sets all three flags, while 1, 2 and 3 set one each: index 2 copies the pad LEDs and
    // leaves the other two arrays alone.
    const bool pitchClass = index == 1 || index == 4;
    const bool pads = index == 2 || index == 4;
    const bool midiNotes = index == 3 || index == 4;

    static const char* const what[] = { "", "copy pitch class LEDs ", "copy pad LEDs ", "copy midi note LEDs ",
                                        "copy all LED settings " };
    if (index > 0)
        std::cout << what[index] << (isoToFree ? "iso->arb" : "arb->iso") << index << std::endl;

    // copyAll takes the destination first. The arrays are always passed as iso, then arb, and the
    // captured direction decides which is written.
    auto copy = [isoToFree] (auto& isoArray, auto& arbArray) {
        isoToFree ? copyAll (arbArray, isoArray) : copyAll (isoArray, arbArray);
    };
    {
        // One lock spans all the copies, so code that takes layoutMutex cannot see a half-finished
        // set. The block ends before refresh is called: std::mutex is not recursive, and a refresh
        // that locked it would otherwise deadlock.
        std::lock_guard<std::mutex> lock (manta.data.layoutMutex);
        if (pitchClass)
            copy (iso.pitchClassLedArrayIso, arb.pitchClassLedArrayArb);
        if (pads)
            copy (iso.padLedArrayIso, arb.padLedArrayArb);
        if (midiNotes)
            copy (iso.midiNoteLedArrayIso, arb.midiNoteLedArrayArb);
    }

    (isoToFree ? copyLedsIsoToFreeBox : copyLedsFreeToIsoBox).setSelectedId (1, juce::dontSendNotification);
    // Only the layout that was written to has changed, so only its editor is refreshed.
    if (isoToFree)
        arb.refresh();
    else
        iso.refresh();
}

void MainContentComponent::handleButton (juce::Button* button)
{
    auto& data = manta.data;

    if (button == &octaveDownButton)
        data.transpose (-12);
    else if (button == &octaveUpButton)
        data.transpose (12);
    else if (button == &semitoneDownButton)
        data.transpose (-1);
    else if (button == &semitoneUpButton)
        data.transpose (1);
    else if (button == &panicButton)
    {
        // The button calls the MIDI object's own panic as well as the engine's; a change of
        // settings calls just the engine's.
        manta.midi.panicButton();
        manta.panic();
    }
    else if (button == &fastVelButton)
    {
        // The new value comes from the stored setting, not from the button's lit state, which JUCE
        // has already toggled by now.
        const bool fast = ! data.fastVel.load();
        data.fastVel.store (fast);
        fastVelButton.setButtonText (fast ? "Fast Vel Mode" : "Manta Vel Mode");
        std::cout << "fastVel= " << fast << std::endl;
    }
    else if (button == &connectButton)
        connectButton.setToggleState (connectToManta(), juce::dontSendNotification);
    else if (button == &copyNotesButton)
    {
        {
            // Locked for the copy alone and released before refresh, as in copyLeds.
            std::lock_guard<std::mutex> lock (data.layoutMutex);
            copyAll (data.arbEditor.arbNote, data.isoEditor.isoNote);
        }
        data.arbEditor.refresh();
    }
    else if (button == &expGraphButton)
        selectEditor (1);
    else if (button == &expGraph2Button)
        selectEditor (2);
    else if (button == &isoLayoutButton)
        selectEditor (3);
    else if (button == &freeLayoutButton)
        selectEditor (4);
}

// Sets the controls without notifications; otherwise the handlers would store each value again and
// call panic repeatedly. A value that fits no item throws, which leaves the controls before it
// updated and those after it, and the editor, unchanged.
void MainContentComponent::loadGuiFromModel()
{
    auto& data = manta.data;
    std::cout << "refreshing gui from model" << std::endl;

    const bool fast = data.fastVel.load();
    fastVelButton.setButtonText (fast ? "Fast Vel Mode" : "Manta Vel Mode");
    // The face is on while the device's own velocity is in use, as clicking leaves it.
    fastVelButton.setToggleState (! fast, juce::dontSendNotification);

    channelBox.setSelectedId (data.channel.load(), juce::dontSendNotification);
    pollIntervalBox.setSelectedId (data.pollInterval.load(), juce::dontSendNotification);

    // The radio group turns the other selectors off. A mode outside 1 to 4 throws in selectorFor
    // before a button changes.
    selectorFor (data.editMode.load()).setToggleState (true, juce::dontSendNotification);

    // Turns a stored value back into an item: a value found at index 3 selects id 4. The other
    // table lookups below work the same way.
    const int thinIndex = indexIn (MantaSettings::thinningValues, data.thin.load());
    if (thinIndex < 0)
        throw std::invalid_argument ("thin mode error");
    thinBox.setSelectedId (thinIndex + 1, juce::dontSendNotification);

    numMultiChannelsBox.setSelectedId (data.numMultiChannels.load(), juce::dontSendNotification);

    const int mode = data.expressionMode.load();
    if (mode < 1 || mode > 4)
        throw std::invalid_argument ("expression mode error");
    expressionModeBox.setSelectedId (mode, juce::dontSendNotification);

    // A stored ccToUse of -1 is searched for like any other value; only a result of -1 means that
    // the table does not hold it.
    const int ccIndex = indexIn (MantaSettings::padControllerNumbers, data.ccToUse.load());
    if (ccIndex < 0)
        throw std::invalid_argument ("CC setting error");
    ccToUseBox.setSelectedId (ccIndex + 1, juce::dontSendNotification);

    // The same controls are enabled as when the mode is chosen by hand.
    enableExpressionControls (mode);
    // Has to follow enableExpressionControls, which enables hiResBox in modes 2 and 3 without
    // looking at the controller.
    if (data.ccToUse.load() == -1)
        hiResBox.setEnabled (false);

    hiResBox.setSelectedId (data.hirescc.load() ? 2 : 1, juce::dontSendNotification);

    manta.midi.expOut.store (data.exprOut.load());
    expOutBox.setSelectedId (data.exprOut.load() ? 2 : 1, juce::dontSendNotification);

    // Both sliders are looked up before either box is set, so one bad value leaves both boxes
    // unchanged.
    const int slider1Index = indexIn (MantaSettings::controllerNumbers, data.slider1CC.load());
    const int slider0Index = indexIn (MantaSettings::controllerNumbers, data.slider0CC.load());
    if (slider1Index < 0 || slider0Index < 0)
        throw std::invalid_argument ("CC setting error");
    slider1Box.setSelectedId (slider1Index + 1, juce::dontSendNotification);
    slider0Box.setSelectedId (slider0Index + 1, juce::dontSendNotification);

    // The boxes of both layout editors are loaded, not just the visible one's, so a later switch
    // shows the loaded settings. showEditor then activates the curve or layout that the loaded
    // editMode names.
    data.isoEditor.loadBoxesFromModel();
    data.arbEditor.loadBoxesFromModel();
    showEditor();
}
