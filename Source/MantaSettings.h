#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <stdexcept>

// Every saved setting as plain values, with the defaults of a new model, and
// the ".manta" file form of it: a ValueTree named "dataTree".
struct MantaSettings
{
    MantaSettings();

    bool fastVel = true;
    int channel = 1;
    int pollInterval = 1;
    int editMode = 1;
    float thin = 1.0f;
    int slider0CC = 2;
    int slider1CC = 5;
    int numMultiChannels = 8;
    int expressionMode = 1;
    int ccToUse = -1;
    bool hirescc = false;
    bool exprOut = false;
    int ledMantaModeIso = 0;
    int upLeft = 5;
    int upRight = 7;
    int settingModeIso = 1;
    int ledMantaModeArb = 0;
    int settingModeArb = 1;

    std::array<int, 50> isoNote {};
    std::array<int, 50> padLedArrayIso {};
    std::array<int, 14> pitchClassLedArrayIso {};
    std::array<int, 128> midiNoteLedArrayIso {};
    std::array<int, 50> arbNote {};
    std::array<int, 50> padLedArrayArb {};
    std::array<int, 14> pitchClassLedArrayArb {};
    std::array<int, 128> midiNoteLedArrayArb {};
    std::array<float, 210> mapGraph {};
    int numNodes = 5;
    std::array<float, 10> nodeX {};
    std::array<float, 10> nodeY {};

    bool operator== (const MantaSettings& other) const;
    bool operator!= (const MantaSettings& other) const { return ! (*this == other); }

    // The tree in the order of the file format: root attributes 1 to 16, the
    // four isomorphic arrays, attributes 17 and 18, the free-layout arrays,
    // mapGraph and lineGraphNodes.
    juce::ValueTree toValueTree() const;

    // Reads and checks a whole tree. A key or element that is missing keeps
    // its default and is added to missingKeys; a value the program cannot use
    // throws Invalid naming the key and the value.
    static MantaSettings fromValueTree (const juce::ValueTree& tree, juce::StringArray& missingKeys);

    class Invalid : public std::runtime_error
    {
    public:
        explicit Invalid (const juce::String& message) : std::runtime_error (message.toStdString()) {}
    };

    // Values a settings file may hold for the fields that take a list.
    static constexpr int controllerNumbers[] = { 1, 2, 3, 4, 7, 10, 11, 5 };
    static constexpr int padControllerNumbers[] = { 1, 2, 3, 4, 7, 10, 11, -1 };
    static constexpr float thinningValues[] = { 0.0f, 0.2f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f };
};
