#!/usr/bin/python3
"""Types into a program on a pseudo-terminal as a person would, and prints
the screen it leaves (pyte emulates the terminal).

    terminal_typing.py COLUMNS ROWS [--type KEYS | --wait TEXT]... -- PROGRAM ARGS...

The steps run in order: --type sends KEYS as typed (a tab is the Tab key,
a carriage return Enter); --wait waits until the screen shows TEXT. Exit
status 0 when every wait saw its text, 1 when one gave up (the screen is
printed either way). The program is hung up at the end.
"""
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

import pyte

# Long enough for a shell and a completion on a loaded machine; only a
# failing wait ever takes it.
WAIT_SECONDS = 60


def main():
    split = sys.argv.index("--")
    settings, command = sys.argv[1:split], sys.argv[split + 1:]
    columns, rows, steps = int(settings[0]), int(settings[1]), settings[2:]
    if len(steps) % 2 or any(kind not in ("--type", "--wait") for kind in steps[0::2]):
        sys.exit(__doc__)
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "vt102"  # what pyte understands
        os.execvp(command[0], command)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    screen = pyte.Screen(columns, rows)
    stream = pyte.ByteStream(screen)

    def read_some(until):
        ready, _, _ = select.select([fd], [], [], max(0, min(0.2, until - time.monotonic())))
        if not ready:
            return True
        try:
            data = os.read(fd, 65536)
        except OSError:
            return False
        stream.feed(data)
        return bool(data)

    status = 0
    for kind, value in zip(steps[0::2], steps[1::2]):
        if kind == "--type":
            os.write(fd, value.encode())
            continue
        deadline = time.monotonic() + WAIT_SECONDS
        while not any(value in line for line in screen.display):
            if time.monotonic() >= deadline or not read_some(deadline):
                print(f"terminal_typing.py: the screen never showed {value!r}", file=sys.stderr)
                status = 1
                break
        if status:
            break
    for line in screen.display:
        print(line.rstrip())
    os.close(fd)  # a hang-up: the shell leaves
    for _ in range(100):
        if os.waitpid(pid, os.WNOHANG)[0]:
            break
        time.sleep(0.1)
    else:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    return status


if __name__ == "__main__":
    sys.exit(main())
