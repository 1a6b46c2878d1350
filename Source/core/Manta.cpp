/*
 * Turns raw input reports into MantaClient events and builds the output frame that carries LED and
 * mode settings. FrameReceived rewrites a report in place as scaled values, compares them with
 * those stored from the report before, and calls the event methods. The setters check their
 * arguments, edit bits in ledFrame and queue the whole frame, so earlier settings go out again
 * with each new one. Without a connection, setters other than Recalibrate still update ledFrame,
 * and ResendLEDState can send it later.
 */
#include "Manta.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Indexed by sensor number: entry 0 is a filler, then 48 pads row by row, then four buttons. An
// entry is the offset reading that decodes to full scale, so 177 on sensor 1 gives 210.
const int Manta::AverageMaxSensorValues[Manta::numSensors] = {
    0,
    177, 184, 188, 189, 191, 190, 181, 181,
    188, 193, 198, 200, 201, 199, 191, 189,
    192, 197, 202, 205, 206, 204, 199, 192,
    202, 207, 211, 216, 215, 213, 209, 201,
    205, 210, 215, 220, 213, 218, 212, 204,
    212, 216, 222, 227, 223, 227, 221, 213,
    200, 170, 190, 185
};

namespace
{
constexpr int firstButtonSensor = 49;
constexpr int lastSensor = 52;
constexpr int sliderByteCount = 4;

constexpr unsigned char turboFlag = 0x04;
constexpr unsigned char rawFlag = 0x08;
constexpr unsigned char recalibrateFlag = 0x40;
constexpr unsigned char controlFlags[] = { 0x01, 0x02, 0x20 };

void checkState (MantaServer::LEDState state)
{
    const int value = static_cast<int> (state);
    if (value < MantaServer::Off || value > MantaServer::Red)
        throw std::invalid_argument ("Invalid state");
}

void checkIndex (int index, int count, const char* message)
{
    if (index < 0 || index >= count)
        throw std::invalid_argument (message);
}

// Sets the bits of mask in one colour's byte and clears them in the other's,
// or clears both for Off, so an LED is never lit in both colours.
void applyColour (MantaServer::LEDState state, unsigned char& yellow, unsigned char& red, unsigned char mask)
{
    switch (state)
    {
        case MantaServer::Yellow:
            yellow |= mask;
            red &= static_cast<unsigned char> (~mask);
            break;
        case MantaServer::Red:
            red |= mask;
            yellow &= static_cast<unsigned char> (~mask);
            break;
        case MantaServer::Off:
            yellow &= static_cast<unsigned char> (~mask);
            red &= static_cast<unsigned char> (~mask);
            break;
    }
}

float naturalLog (double value)
{
    return static_cast<float> (std::log (value));
}
} // namespace

Manta::Manta()
{
    std::copy (std::begin (AverageMaxSensorValues), std::end (AverageMaxSensorValues), maxSensorValues);
    ResetSensorState();
    std::fill (std::begin (ledFrame), std::end (ledFrame), static_cast<unsigned char> (0));
}

void Manta::ResetSensorState()
{
    std::fill (std::begin (previousValues), std::end (previousValues), uint8_t { 0 });
    std::fill (std::begin (previousSliderBytes), std::end (previousSliderBytes), uint8_t { 0xFF });
    std::fill (std::begin (velocityPending), std::end (velocityPending), false);
}

int Manta::decodeSensorByte (signed char raw, int maxSensorValue)
{
    // Shifts -128..127 to 0..255. A raw 0 with a maximum of 177 becomes 128 / 177 * 210 = 151.9,
    // returned as 152.
    const int rawValue = raw + 128;
    const float scaled = static_cast<float> (rawValue) / static_cast<float> (maxSensorValue) * 210.0f;

    // Also catches NaN and infinities from a nonsense calibration maximum.
    if (! (scaled > 0.0f))
        return 0;
    // A maximum of 0 with a nonzero reading gives positive infinity, which must stop here because
    // converting it to int is undefined.
    if (scaled >= static_cast<float> (maxDecodedValue))
        return maxDecodedValue;

    return std::min (maxDecodedValue, static_cast<int> (static_cast<double> (scaled) + 0.5));
}

int Manta::ScaleSensorValue (int value, int index)
{
    checkIndex (index, numSensors, "Invalid Sensor Index");
    const float scaled = static_cast<float> (value) / static_cast<float> (maxSensorValues[index]) * 210.0f;
    const double rounded = static_cast<double> (scaled) + 0.5;

    // Index 0 has a maximum of 0 by default, so its division gives infinity or NaN and ends here
    // as 0.
    if (! std::isfinite (rounded) || std::abs (rounded) >= 2147483647.0)
        return 0;
    return static_cast<int> (rounded);
}

// Estimates a velocity from the first two readings of a touch, using the readings and their ratios
// to the larger one. That divisor is zero only if both readings are, and FrameReceived passes a
// nonzero first reading.
int Manta::CalculateVelocity (int previous, int current)
{
    const float p = static_cast<float> (previous);
    const float q = static_cast<float> (current);
    const float M = std::max (p, q);
    const float m = std::min (p, q);
    const float a = p / M;
    const float b = q / M;
    const float t = (p + q) / M;

    double E = -14.997037
             + 0.009361 * p
             - 0.014234 * m
             + 1.099763 * naturalLog (static_cast<double> (p) + 1.0)
             - 9.588311 * b
             - 27.595303 * naturalLog (static_cast<double> (a) + 1.0)
             - 8.803761 * naturalLog (static_cast<double> (b) + 1.0)
             + 44.013138 * naturalLog (static_cast<double> (t) + 1.0);
    if (q > p)
        E += 0.221622;

    float x = static_cast<float> (E);
    // Written so that NaN (from a zero first reading) ends up at 0.
    if (! (x > 0.0f))
        x = 0.0f;
    else if (x > 4.0f)
        x = 4.0f;
    x *= 0.25f;

    // x is now within 0..1, so the result is 1 to 127, which leaves 0 to mean release. An E of 2
    // gives x = 0.5 and 32.5, returned as 32.
    return static_cast<int> (1.0f + 126.0f * x * x);
}

unsigned char Manta::byteReverse (unsigned char value)
{
    unsigned char result = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (value & (1u << bit))
            result = static_cast<unsigned char> (result | (1u << (7 - bit)));
    return result;
}

void Manta::FrameReceived (signed char* report)
{
    auto* bytes = reinterpret_cast<unsigned char*> (report);

    for (int s = 1; s <= lastSensor; ++s)
        bytes[s] = static_cast<unsigned char> (decodeSensorByte (report[s], maxSensorValues[s]));

    // Flipping the top bit is the same shift by 128 as for the sensors, without scaling: -128
    // becomes 0.
    for (int b = firstSliderByte; b < firstSliderByte + sliderByteCount; ++b)
        bytes[b] ^= 0x80;

    // Handlers get the buffer itself before the sensor events, so a change they make is seen by
    // the loop below.
    FrameEvent (bytes);

    for (int s = 1; s <= lastSensor; ++s)
    {
        const int current = bytes[s];
        const int last = previousValues[s];

        // A velocity needs two readings, so it goes out one report after the touch, even if the
        // value did not change. Readings 0, 60, 90 send value 60, then the velocity from 60 and
        // 90, then value 90. If the second reading is already 0, the touch velocity still precedes
        // the release.
        if (velocityPending[s])
        {
            sensorVelocityEvent (s, CalculateVelocity (last, current));
            velocityPending[s] = false;
        }

        if (current != last)
        {
            if (current != 0)
            {
                if (last == 0)
                    velocityPending[s] = true;
                sensorEvent (s, current);
            }
            else
            {
                sensorVelocityEvent (s, 0);
                sensorEvent (s, 0);
            }
        }

        previousValues[s] = static_cast<uint8_t> (current);
    }

    // Each slider is two bytes, low byte first: 0x34, 0x12 gives 52 + 256 * 18 = 4660.
    const unsigned char* slider = bytes + firstSliderByte;
    if (slider[0] != previousSliderBytes[0] || slider[1] != previousSliderBytes[1])
        SliderEvent (0, slider[0] + 256 * slider[1]);
    if (slider[2] != previousSliderBytes[2] || slider[3] != previousSliderBytes[3])
        SliderEvent (1, slider[2] + 256 * slider[3]);

    std::copy (slider, slider + sliderByteCount, previousSliderBytes);
}

void Manta::sensorEvent (int sensor, int value)
{
    if (sensor < firstButtonSensor)
    {
        // Sensors count from 1, pads from 0: sensor 10 is id 9, row 1, column 1.
        const int id = sensor - 1;
        PadEvent (id / 8, id % 8, id, value);
    }
    else
    {
        ButtonEvent (sensor - firstButtonSensor, value);
    }
}

void Manta::sensorVelocityEvent (int sensor, int velocity)
{
    if (sensor < firstButtonSensor)
    {
        const int id = sensor - 1;
        PadVelocityEvent (id / 8, id % 8, id, velocity);
    }
    else
    {
        ButtonVelocityEvent (sensor - firstButtonSensor, velocity);
    }
}

// WriteFrame throws without a connection, so this check lets LED state be prepared beforehand.
// Passing false lets a frame still queued be overwritten, so a burst of changes need not send
// every step.
void Manta::writeFrameIfConnected()
{
    if (IsConnected())
        WriteFrame (ledFrame, false);
}

// Bit n of reversedMask is column n, and clear bits leave their LEDs alone. Row 2 uses byte 2 for
// yellow and byte 12 for red.
void Manta::applyPadRowMask (LEDState state, int row, unsigned char reversedMask)
{
    applyColour (state, ledFrame[row], ledFrame[firstRedPadByte + row], reversedMask);
}

void Manta::setConfigFlag (unsigned char flag, bool state)
{
    if (state)
        ledFrame[configByte] |= flag;
    else
        ledFrame[configByte] &= static_cast<unsigned char> (~flag);
}

void Manta::SetPadLED (LEDState state, int id)
{
    checkIndex (id, numPads, "Invalid Pad Index");
    checkState (state);
    applyPadRowMask (state, id / 8, static_cast<unsigned char> (1u << (id % 8)));
    writeFrameIfConnected();
}

void Manta::SetPadLEDRow (LEDState state, int row, unsigned char mask)
{
    checkIndex (row, 6, "Invalid Row Index");
    checkState (state);
    // The caller's mask has column 0 in the top bit, the frame in the bottom one: 0x80 becomes
    // 0x01.
    applyPadRowMask (state, row, byteReverse (mask));
    writeFrameIfConnected();
}

void Manta::SetPadLEDColumn (LEDState state, int column, unsigned char mask)
{
    checkIndex (column, 8, "Invalid Column Index");
    checkState (state);
    for (int row = 0; row < 6; ++row)
        if (mask & (1u << row))
            applyPadRowMask (state, row, static_cast<unsigned char> (1u << column));
    writeFrameIfConnected();
}

void Manta::SetPadLEDFrame (LEDState state, unsigned char* masks)
{
    checkState (state);
    if (masks == nullptr)
        throw std::invalid_argument ("Invalid Row Masks");
    for (int row = 0; row < 6; ++row)
        applyPadRowMask (state, row, byteReverse (masks[row]));
    writeFrameIfConnected();
}

void Manta::SetSliderLED (LEDState state, int id, unsigned char mask)
{
    checkIndex (id, 2, "Invalid Slider Index");
    checkState (state);
    const unsigned char reversed = byteReverse (mask);
    unsigned char& sliderByte = ledFrame[7 + id];
    // A slider has one byte and no red counterpart, so Red leaves it unchanged, though the frame
    // is still written.
    if (state == Yellow)
        sliderByte |= reversed;
    else if (state == Off)
        sliderByte &= static_cast<unsigned char> (~reversed);
    writeFrameIfConnected();
}

void Manta::SetButtonLED (LEDState state, int id)
{
    checkIndex (id, numButtons, "Invalid Button Index");
    checkState (state);
    // Yellow is in the low four bits and red in the high four. Setting button 2 to Red turns 0x04
    // into 0x40.
    unsigned char yellow = ledFrame[buttonByte] & 0x0F;
    unsigned char red = static_cast<unsigned char> (ledFrame[buttonByte] >> 4);
    applyColour (state, yellow, red, static_cast<unsigned char> (1u << id));
    ledFrame[buttonByte] = static_cast<unsigned char> (yellow | (red << 4));
    writeFrameIfConnected();
}

void Manta::ResendLEDState()
{
    writeFrameIfConnected();
}

void Manta::ClearPadAndButtonLEDs()
{
    // Bytes 7 to 9, the sliders and the config byte, lie between the two ranges and keep their
    // contents.
    std::fill (ledFrame, ledFrame + buttonByte + 1, static_cast<unsigned char> (0));
    std::fill (ledFrame + firstRedPadByte, ledFrame + ledFrameSize, static_cast<unsigned char> (0));
    writeFrameIfConnected();
}

void Manta::ClearButtonLEDs()
{
    ledFrame[buttonByte] = 0;
    writeFrameIfConnected();
}

void Manta::Recalibrate()
{
    if (! IsConnected())
        throw MantaNotConnectedException (this);

    setConfigFlag (recalibrateFlag, true);
    // Both frames are forced into entries of their own; if merged, the second would overwrite the
    // first and the flag would never be sent.
    WriteFrame (ledFrame, true);
    setConfigFlag (recalibrateFlag, false);
    WriteFrame (ledFrame, true);
}

void Manta::SetLEDControl (LEDControlType control, bool state)
{
    const int index = static_cast<int> (control);
    checkIndex (index, 3, "Invalid Control Type");
    setConfigFlag (controlFlags[index], state);

    // Switching a flag off gets an entry of its own so that it cannot be merged
    // away by a later ordinary write before the next poll.
    if (IsConnected())
        WriteFrame (ledFrame, ! state);
}

void Manta::SetTurboMode (bool state)
{
    setConfigFlag (turboFlag, state);
    writeFrameIfConnected();
}

void Manta::SetRawMode (bool state)
{
    setConfigFlag (rawFlag, state);
    writeFrameIfConnected();
}

void Manta::SetMaxSensorValues (int* values)
{
    if (values == nullptr)
        throw std::invalid_argument ("Invalid Sensor Values");
    // The array must hold 53 entries, counting the unused entry 0.
    std::copy (values, values + numSensors, maxSensorValues);
}
