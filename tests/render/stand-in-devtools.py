#!/usr/bin/env python3
# The other side of a DevTools pipe, as the test in STAND_IN_MODE asks: each command is answered
# with its own method and params as its result, and
#   reversed  answers each pair of commands in reverse order;
#   gone      ends after reading the first command, answering nothing;
#   unasked   sends a reply nobody asked for, and an event of session "S" and one of "T", before
#             each answer;
#   silent    answers nothing.
import json
import os
import sys
import time

mode = os.environ.get("STAND_IN_MODE", "")


def write(message):
    os.write(4, json.dumps(message).encode() + b"\0")


def answer(command):
    write({"id": command["id"], "result": {"method": command["method"],
                                           "params": command.get("params", {})}})


held = []
pending = b""
while True:
    data = os.read(3, 65536)
    if not data:
        break
    pending += data
    while b"\0" in pending:
        message, pending = pending.split(b"\0", 1)
        command = json.loads(message)
        if mode == "gone":
            sys.exit(0)
        if mode == "silent":
            continue
        if mode == "unasked":
            write({"id": 100000 + command["id"], "result": {}})
            write({"method": "Page.loadEventFired", "params": {}, "sessionId": "S"})
            write({"method": "Page.loadEventFired", "params": {}, "sessionId": "T"})
        if mode == "reversed":
            held.append(command)
            if len(held) == 2:
                for later in reversed(held):
                    answer(later)
                held = []
            continue
        answer(command)
time.sleep(1)
