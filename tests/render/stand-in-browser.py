#!/usr/bin/env python3
# A browser that will not go: it answers Browser.getVersion on the DevTools pipe and nothing else,
# ignores Browser.close, SIGTERM and the pipe's end, and starts a child of its own. Only ending its
# whole process group ends them both.
import json
import os
import signal
import subprocess
import sys
import time

signal.signal(signal.SIGTERM, signal.SIG_IGN)
signal.signal(signal.SIGHUP, signal.SIG_IGN)
folder = os.path.dirname(os.path.abspath(__file__))
subprocess.Popen([sys.executable, "-c",
                  "import signal, time; signal.signal(signal.SIGTERM, signal.SIG_IGN); "
                  "time.sleep(300)", folder])
pending = b""
while True:
    data = os.read(3, 65536)
    if not data:
        break
    pending += data
    while b"\0" in pending:
        message, pending = pending.split(b"\0", 1)
        command = json.loads(message)
        if command.get("method") == "Browser.getVersion":
            reply = {"id": command["id"], "result": {"product": "stand-in"}}
            os.write(4, json.dumps(reply).encode() + b"\0")
time.sleep(300)
