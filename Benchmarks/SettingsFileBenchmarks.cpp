// Loading settings files at the size limit: the program's own file, and
// the files that cost the reader most per byte. A start waits for the file
// named on the command line or remembered, so the worst of these must stay
// well under a tenth of a second.

#include "MantaData.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
const auto limit = static_cast<size_t> (MantaData::largestSettingsFile);

// Repeats the piece while the whole text, tail included, still fits the limit. With a limit of
// 100, a head of 9, a piece of 5 and a tail of 2, 17 pieces fit and the result is 96 bytes.
std::string filledWith (const std::string& head, const std::string& piece, const std::string& tail)
{
    auto text = head;
    while (text.size() + piece.size() + tail.size() <= limit)
        text += piece;
    return text + tail;
}

// Like filledWith, but the counter makes each piece different. Pieces grow with the number (a9,
// then a10), so each is built before its size is checked.
std::string numbered (const std::string& head, const std::string& before, const std::string& after, const std::string& tail)
{
    auto text = head;
    for (int i = 0;; ++i)
    {
        const auto piece = before + std::to_string (i) + after;
        if (text.size() + piece.size() + tail.size() > limit)
            break;
        text += piece;
    }
    return text + tail;
}

std::string programsOwnFile()
{
    return MantaSettings().toValueTree().createXml()->toString().toStdString();
}

// The file is written once, outside the timed loop, and one MantaData takes every load. The
// outcome is not checked: a refused file is timed just like an accepted one.
void load (benchmark::State& state, const std::string& text)
{
    const auto file = juce::File::createTempFile (".manta");
    file.replaceWithData (text.data(), text.size());
    MantaData data;
    for (auto _ : state)
        benchmark::DoNotOptimize (data.loadFromFile (file).outcome);
    state.counters["bytes"] = static_cast<double> (text.size());
    file.deleteFile();
}
} // namespace

// The macro evaluates its arguments inside the benchmark function, before load reaches its loop,
// so building the text is not timed.
BENCHMARK_CAPTURE (load, ProgramsOwnFile, programsOwnFile())->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (load, DistinctAttributeNamesInTheRoot, numbered ("<dataTree", " a", "=\"\"", "/>"))->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (load, EntriesOfAnArray, numbered ("<dataTree><mapGraph", " i", "=\"1\"", "/></dataTree>"))->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (load, DuplicateNamesInTheRoot, filledWith ("<dataTree", " a=\"\"", "/>"))->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (load, EmptyElements, filledWith ("<dataTree>", "<a/>", "</dataTree>"))->Unit (benchmark::kMillisecond);
// Seven nested elements in each piece and the root around them make eight levels.
BENCHMARK_CAPTURE (load, NestedEightDeep, filledWith ("<dataTree>", "<a><b><c><d><e><f><g/></f></e></d></c></b></a>", "</dataTree>"))
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (load, References, filledWith ("<dataTree channel=\"", "&#x10FFFF;", "\"/>"))->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (load, TextAndInstructions, filledWith ("<dataTree>", "t<?x?>", "</dataTree>"))->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (load, Comments, filledWith ("<dataTree>", "<!---->", "</dataTree>"))->Unit (benchmark::kMillisecond);
// All the zeros lead, so the digits spell 3 however long the attribute gets.
BENCHMARK_CAPTURE (load, LongNumber, filledWith ("<dataTree channel=\"", "0", "3\"/>"))->Unit (benchmark::kMillisecond);
