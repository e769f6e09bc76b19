#!/usr/bin/python3
"""Asks a program's top-level window every INTERVAL seconds whether it still answers, as a window
manager does (_NET_WM_PING), and prints how long each answer took.

    wm-ping.py PID SECONDS [INTERVAL] [LOG]

PID is the program's process; its window is found by _NET_WM_PID. LOG gets one line per ping (its
number and the answer time in ms, or "lost"); the summary goes to standard error. Needs python3-xlib."""
import select
import sys
import time

from Xlib import X, display, error, protocol

pid = int(sys.argv[1])
duration = float(sys.argv[2])
interval = float(sys.argv[3]) if len(sys.argv) > 3 else 0.05
log = open(sys.argv[4], "w") if len(sys.argv) > 4 else open("/dev/null", "w")

d = display.Display()
root = d.screen().root
WM_PROTOCOLS = d.intern_atom("WM_PROTOCOLS")
PING = d.intern_atom("_NET_WM_PING")
NET_WM_PID = d.intern_atom("_NET_WM_PID")


def windows(w):
    try:
        children = w.query_tree().children
    except error.XError:
        return
    for c in children:
        yield c
        yield from windows(c)


def find_window():
    for w in windows(root):
        try:
            if w.get_attributes().map_state != X.IsViewable:
                continue
            if PING not in (w.get_wm_protocols() or []):
                continue
            p = w.get_full_property(NET_WM_PID, X.AnyPropertyType)
            if p and p.value[0] == pid:
                return w
        except error.XError:
            continue
    return None


target = None
give_up = time.time() + 30
while target is None and time.time() < give_up:
    target = find_window()
    if target is None:
        time.sleep(0.2)
if target is None:
    sys.exit("no window of process %d answers _NET_WM_PING" % pid)

# A client answers by sending the message back to the root window; Qt sends it with the structure
# masks, so both are selected here.
root.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask)
d.sync()

sent = {}
answers = []
start = time.time()
number = 1
next_send = start
while time.time() - start < duration:
    now = time.time()
    if now >= next_send:
        target.send_event(protocol.event.ClientMessage(window=target, client_type=WM_PROTOCOLS,
                                                       data=(32, [PING, number, target.id, 0, 0])),
                          event_mask=X.NoEventMask)
        d.flush()
        sent[number] = now
        number += 1
        next_send = now + interval
    select.select([d.fileno()], [], [], max(0.0, next_send - time.time()))
    while d.pending_events():
        e = d.next_event()
        if e.type != X.ClientMessage or e.client_type != WM_PROTOCOLS:
            continue
        values = e.data[1]
        if values[0] == PING and values[1] in sent:
            ms = (time.time() - sent.pop(values[1])) * 1000
            answers.append(ms)
            print("%d %.1f" % (values[1], ms), file=log)
for n in sorted(sent):
    print("%d lost" % n, file=log)

answers.sort()
if not answers:
    print("pings %d, none answered" % (number - 1), file=sys.stderr)
else:
    print("pings %d, answered %d, unanswered at the end %d; longest %.1f ms, median %.1f ms, over 100 ms: %d"
          % (number - 1, len(answers), len(sent), answers[-1], answers[len(answers) // 2],
             sum(1 for a in answers if a > 100)), file=sys.stderr)
