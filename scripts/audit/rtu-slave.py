#!/usr/bin/env python3
"""A Modbus RTU slave on a serial device (one end of a pty pair) that answers every read with each
register's own address as its value and echoes every write, except:

    --late S      reads of unit 16, address 699 (--late-unit, --late-addr) are answered S seconds late;
                  the slave is busy meanwhile, as a real one is. A request that comes while it holds
                  such a reply is left unanswered, so the late reply is the only thing on the line the
                  program could take for it: if the program's next request follows the late reply
                  within 0.5 s, it took it (a request the program gave up on comes a time-out later).
    --badcrc A    replies to reads of address A carry a spoilt checksum.
    --delay S     every request not answered late is answered S seconds after it came (a slow unit).

    rtu-slave.py DEVICE LOG [options]

LOG gets one line per request and per verdict; LOG.counts the counts."""
import argparse
import os
import select
import struct
import time
import tty

ap = argparse.ArgumentParser()
ap.add_argument("device")
ap.add_argument("log")
ap.add_argument("--late", type=float, default=0)
ap.add_argument("--late-unit", type=int, default=16)
ap.add_argument("--late-addr", type=int, default=699)
ap.add_argument("--badcrc", type=int, default=-1)
ap.add_argument("--delay", type=float, default=0)
args = ap.parse_args()

fd = os.open(args.device, os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
log = open(args.log, "w", buffering=1)
start = time.time()
counts = {"requests": 0, "late replies": 0, "held requests": 0, "taken": 0}


def note(*words):
    log.write("%8.3f %s\n" % (time.time() - start, " ".join(str(w) for w in words)))


def crc16(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


buf = b""


def read_some(timeout):
    global buf
    if select.select([fd], [], [], timeout)[0]:
        try:
            buf += os.read(fd, 4096)
        except OSError:
            pass


def wait_reading(until):
    """Waits until the time `until`, keeping what the line brings meanwhile."""
    while time.time() < until:
        read_some(max(0.0, min(0.01, until - time.time())))


def take_request():
    global buf
    while len(buf) >= 8:
        function = buf[1]
        if function in (3, 6):
            length = 8
        elif function == 16:
            length = 9 + buf[6]
        else:
            buf = buf[1:]
            continue
        if len(buf) < length:
            return None
        frame = buf[:length]
        if crc16(frame[:-2]) != struct.unpack("<H", frame[-2:])[0]:
            buf = buf[1:]
            continue
        buf = buf[length:]
        return frame
    return None


def describe(frame):
    address, quantity = struct.unpack(">HH", frame[2:6])
    return "unit %d function %d address %d quantity %d" % (frame[0], frame[1], address, quantity)


def reply(frame):
    unit, function = frame[0], frame[1]
    address, quantity = struct.unpack(">HH", frame[2:6])
    if function == 3:
        pdu = bytes([unit, 3, 2 * quantity]) + b"".join(
            struct.pack(">H", (address + i) & 0xFFFF) for i in range(quantity))
    else:
        pdu = frame[:6]
    out = pdu + struct.pack("<H", crc16(pdu))
    if function == 3 and address == args.badcrc:
        out = out[:-1] + bytes([out[-1] ^ 0xFF])
    os.write(fd, out)


late_sent_at = None
while True:
    read_some(0.05)
    while True:
        frame = take_request()
        if frame is None:
            break
        counts["requests"] += 1
        now = time.time()
        if late_sent_at is not None:
            gap = now - late_sent_at
            if gap < 0.5:
                counts["taken"] += 1
                note("TAKEN: the next request came %.3f s after the late reply" % gap)
            else:
                note("not taken: the next request came %.3f s after the late reply" % gap)
            late_sent_at = None
        note("request", describe(frame))
        address = struct.unpack(">H", frame[2:4])[0]
        if args.late > 0 and frame[1] == 3 and frame[0] == args.late_unit and address == args.late_addr:
            wait_reading(now + args.late)
            reply(frame)
            counts["late replies"] += 1
            note("late reply sent, %.3f s after its request" % (time.time() - now))
            held = []
            while True:
                other = take_request()
                if other is None:
                    break
                held.append(other)
            for other in held:
                note("held (left unanswered):", describe(other))
            if held:
                counts["held requests"] += len(held)
                late_sent_at = time.time()
            continue
        if args.delay > 0:
            wait_reading(now + args.delay)
        reply(frame)
    with open(args.log + ".counts", "w") as f:
        f.write(", ".join("%s %d" % kv for kv in counts.items()) + "\n")
