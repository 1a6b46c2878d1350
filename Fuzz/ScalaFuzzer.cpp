// Feeds arbitrary bytes to the Scala readers, as the text of a scale and as
// the text of a keyboard mapping, alone and together. A text is either
// refused with a line inside it and a reason, or it makes a tuning whose
// every key plays a finite pitch within MIDI's reach or nothing. A crash, a
// hang, a sanitizer report or a broken promise is a finding.

#include "Tuning.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
void check (bool promise)
{
    if (! promise)
        __builtin_trap();
}

int linesIn (const juce::String& text)
{
    return juce::StringArray::fromLines (text).size() + 1;
}

void checkRefusal (const scala::Refusal& refusal, const juce::String& text)
{
    check (refusal.reason.isNotEmpty());
    check (refusal.line >= 0 && refusal.line <= linesIn (text));
}

void checkTuning (const TuningSettings& texts)
{
    const auto made = Tuning::of (texts);
    if (! made.tuning)
    {
        check (made.whyNot.isNotEmpty());
        return;
    }
    for (int key = 0; key < Tuning::numKeys; ++key)
    {
        const auto pitch = made.tuning->pitchOf (key);
        const auto frequency = made.tuning->frequencyOf (key);
        check (pitch.has_value() == frequency.has_value());
        if (pitch)
            check (std::isfinite (*pitch) && std::isfinite (*frequency) && *frequency > 0.0);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = scala::textOfBytes (juce::MemoryBlock (data, size));

    const auto scale = scala::parseScale (text);
    if (! scale.scale)
        checkRefusal (scale.refusal, text);
    else
        check (scale.scale->size() >= 1);

    const auto mapping = scala::parseMapping (text);
    if (! mapping.mapping)
        checkRefusal (mapping.refusal, text);

    checkTuning ({ text, {} });
    checkTuning ({ {}, text });
    // Half and half: a scale followed by a mapping in one input.
    const int half = text.length() / 2;
    checkTuning ({ text.substring (0, half), text.substring (half) });
    return 0;
}
