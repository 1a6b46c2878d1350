// Feeds arbitrary input reports and arbitrary command sequences with arbitrary
// arguments through a connected Manta. Invalid arguments may be rejected with
// the documented exceptions; anything else (a crash, a sanitizer report, an
// undocumented exception) is a finding.

#include "Manta.h"
#include "VirtualManta.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
// Hands out the fuzzer's bytes in order without copying them, so the buffer must outlive this
// object. Reads past the end give 0, which lets a command finish on input that stops halfway.
class FuzzInput
{
public:
    FuzzInput (const uint8_t* bytes, size_t length) : data (bytes), size (length) {}

    bool empty() const { return position >= size; }

    uint8_t byte()
    {
        return position < size ? data[position++] : 0;
    }

    // Puts the first byte highest: 0, 0, 1, 2 gives 258. The shifting is done unsigned, where a
    // set top bit cannot overflow.
    int integer()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | byte();
        return static_cast<int> (value);
    }

    // Mostly small numbers near the valid ranges, sometimes anything at all.
    int argument()
    {
        // Selectors 0 to 199 give -8 to 55: 63 becomes 55, and 64 wraps round to -8. From 200 up,
        // four more bytes form an arbitrary integer.
        const uint8_t selector = byte();
        if (selector < 200)
            return static_cast<int> (selector % 64) - 8;
        return integer();
    }

    virtualmanta::Report report()
    {
        virtualmanta::Report r {};
        for (auto& b : r)
            b = byte();
        return r;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

// Lets numbers that match no enumerator reach the commands as well.
template <typename Enum>
Enum asEnum (int value)
{
    return static_cast<Enum> (value);
}

// Runs one command chosen by the next byte, so 39 picks case 19. The LED state is read before the
// switch even for commands that ignore it, so this order decides how a saved input replays.
void runCommand (Manta& manta, int device, FuzzInput& in)
{
    using S = MantaServer;
    const uint8_t command = in.byte() % 20;
    const auto state = asEnum<S::LEDState> (in.argument());

    switch (command)
    {
        case 0: manta.SetPadLED (state, in.argument()); break;
        case 1: manta.SetPadLEDRow (state, in.argument(), in.byte()); break;
        case 2: manta.SetPadLEDColumn (state, in.argument(), in.byte()); break;
        case 3:
        {
            unsigned char masks[6];
            for (auto& m : masks)
                m = in.byte();
            manta.SetPadLEDFrame (state, masks);
            break;
        }
        case 4: manta.SetSliderLED (state, in.argument(), in.byte()); break;
        case 5: manta.SetButtonLED (state, in.argument()); break;
        case 6: manta.ResendLEDState(); break;
        case 7: manta.ClearPadAndButtonLEDs(); break;
        case 8: manta.ClearButtonLEDs(); break;
        case 9: manta.Recalibrate(); break;
        case 10: manta.SetLEDControl (asEnum<S::LEDControlType> (in.argument()), in.byte() & 1); break;
        case 11: manta.SetTurboMode (in.byte() & 1); break;
        case 12: manta.SetRawMode (in.byte() & 1); break;
        case 13:
        {
            int values[Manta::numSensors];
            // About one value in eight comes from argument(); the others are raw integers.
            for (auto& v : values)
                v = in.byte() < 32 ? in.argument() : in.integer();
            manta.SetMaxSensorValues (values);
            break;
        }
        // Only queues the report on the virtual device, where it waits for events to be handled,
        // as case 16 does. Case 15 passes its report straight to the decoder instead.
        case 14: virtualmanta::queueReport (device, in.report()); break;
        case 15:
        {
            auto report = in.report();
            manta.FrameReceived (reinterpret_cast<signed char*> (report.data()));
            break;
        }
        case 16: MantaUSB::HandleEvents(); break;
        // Later commands then run on an unconnected Manta, until case 18 connects it again.
        case 17: manta.Disconnect(); break;
        case 18: manta.Connect (0); break;
        case 19:
        {
            // The velocity must stay within 1 to 127 for any pair of arguments; in MIDI, a note-on
            // with velocity 0 means note-off. The scaled value below is discarded, so that call is
            // only run, not checked.
            const int velocity = Manta::CalculateVelocity (in.argument(), in.argument());
            if (velocity < 1 || velocity > 127)
                __builtin_trap();
            (void) manta.ScaleSensorValue (in.argument(), in.argument());
            break;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Each input starts from a fresh virtual device, so a finding does not depend on the inputs
    // before it.
    virtualmanta::reset();
    const int device = virtualmanta::plug (L"1234");
    {
        Manta manta;
        // Outside the try block: a device has just been plugged in, so an exception here counts as
        // a finding.
        manta.Connect (0);
        FuzzInput in (data, size);

        while (! in.empty())
        {
            // A rejected command ends only itself; the loop goes on with the next bytes.
            try
            {
                runCommand (manta, device, in);
            }
            catch (const std::invalid_argument&) {}
            catch (const MantaNotConnectedException&) {}
            catch (const MantaNotFoundException&) {}
            catch (const MantaCommunicationException&) {}

            // Checked after every command, including rejected ones. Sensor 0 is not held to this
            // bound.
            for (int s = 1; s < Manta::numSensors; ++s)
                if (manta.previousValues[s] > Manta::maxDecodedValue)
                    __builtin_trap();
        }
    }
    // The inner scope has already destroyed the Manta, so it never outlives the device it was
    // connected to.
    virtualmanta::reset();
    return 0;
}
