#!/usr/bin/env python3
"""A Modbus TCP peer that floods every connection the program makes with well-formed read replies
(function 3, 125 registers) carrying a transaction id the program never used (0xFFFF).

    flood-peer.py PORT burst|rate [SECONDS] [--answer]

burst: 4 MB in all, as fast as the sockets take it, over however many connections that needs.
rate:  about 4 MB/s for SECONDS (20 by default), connection after connection.
--answer: also answer the program's own requests correctly (every register 0).
One line per connection on standard output: when it came, how much it was sent and how it ended."""
import socket
import struct
import sys
import threading
import time

port = int(sys.argv[1])
mode = sys.argv[2]
seconds = float(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[3][0].isdigit() else 20.0
answer = "--answer" in sys.argv
BURST_BYTES = 4 * 1024 * 1024
RATE = 4e6

stray = struct.pack(">HHHBBB", 0xFFFF, 0, 3 + 250, 16, 3, 250) + bytes(250)
chunk = stray * 16
lock = threading.Lock()
total = {"sent": 0}
start = time.time()


def log(*words):
    print("%.3f" % (time.time() - start), *words, flush=True)


def answer_requests(conn, stop):
    buf = b""
    while not stop.is_set():
        try:
            data = conn.recv(4096)
        except OSError:
            return
        if not data:
            return
        buf += data
        while len(buf) >= 7:
            tid, _, length, unit = struct.unpack(">HHHB", buf[:7])
            if len(buf) < 6 + length:
                break
            pdu, buf = buf[7:6 + length], buf[6 + length:]
            if not answer:
                continue
            if pdu[0] == 3:
                quantity = struct.unpack(">H", pdu[3:5])[0]
                reply = bytes([3, 2 * quantity]) + bytes(2 * quantity)
            else:
                reply = pdu[:5]
            try:
                with lock:
                    conn.sendall(struct.pack(">HHHB", tid, 0, len(reply) + 1, unit) + reply)
            except OSError:
                return


def flood(conn, number):
    stop = threading.Event()
    threading.Thread(target=answer_requests, args=(conn, stop), daemon=True).start()
    sent, ended = 0, "budget spent"
    try:
        while True:
            if mode == "burst":
                if total["sent"] >= BURST_BYTES:
                    break
            else:
                elapsed = time.time() - start
                if elapsed > seconds:
                    break
                if total["sent"] >= elapsed * RATE:
                    time.sleep(0.002)
                    continue
            with lock:
                conn.sendall(chunk)
            total["sent"] += len(chunk)
            sent += len(chunk)
    except OSError as e:
        ended = "dropped by the program (%s)" % type(e).__name__
    log("connection", number, "sent", sent, "bytes,", ended)
    if ended == "budget spent":
        time.sleep(3600)
    stop.set()
    conn.close()


server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(5)
connections = 0
while True:
    conn, _ = server.accept()
    if connections == 0:
        start = time.time()
    connections += 1
    log("connection", connections, "accepted")
    threading.Thread(target=flood, args=(conn, connections), daemon=True).start()
