/*
 * Joins the settings model, the engine that plays it, the settings files and the listeners. A
 * change of settings runs either between two snapshots or as a step of the history, and the engine
 * is then handed the result so that it can end the notes concerned. Lines for the user go through
 * the model's status, whose onMessage is forwarded to the listeners; device states go to them
 * directly, ahead of the matching line. Loading, saving and recovery share the file in use and a
 * snapshot of its settings, which decides what counts as unsaved. Set choices from the MIDI
 * input's thread are posted to the message thread before they touch anything.
 */
#include "Instrument.h"

#include "DebugLines.h"
#include "InstalledFiles.h"

#include <algorithm>
#include <iostream>
#include <optional>

const juce::String Instrument::notOpenableMessage =
    juce::String ("Found a Manta but cannot open it, usually a matter of permissions: see the udev rule ")
    + installed::udevRule + " and " + installed::readme;

const juce::String Instrument::inUseElsewhereMessage =
    "The Manta is in use by another program; it connects by itself once that program lets go of it";

namespace
{
// What the state line says beside "Manta found but cannot be opened".
constexpr const char* inUseElsewhereDetail = "in use by another program";
} // namespace

namespace
{
// Empty when the input's identifier gives no sequencer address; both callers below have an answer
// for that case.
std::optional<SequencerAddress> addressOf (const HostMidiInput& input)
{
    return sequencerAddressOf (input.identifier());
}

ConnectionKeeper::Sources inputSources (const HostMidiInput& input)
{
    ConnectionKeeper::Sources sources;
    // Without an address the map stays empty, so the keeper is given no port for the input instead
    // of a made-up one.
    if (const auto address = addressOf (input))
        sources[MidiIO::Port::main] = *address;
    return sources;
}

// The engine's own sequencer client, seen from the input's side.
std::shared_ptr<SequencerDestinations> inputSequencer (std::shared_ptr<SequencerDestinations> sequencer, const HostMidiInput& input)
{
    // The program's own outputs are left out: the input would only hear itself.
    const auto address = addressOf (input);
    return seenFromInput (std::move (sequencer), address ? address->first : -1);
}
} // namespace

// Members are built in the order the class declares them, not the order written here. It matters:
// alive must exist before postSetChoice() copies it for hostInput, and hostInput must exist before
// its address is asked for inputConnections.
Instrument::Instrument (const Options& options)
    : engine (options.makeSequencer ? std::shared_ptr<SequencerDestinations> (options.makeSequencer())
                                    : MyManta::systemSequencer()),
      lastSettingsFile (options.memory),
      hostInput (engine.model(), postSetChoice(), options.makeInputPort ? options.makeInputPort : HostMidiInput::systemPorts()),
      connections (engine.sequencer(), ConnectionKeeper::sourcesOf (engine.midiOutput())),
      inputConnections (inputSequencer (engine.sequencer(), hostInput), inputSources (hostInput)),
      recoveryFile (options.recovery)
{
    model().status.onMessage = [this] (const juce::String& message) {
        tellListeners ([&message] (Listener& listener) { listener.instrumentMessage (message); });
    };
    engine.connection().onDisconnected = [this] { deviceLost(); };
    engine.connection().onConnected = [this] (int serial) { deviceConnected (serial); };
    engine.connection().onFoundButNotOpenable = [this] { deviceNotOpenable(); };
    engine.connection().onInUseElsewhere = [this] { deviceInUseElsewhere(); };
    // On the message thread, where the engine's posts are carried out.
    engine.onSetChosen ([this] (SetChoice choice) { sets.choose (choice); });
    // Taken before any file is loaded: as long as no file is in use, hasUnsavedChanges() compares
    // with these settings.
    settingsInFile = model().snapshot();
    keepMidiConnections();
}

void Instrument::keepMidiConnections()
{
    // The remembered choices are put in before keepConnections() sets the callbacks, so nothing
    // announced while restoring them is written back to the memory or shown as a message.
    for (const auto port : { MidiIO::Port::main, MidiIO::Port::expression })
        connections.choose (port, lastSettingsFile.midiDestinations (MidiIO::portName (port)));
    keepConnections (connections);

    // keepConnections() stores choices under nameOf(), and the next line reads them under
    // HostMidiInput::portName(). The two names must agree, or the input's choices would not be
    // found at the next start.
    inputConnections.nameOf = [] (MidiIO::Port) { return HostMidiInput::portName(); };
    inputConnections.choose (MidiIO::Port::main, lastSettingsFile.midiDestinations (HostMidiInput::portName()));
    keepConnections (inputConnections);
}

// Serves the outputs' keeper and the input's alike. The callback holds the keeper by reference, so
// it must be a member that lives as long as the instrument, not a local.
void Instrument::keepConnections (ConnectionKeeper& keeper)
{
    // Remembered under the port's own name, each port's choices apart.
    keeper.onChoicesChanged = [this, &keeper] (MidiIO::Port port, const juce::StringArray& chosen) {
        // Without a memory file the answer is empty too, so running without one brings no
        // complaint at each change.
        const auto whyNot = lastSettingsFile.rememberMidiDestinations (keeper.nameOf (port), chosen);
        if (whyNot.isNotEmpty())
            model().status.report ("The MIDI connections chosen cannot be kept for the next start: " + whyNot + ".");
    };
    keeper.onMessage = [this] (const juce::String& message) { model().status.report (message); };
    // On the engine's watch, which waits on the same sequencer client.
    if (auto* watch = engine.sequencerWatch())
        keeper.lookOn (*watch);
}

std::function<void (SetChoice)> Instrument::postSetChoice()
{
    // Called on the MIDI input's thread: it only posts, and the choice is
    // made on the message thread, if the instrument is still there.
    return [this, stillHere = alive] (SetChoice choice) {
        // The lambda carries its own share of the flag, which therefore outlives the instrument. A
        // post still queued when the instrument is destroyed finds false and leaves the dangling
        // this alone. Clearing and reading both happen on the message thread, so the flag cannot
        // change between the test and the choice.
        juce::MessageManager::callAsync ([this, stillHere, choice] {
            if (*stillHere)
                sets.choose (choice);
        });
    };
}

juce::String Instrument::useSets (const juce::File& folderOrList)
{
    // No source is a valid request: it clears the sets of before and has nothing to say.
    if (folderOrList == juce::File())
    {
        sets.use ({}, {});
        return {};
    }
    const auto read = SetList::from (folderOrList);
    // Handed over before the problem is looked at, so after a failed read the sets of the earlier
    // source are no longer there to switch to.
    sets.use (read.sets, inUse);
    const auto where = "\"" + folderOrList.getFullPathName() + "\"";
    if (read.problem.isNotEmpty())
        return "No sets from " + where + ": " + read.problem;
    // Three sets with the second in use read: 3 sets in "/music/live", set 2 in use. When
    // current() is not above 0, the part after the folder is dropped.
    return juce::String (read.sets.size()) + (read.sets.size() == 1 ? " set" : " sets") + " in " + where
           + (sets.current() > 0 ? ", set " + juce::String (sets.current()) + " in use" : juce::String());
}

juce::File Instrument::defaultSetFolder (const juce::File& triedAtStart) const
{
    // The file in use wins over the one tried at start: with /a/live.manta in use the answer is
    // /a, even if /b/old.manta was tried. Without either, the empty File is passed on as it is and
    // no parent is asked of it.
    const auto file = inUse != juce::File() ? inUse : triedAtStart;
    return file == juce::File() ? juce::File() : file.getParentDirectory();
}

// Members are destroyed in reverse order, so the listeners' list, the history and the connections
// are gone while the engine still runs. The callbacks cleared here hold this and would reach into
// them.
Instrument::~Instrument()
{
    *alive = false;
    // The engine stops with its member, destroyed last; nothing it reports
    // may reach a listener after this point.
    model().status.onMessage = nullptr;
    engine.connection().onDisconnected = nullptr;
    engine.connection().onConnected = nullptr;
    engine.connection().onFoundButNotOpenable = nullptr;
    engine.connection().onInUseElsewhere = nullptr;
}

void Instrument::addListener (Listener* listener)
{
    // Null is ignored, and a listener added twice is still told once, so a single removal is
    // enough. The list does not own its listeners: each must be removed before it is destroyed.
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void Instrument::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void Instrument::tellListeners (const std::function<void (Listener&)>& call)
{
    // Walks a copy, because a listener may add or remove listeners during its call, which would
    // invalidate iterators into the vector itself. Each one is looked up in the live list just
    // before its turn, as a removed one may already be deleted. With A, B and C, where A's call
    // removes B, only A and C are called; one added meanwhile waits for the next round.
    const auto now = listeners;
    for (auto* listener : now)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            call (*listener);
}

// ---- the settings ----

void Instrument::applyEdit (const std::function<void()>& change)
{
    // The engine is given the settings of before and after and acts on what differs, so this
    // snapshot has to precede the change.
    const auto before = model().snapshot();
    try
    {
        change();
    }
    catch (...)
    {
        // What the change stored before its error plays all the same.
        engine.takeSettings (before, model().snapshot());
        // Passed on once the engine has caught up, so that whoever asked for the change still
        // learns that it failed.
        throw;
    }
    engine.takeSettings (before, model().snapshot());
}

// Reached in two ways: from the history, through the callback given to edits, and directly after a
// file has loaded. The engine comes first, so that what listeners read when told is already what
// plays.
void Instrument::settingsRestored (bool endsHeldNotes)
{
    // The engine takes restored settings as it takes the user's: a new
    // routing ends the notes it changes, and whole new settings end them all,
    // as loading a file does.
    engine.takeWholeSettings (endsHeldNotes);
    tellListeners ([] (Listener& listener) { listener.settingsReplaced(); });
}

void Instrument::performStep (const juce::String& name, const std::function<void()>& change)
{
    // The change is captured by reference, which relies on perform() running it before it returns.
    edits.perform (name, [this, &change] { applyEdit (change); });
}

// Only the line is made here; the engine and the listeners are brought up to date by
// settingsRestored(), which the history calls. An empty step name means that there was nothing to
// go back to.
void Instrument::undo()
{
    model().status.reportErrorsOf ([this] {
        const auto step = edits.undo();
        model().status.report (step.isEmpty() ? juce::String ("Nothing to undo") : "Undone: " + step);
    }, "Error: ");
}

void Instrument::redo()
{
    model().status.reportErrorsOf ([this] {
        const auto step = edits.redo();
        model().status.report (step.isEmpty() ? juce::String ("Nothing to redo") : "Redone: " + step);
    }, "Error: ");
}

bool Instrument::loadSettingsFile (const juce::File& file)
{
    FileResult result;
    // Loading is a step the user can undo; the history hands the new
    // settings to the engine, which ends the held notes of the old ones.
    edits.perform ("Load settings", [&] { result = model().loadFromFile (file); }, EditHistory::Step::replacesAll);
    // Only a file that loaded becomes the one in use. On refusal inUse and settingsInFile stay, so
    // unsaved changes are still measured against the earlier file.
    if (result.outcome == FileResult::succeeded)
    {
        // Loaded settings equal to those before leave no step: the engine
        // still starts afresh with them, as with any file loaded.
        settingsRestored (true);
        // Has to follow the load, as it takes the model's present settings for those of the file.
        // What it returns is joined to the message before that is reported, so the user reads one
        // line.
        result.message << useSettingsFile (file);
    }
    model().status.report (result.message);
    return result.outcome == FileResult::succeeded;
}

void Instrument::loadAtStart (const juce::File& namedFile)
{
    // A damaged memory was set aside; whatever loads next is said after it.
    auto storageProblem = lastSettingsFile.problemAtStart();
    if (storageProblem.isNotEmpty())
        storageProblem << " ";

    const bool named = namedFile != juce::File();
    const auto file = settingsFileAtStart (namedFile);
    if (file == juce::File())
    {
        // Having no file to load is an ordinary start and stays silent, unless the memory itself
        // was damaged.
        if (storageProblem.isNotEmpty())
            model().status.report (storageProblem + "Started with the default settings.");
        return;
    }

    const auto name = "\"" + file.getFileName() + "\"";
    // The second wording ends in a comma because the refusal goes on after it: Could not load
    // "live.manta", the settings file used last, because ... The success line further down spells
    // it without that comma.
    const juce::String where = named ? " from the command line" : ", the settings file used last,";
    // Loaded straight into the model, unlike in loadSettingsFile(): no step is performed, so the
    // start is not something for undo to take back.
    const auto result = model().loadFromFile (file);
    if (result.outcome != FileResult::succeeded)
    {
        // The refused file does not become the one in use, and the remembered path is not
        // overwritten, so the next start tries it again.
        model().status.report (storageProblem + "Could not load " + name + where + " because " + result.detail
                               + ". Started with the default settings.");
        return;
    }

    model().status.reportErrorsOf ([this] { settingsRestored (true); }, "Error: ");
    // Must come after the load: its snapshot is what later settings are compared with, and one
    // taken earlier would make the freshly loaded settings count as unsaved.
    const auto note = useSettingsFile (file);
    model().status.report (storageProblem + "Loaded " + name
                           + (named ? where : juce::String (", the settings file used last")) + result.detail + note);
}

FileResult Instrument::saveSettingsFile (const juce::File& file)
{
    auto result = MantaData::saveToFile (model().createValueTree(), file);
    // After a failed save the file in use and its snapshot stay as they were, so changes not yet
    // saved still count as unsaved.
    if (result.outcome == FileResult::succeeded)
        result.message << useSettingsFile (file);
    model().status.report (result.message);
    return result;
}

juce::String Instrument::useSettingsFile (const juce::File& file)
{
    // Failing to remember the file does not stop its use; it only adds to the message.
    const auto whyNot = lastSettingsFile.remember (file);
    // The file and its snapshot are both set before the listeners are told, since they may ask
    // settingsFile() and hasUnsavedChanges() from within the call.
    inUse = file;
    settingsInFile = model().snapshot();
    tellListeners ([] (Listener& listener) { listener.settingsFileUsed(); });
    // Starts with a comma because callers append it to a finished message; when all went well they
    // append nothing.
    return whyNot.isEmpty() ? juce::String() : ", but it cannot be remembered for the next start: " + whyNot;
}

juce::File Instrument::settingsFile() const
{
    return inUse;
}

juce::File Instrument::settingsFileAtStart (const juce::File& namedFile) const
{
    return namedFile != juce::File() ? namedFile : lastSettingsFile.file();
}

bool Instrument::hasUnsavedChanges() const
{
    // Compares the values themselves, with no flag set by edits: a control turned away and back
    // again leaves nothing unsaved.
    return model().snapshot() != settingsInFile;
}

void Instrument::keepUnsavedSettingsForNextStart()
{
    // With nothing unsaved the recovery file is not touched, so what an earlier end kept in it
    // stays.
    if (recoveryFile == juce::File() || ! hasUnsavedChanges())
        return;
    recoveryFile.getParentDirectory().createDirectory();
    // Written without useSettingsFile(): the recovery file must not become the file in use, nor
    // the one remembered for the next start.
    const auto result = MantaData::saveToFile (model().createValueTree(), recoveryFile);
    const bool kept = result.outcome == FileResult::succeeded;
    std::cout << (kept ? "kept the unsaved settings in " : "could not keep the unsaved settings in ")
              << recoveryFile.getFullPathName() << std::endl;
    if (kept)
        return;

    model().status.report ("Could not keep the unsaved settings for the next start: " + result.message);
    // What an earlier end kept is older than what was just lost: the next
    // start must not offer it as the settings of this end. Emptied where it
    // cannot be removed; an empty file is no offer.
    if (! recoveryFile.deleteFile())
        recoveryFile.replaceWithData (nullptr, 0);
}

bool Instrument::hasKeptSettings() const
{
    // The size counts because keepUnsavedSettingsForNextStart() empties a file it cannot delete;
    // by existence alone that file would be offered.
    return recoveryFile != juce::File() && recoveryFile.existsAsFile() && recoveryFile.getSize() > 0;
}

void Instrument::restoreKeptSettings()
{
    model().status.reportErrorsOf ([this] {
        FileResult result;
        edits.perform ("Restore unsaved settings", [&] { result = model().loadFromFile (recoveryFile); },
                       EditHistory::Step::replacesAll);
        // On refusal the recovery file is left where it is, so it can still be offered later.
        if (result.outcome != FileResult::succeeded)
        {
            model().status.report ("Could not restore the unsaved settings: " + result.message);
            return;
        }
        settingsRestored (true);
        // Deleted only once the model and the engine have the settings; an error before this point
        // leaves the file for another try. As useSettingsFile() is not called, the restored
        // settings are still compared with the file in use and can count as unsaved.
        recoveryFile.deleteFile();
        model().status.report ("Restored the settings not saved when Padweave was last ended");
    }, "Error: ");
}

void Instrument::forgetKeptSettings()
{
    if (recoveryFile != juce::File())
        recoveryFile.deleteFile();
}

// ---- the device ----

void Instrument::tell (DeviceShown state, const juce::String& detail)
{
    tellListeners ([state, &detail] (Listener& listener) { listener.deviceShown (state, detail); });
}

void Instrument::connect()
{
    // One attempt gives one state and one line: the first case that holds is told, and a
    // connection still closing goes before the other reasons for failing.
    const auto result = engine.connect();
    if (result.connected)
    {
        showConnected (result.serial);
        return;
    }

    if (result.stillClosing)
    {
        tell (DeviceShown::waiting);
        model().status.report ("The Manta is still closing its last connection; it connects by itself once that has closed");
    }
    else if (result.foundButNotOpenable)
    {
        tell (DeviceShown::cannotOpen, "check the udev rule");
        model().status.report (notOpenableMessage);
    }
    else if (result.inUseElsewhere)
    {
        tell (DeviceShown::cannotOpen, inUseElsewhereDetail);
        model().status.report (inUseElsewhereMessage);
    }
    else
    {
        debuglines::out() << "Could not find an attached Manta." << std::endl;
        tell (DeviceShown::waiting);
        model().status.report ("Could not find an attached Manta; waiting for one to be plugged in");
    }
}

void Instrument::disconnect()
{
    // The engine goes first, so that a loss still on its way to deviceLost() is recognised there
    // as out of date.
    engine.disconnect();
    tell (DeviceShown::disconnectedByUser);
    model().status.report ("Disconnected");
}

DeviceStatus Instrument::deviceStatus() const
{
    return engine.deviceStatus();
}

void Instrument::panic()
{
    engine.panic();
}

void Instrument::showConnected (int serial)
{
    debuglines::out() << "serial is " << serial << std::endl;
    // As the device gives it: a serial need not be a number.
    const juce::String given (engine.connection().serialString().c_str());
    // The text serial is preferred and the number only fills in for an empty one: with no text and
    // a serial of 42, "42" is shown.
    const auto shown = given.isNotEmpty() ? given : juce::String (serial);
    tell (DeviceShown::connected, shown);
    model().status.report ("Connected successfully to serial " + shown);
}

void Instrument::deviceLost()
{
    // Back already, or disconnected by the user since: that is what shows.
    const auto state = engine.deviceStatus().state;
    // In these three states the device is still away or out of reach. In any other the loss is
    // already over, and telling it would put an old state on top of a newer one.
    if (state != DeviceState::waiting && state != DeviceState::foundButNotOpenable && state != DeviceState::inUseElsewhere)
        return;

    tell (DeviceShown::lost);
    model().status.report ("The Manta was unexpectedly disconnected; waiting for it to come back");
}

void Instrument::deviceConnected (int serial)
{
    // The state is asked again because it may have changed since the report was made: a Manta
    // disconnected in between must not be shown as connected.
    if (engine.deviceStatus().state == DeviceState::connected)
        showConnected (serial);
}

void Instrument::deviceNotOpenable()
{
    // An outdated report is dropped here and in deviceInUseElsewhere() as well. State and line
    // match what connect() gives for the same finding, so both ways read alike.
    if (engine.deviceStatus().state == DeviceState::foundButNotOpenable)
    {
        tell (DeviceShown::cannotOpen, "check the udev rule");
        model().status.report (notOpenableMessage);
    }
}

void Instrument::deviceInUseElsewhere()
{
    if (engine.deviceStatus().state == DeviceState::inUseElsewhere)
    {
        tell (DeviceShown::cannotOpen, inUseElsewhereDetail);
        model().status.report (inUseElsewhereMessage);
    }
}

// ---- the tuning ----

bool Instrument::playsUntuned() const
{
    // Answers for the expression mode alone; whether the tuning needs bends at all is asked
    // separately in useTuningTexts().
    return ! givesEachNoteItsChannel (checkedMode (model().expressionMode.load()));
}

juce::String Instrument::tuningName() const
{
    const auto texts = model().tuning.texts();
    // Both texts must be empty for "12-TET"; a mapping without a scale already takes the tuning's
    // own description.
    return texts.scale.isEmpty() && texts.mapping.isEmpty() ? juce::String ("12-TET") : model().tuning.tuning().description();
}

bool Instrument::useTuningTexts (const TuningSettings& texts, const juce::String& fileName)
{
    // The texts are tried before anything is stored, so a refusal touches neither the model nor
    // the history.
    const auto made = Tuning::of (texts);
    if (! made.tuning)
    {
        model().status.report ("Could not load \"" + fileName + "\": " + made.whyNot);
        return false;
    }
    // Notes started under the tuning before end: the engine sees a new routing.
    // A step the user can undo, as a wrong scale is easily loaded.
    performStep ("Tuning", [this, &texts] { model().setTuning (texts); });
    // The engine has said already that the new tuning plays untuned in this
    // mode; the line that stays in view says it again beside the name.
    model().status.report ("Tuning: " + tuningName()
                           + (playsUntuned() && model().tuning.needsBends() ? " (" + juce::String (tuningPlaysUntunedMessage) + ")"
                                                                            : juce::String()));
    // performStep() reaches the engine through applyEdit(), which tells no listener, so views are
    // told here to show the new tuning.
    tellListeners ([] (Listener& listener) { listener.settingsReplaced(); });
    return true;
}

bool Instrument::readTuningText (juce::String& text, const juce::File& file, int largest)
{
    const auto read = scala::readFile (file, largest);
    if (! read.text)
    {
        model().status.report ("Could not load \"" + file.getFileName() + "\": " + read.whyNot);
        return false;
    }
    // Written only on success, so a refused file leaves the caller's text as it was.
    text = *read.text;
    return true;
}

bool Instrument::loadTuningScale (const juce::File& file)
{
    // Starts from the texts in use, so the mapping is kept while the scale is replaced. The &&
    // keeps a file that could not be read from being applied.
    auto texts = model().tuning.texts();
    return readTuningText (texts.scale, file, scala::largestScaleText) && useTuningTexts (texts, file.getFileName());
}

bool Instrument::loadTuningMapping (const juce::File& file)
{
    // The counterpart of loadTuningScale(): here the scale is kept and the mapping replaced.
    auto texts = model().tuning.texts();
    return readTuningText (texts.mapping, file, scala::largestMappingText) && useTuningTexts (texts, file.getFileName());
}

bool Instrument::loadTuningFiles (const juce::File& scale, const juce::File& mapping)
{
    // Starts from empty texts, not those in use: when no mapping is named, the earlier one is
    // dropped and not combined with the new scale.
    TuningSettings texts;
    const bool read = readTuningText (texts.scale, scale, scala::largestScaleText)
                      && (mapping == juce::File() || readTuningText (texts.mapping, mapping, scala::largestMappingText));
    // Nothing is applied until all named files were read, so a bad mapping holds back a good
    // scale. A refusal of the pair names both files, as in "just.scl, keys.kbm".
    return read
           && useTuningTexts (texts, mapping == juce::File() ? scale.getFileName() : scale.getFileName() + ", " + mapping.getFileName());
}

void Instrument::useTwelveEqualSteps()
{
    // Takes the same path as a loaded tuning, so it is a step that can be undone too.
    useTuningTexts ({}, {});
}

bool Instrument::setBendRanges (int mpeRange, int multiRange)
{
    const auto inRange = [] (int range, const setting::WholeNumber& rule) { return range >= rule.lowest && range <= rule.highest; };
    // Both ranges are checked before either is stored, with the bounds themselves allowed. With
    // bounds of 1 and 96, a request for 48 and 97 is refused whole and the 48 is not kept.
    if (! inRange (mpeRange, PanelRules::mpeBendRange) || ! inRange (multiRange, PanelRules::multiBendRange))
    {
        model().status.report ("A pitch-bend range is a whole number of semitones from " + juce::String (PanelRules::mpeBendRange.lowest)
                               + " to " + juce::String (PanelRules::mpeBendRange.highest));
        return false;
    }
    // Both ranges belong to one step, so a single undo puts both back.
    performStep ("Pitch-bend range", [this, mpeRange, multiRange] {
        model().mpeBendRange.store (mpeRange);
        model().multiBendRange.store (multiRange);
    });
    model().status.report ("Pitch-bend range: MPE " + juce::String (mpeRange) + ", Multi channel CC " + juce::String (multiRange)
                           + " semitones");
    return true;
}
