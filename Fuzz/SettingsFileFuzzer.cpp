// Feeds arbitrary bytes to the settings-file loader. A file is either applied
// whole or rejected with the model untouched; a crash, a sanitizer report or a
// partly applied file is a finding.

#include "MantaData.h"

#include <cstddef>
#include <cstdint>

namespace
{
juce::ScopedJuceInitialiser_GUI* juceRunning = nullptr;
MantaData* model = nullptr;
MantaSettings startingPoint;
bool modelChanged = true;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Both live until the process ends: the fuzzer exits without unwinding,
    // and JUCE's own statics may already be gone by the time static
    // destructors would run.
    juceRunning = new juce::ScopedJuceInitialiser_GUI();
    model = new MantaData();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));

    // Applying is slow; only a file that loaded changed the model.
    if (modelChanged)
    {
        startingPoint.channel = 7;
        startingPoint.isoNote[3] = 99;
        model->apply (startingPoint);
    }

    const auto result = model->loadFromText (text, "fuzz.manta");
    modelChanged = result.outcome == FileResult::succeeded;

    if (result.outcome == FileResult::failed && model->snapshot() != startingPoint)
        __builtin_trap(); // a rejected file changed the model
    if (result.outcome == FileResult::cancelled)
        __builtin_trap();
    return 0;
}
