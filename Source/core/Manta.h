#pragma once

#include "MantaUSB.h"

#include <cstdint>

// Receiver of decoded device events. Every event does nothing by default.
class MantaClient
{
public:
    virtual ~MantaClient() = default;
    virtual void PadEvent (int /*row*/, int /*column*/, int /*id*/, int /*value*/) {}
    virtual void SliderEvent (int /*id*/, int /*value*/) {}
    virtual void ButtonEvent (int /*id*/, int /*value*/) {}
    virtual void PadVelocityEvent (int /*row*/, int /*column*/, int /*id*/, int /*velocity*/) {}
    virtual void ButtonVelocityEvent (int /*id*/, int /*velocity*/) {}
    virtual void FrameEvent (unsigned char* /*frame*/) {}
    virtual void DebugPrint (const char* /*format*/, ...) {}
};

// Everything the program can tell a Manta.
class MantaServer
{
public:
    // Fixed underlying types: a value that arrives from outside as a plain
    // int can be range-checked instead of being undefined behaviour.
    enum LEDState : int
    {
        Off = 0,
        Yellow = 1,
        Red = 2
    };

    enum LEDControlType : int
    {
        Bit0Control = 0,
        Bit1Control = 1,
        Bit5Control = 2
    };

    virtual ~MantaServer() = default;
    virtual void SetPadLED (LEDState state, int id) = 0;
    virtual void SetPadLEDRow (LEDState state, int row, unsigned char mask) = 0;
    virtual void SetPadLEDColumn (LEDState state, int column, unsigned char mask) = 0;
    virtual void SetPadLEDFrame (LEDState state, unsigned char* masks) = 0;
    virtual void SetSliderLED (LEDState state, int id, unsigned char mask) = 0;
    virtual void SetButtonLED (LEDState state, int id) = 0;
    virtual void ResendLEDState() = 0;
    virtual void ClearPadAndButtonLEDs() = 0;
    virtual void ClearButtonLEDs() = 0;
    virtual void Recalibrate() = 0;
    virtual void SetLEDControl (LEDControlType control, bool state) = 0;
    virtual void SetTurboMode (bool state) = 0;
    virtual void SetRawMode (bool state) = 0;
    virtual void SetMaxSensorValues (int* values) = 0;
};

// One Manta controller: the USB link, the input-report decoder that delivers
// MantaClient events to itself, and the LED and mode commands.
class Manta : public MantaUSB, public MantaClient, public MantaServer
{
public:
    static constexpr int numPads = 48;
    static constexpr int numButtons = 4;
    static constexpr int numSensors = 53; // index 0 unused, 1..48 pads, 49..52 buttons
    static constexpr int maxDecodedValue = 210;

    static constexpr int firstSliderByte = 53;
    static constexpr int configByte = 9;
    static constexpr int buttonByte = 6;
    static constexpr int firstRedPadByte = 10;

    static const int AverageMaxSensorValues[numSensors];

    Manta();

    void FrameReceived (signed char* report) override;

    // Forgets what earlier reports said: every sensor counts as untouched and
    // both sliders as released, as for a device just connected.
    void ResetSensorState();

    static int CalculateVelocity (int previous, int current);
    int ScaleSensorValue (int value, int index);
    static unsigned char byteReverse (unsigned char value);

    // Decoder scaling of one raw report byte (as read, signed) for a sensor,
    // clamped to 0..210.
    static int decodeSensorByte (signed char raw, int maxSensorValue);

    void SetPadLED (LEDState state, int id) override;
    void SetPadLEDRow (LEDState state, int row, unsigned char mask) override;
    void SetPadLEDColumn (LEDState state, int column, unsigned char mask) override;
    void SetPadLEDFrame (LEDState state, unsigned char* masks) override;
    void SetSliderLED (LEDState state, int id, unsigned char mask) override;
    void SetButtonLED (LEDState state, int id) override;
    void ResendLEDState() override;
    void ClearPadAndButtonLEDs() override;
    void ClearButtonLEDs() override;
    void Recalibrate() override;
    void SetLEDControl (LEDControlType control, bool state) override;
    void SetTurboMode (bool state) override;
    void SetRawMode (bool state) override;
    void SetMaxSensorValues (int* values) override;

    int maxSensorValues[numSensors];
    uint8_t previousValues[numSensors];
    uint8_t previousSliderBytes[4];
    bool velocityPending[numSensors];
    unsigned char ledFrame[ledFrameSize];

private:
    void sensorEvent (int sensor, int value);
    void sensorVelocityEvent (int sensor, int velocity);
    void applyPadRowMask (LEDState state, int row, unsigned char reversedMask);
    void setConfigFlag (unsigned char flag, bool state);
    void writeFrameIfConnected();
};
