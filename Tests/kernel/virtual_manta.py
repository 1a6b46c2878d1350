#!/usr/bin/env python3
"""A Manta made in the kernel, for the program to find through hidraw.

Two kinds:
  uhid    a HID device from /dev/uhid (UHID_CREATE2): hidraw and hid-generic
          see it, but it has no USB parent, so the udev rule does not apply.
  gadget  a USB HID gadget on dummy_hcd (configfs, usb_f_hid): usbcore,
          usbhid, hidraw and udev see a USB device 2424:2424; the gadget side
          is /dev/hidgN.

Commands, one a line, are read from a FIFO:
  press PAD AMOUNT   pad 0..47 pressed with a raw amount 1..255
  release PAD        pad 0..47 let go
  unplug             the device goes away as if its cable were pulled
  plug               it comes back
  quit               unplugs and ends
Every LED report the program sends is appended to the LED file as 16
hexadecimal bytes on one line. Reports are sent every 20 ms while plugged,
as the Manta streams them, and at once after a command.
"""

import argparse
import errno
import os
import select
import signal
import struct
import sys
import time

VENDOR = PRODUCT = 0x2424
BUS_USB = 0x03
INPUT_SIZE = 64
LED_FRAME_SIZE = 16

# Vendor page, no report ids: one 64-byte input report, one 16-byte output
# report, as the Manta has.
REPORT_DESCRIPTOR = bytes([
    0x06, 0x00, 0xFF,  # usage page (vendor 0xFF00)
    0x09, 0x01,        # usage 1
    0xA1, 0x01,        # collection (application)
    0x09, 0x02,        #   usage 2
    0x15, 0x00,        #   logical minimum 0
    0x26, 0xFF, 0x00,  #   logical maximum 255
    0x75, 0x08,        #   report size 8
    0x95, INPUT_SIZE,  #   report count 64
    0x81, 0x02,        #   input (data, variable, absolute)
    0x09, 0x03,        #   usage 3
    0x95, LED_FRAME_SIZE,  # report count 16
    0x91, 0x02,        #   output (data, variable, absolute)
    0xC0,              # end collection
])

# linux/uhid.h
UHID_DESTROY, UHID_OUTPUT, UHID_CREATE2, UHID_INPUT2 = 1, 6, 11, 12
UHID_GET_REPORT, UHID_GET_REPORT_REPLY, UHID_SET_REPORT, UHID_SET_REPORT_REPLY = 9, 10, 13, 14
UHID_EVENT_SIZE = 4 + 4372  # type + the largest request (create2)
UHID_DATA_MAX = 4096


def report_for(pads):
    """The 64-byte input report: byte 0 unused, 1..48 the pads and 49..52 the
    buttons as signed bytes (raw amount - 128), 53..56 the two sliders'
    positions with the top bit flipped (0xFFFF: not touched)."""
    report = bytearray(INPUT_SIZE)
    for pad in range(48):
        report[1 + pad] = pads[pad] ^ 0x80
    for button in range(4):
        report[49 + button] = 0x80
    for byte in range(53, 57):
        report[byte] = 0xFF ^ 0x80
    return bytes(report)


class UhidManta:
    def __init__(self, serial):
        self.serial = serial
        self.fd = None

    def plug(self):
        self.fd = os.open("/dev/uhid", os.O_RDWR | os.O_CLOEXEC | os.O_NONBLOCK)
        request = struct.pack("<128s64s64sHHIIII4096s",
                              b"Snyderphonics Manta", b"padweave-test/uhid", self.serial.encode(),
                              len(REPORT_DESCRIPTOR), BUS_USB, VENDOR, PRODUCT, 0x0100, 0,
                              REPORT_DESCRIPTOR)
        self._write(UHID_CREATE2, request)

    def unplug(self):
        if self.fd is not None:
            self._write(UHID_DESTROY, b"")
            os.close(self.fd)
            self.fd = None

    def send(self, report):
        if self.fd is not None:
            self._write(UHID_INPUT2, struct.pack("<H", len(report)) + report)

    def readable(self):
        return [self.fd] if self.fd is not None else []

    def read_leds(self):
        """LED frames from the events waiting; other events are answered or dropped."""
        frames = []
        while self.fd is not None:
            try:
                event = os.read(self.fd, UHID_EVENT_SIZE)
            except BlockingIOError:
                break
            kind = struct.unpack_from("<I", event)[0]
            if kind == UHID_OUTPUT:
                data = event[4:4 + UHID_DATA_MAX]
                size = struct.unpack_from("<H", event, 4 + UHID_DATA_MAX)[0]
                frames.append(data[:size][-LED_FRAME_SIZE:])
            elif kind in (UHID_GET_REPORT, UHID_SET_REPORT):
                # Answered with an error: the Manta has no feature reports.
                ident = struct.unpack_from("<I", event, 4)[0]
                reply = UHID_GET_REPORT_REPLY if kind == UHID_GET_REPORT else UHID_SET_REPORT_REPLY
                self._write(reply, struct.pack("<IHH", ident, errno.EIO, 0))
        return frames

    def _write(self, kind, payload):
        event = struct.pack("<I", kind) + payload
        os.write(self.fd, event.ljust(UHID_EVENT_SIZE, b"\0"))


class GadgetManta:
    """A USB HID gadget bound to dummy_hcd's device side."""

    ROOT = "/sys/kernel/config/usb_gadget/manta"

    def __init__(self, serial):
        self.serial = serial
        self.fd = None
        self.udc = sorted(os.listdir("/sys/class/udc"))[0]
        self._make()

    def _put(self, path, value):
        full = os.path.join(self.ROOT, path)
        with open(full, "wb") as f:
            f.write(value if isinstance(value, bytes) else str(value).encode())

    def _make(self):
        if os.path.isdir(self.ROOT):
            return
        os.makedirs(self.ROOT)
        self._put("idVendor", hex(VENDOR))
        self._put("idProduct", hex(PRODUCT))
        self._put("bcdUSB", "0x0200")
        os.makedirs(os.path.join(self.ROOT, "strings/0x409"))
        self._put("strings/0x409/serialnumber", self.serial)
        self._put("strings/0x409/manufacturer", "Snyderphonics")
        self._put("strings/0x409/product", "Manta")
        os.makedirs(os.path.join(self.ROOT, "configs/c.1/strings/0x409"))
        self._put("configs/c.1/strings/0x409/configuration", "Manta")
        self._put("configs/c.1/MaxPower", "100")
        os.makedirs(os.path.join(self.ROOT, "functions/hid.usb0"))
        self._put("functions/hid.usb0/protocol", "0")
        self._put("functions/hid.usb0/subclass", "0")
        self._put("functions/hid.usb0/report_length", str(INPUT_SIZE))
        self._put("functions/hid.usb0/report_desc", REPORT_DESCRIPTOR)
        os.symlink(os.path.join(self.ROOT, "functions/hid.usb0"), os.path.join(self.ROOT, "configs/c.1/hid.usb0"))

    def gadget_node(self):
        with open(os.path.join(self.ROOT, "functions/hid.usb0/dev")) as f:
            major, minor = (int(n) for n in f.read().split(":"))
        return os.makedev(major, minor)

    def plug(self):
        self._put("UDC", self.udc)
        device = self.gadget_node()
        # devtmpfs makes /dev/hidgN; open it by number, whatever its name.
        path = "/run/padweave-hidg"
        if os.path.exists(path):
            os.unlink(path)
        os.mknod(path, 0o600 | 0o020000, device)
        self.fd = os.open(path, os.O_RDWR | os.O_CLOEXEC | os.O_NONBLOCK)

    def unplug(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None
        self._put("UDC", "\n")

    def send(self, report):
        if self.fd is None:
            return
        try:
            os.write(self.fd, report)
        except OSError as error:
            # The host is not reading yet (not opened, or a report still
            # pending): like a Manta whose report nobody polled.
            if error.errno not in (errno.EAGAIN, errno.ESHUTDOWN, errno.EINTR):
                raise

    def readable(self):
        return [self.fd] if self.fd is not None else []

    def read_leds(self):
        frames = []
        while self.fd is not None:
            try:
                data = os.read(self.fd, 64)
            except (BlockingIOError, InterruptedError):
                break
            if not data:
                break
            frames.append(data[-LED_FRAME_SIZE:])
        return frames


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["uhid", "gadget"])
    parser.add_argument("--serial", default="1234")
    parser.add_argument("--commands", required=True, help="a FIFO")
    parser.add_argument("--leds", required=True)
    parser.add_argument("--ready", required=True, help="made once the device is plugged")
    arguments = parser.parse_args()

    device = UhidManta(arguments.serial) if arguments.kind == "uhid" else GadgetManta(arguments.serial)
    pads = [0] * 48
    device.plug()
    # Ended by a signal, the device goes with this program (a gadget would
    # otherwise stay bound and plugged in for whatever runs next).
    def end(signal_number, _frame):
        device.unplug()
        sys.exit(128 + signal_number)
    signal.signal(signal.SIGTERM, end)
    plugged = True
    open(arguments.ready, "w").close()

    # Opened read-write so that the FIFO never reads end-of-file between writers.
    commands = os.open(arguments.commands, os.O_RDWR | os.O_NONBLOCK)
    leds = open(arguments.leds, "a")
    pending = b""
    next_report = 0.0
    while True:
        now = time.monotonic()
        timeout = max(0.0, next_report - now)
        ready, _, _ = select.select([commands] + device.readable(), [], [], timeout)
        if any(r in device.readable() for r in ready):
            for frame in device.read_leds():
                leds.write(" ".join("%02x" % b for b in frame) + "\n")
                leds.flush()
        changed = False
        if commands in ready:
            pending += os.read(commands, 4096)
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                words = line.decode().split()
                if not words:
                    continue
                if words[0] == "press":
                    pads[int(words[1])] = max(1, min(255, int(words[2])))
                elif words[0] == "release":
                    pads[int(words[1])] = 0
                elif words[0] == "unplug":
                    device.unplug()
                    plugged = False
                elif words[0] == "plug":
                    device.plug()
                    plugged = True
                elif words[0] == "quit":
                    device.unplug()
                    return 0
                else:
                    print("unknown command: %s" % line, file=sys.stderr)
                changed = True
        if plugged and (changed or time.monotonic() >= next_report):
            device.send(report_for(pads))
            next_report = time.monotonic() + 0.02


if __name__ == "__main__":
    sys.exit(main())
