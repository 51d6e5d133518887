#!/usr/bin/python3
"""Runs a program on a pseudo-terminal of a given size, as a person's
terminal would, and prints the screen it leaves (pyte emulates the terminal).

    terminal_screen.py COLUMNS ROWS RAW_FILE [RESIZE_AFTER_SECONDS NEW_COLUMNS]
                       [--type-on TEXT KEYS] -- PROGRAM ARGS...

Everything the program wrote goes to RAW_FILE as it came; the exit status is
the program's (128 + N for signal N). With --type-on, KEYS are typed once the
program has written TEXT (a Ctrl-C, or an answer and its Enter).
"""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time

import pyte


def set_size(fd, rows, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


def main():
    split = sys.argv.index("--")
    sizes, command = sys.argv[1:split], sys.argv[split + 1:]
    type_on = keys = None
    if "--type-on" in sizes:
        at = sizes.index("--type-on")
        type_on = sizes[at + 1].encode()
        keys = sizes[at + 2].encode()
        del sizes[at:at + 3]
    columns, rows, raw_file = int(sizes[0]), int(sizes[1]), sizes[2]
    resize = (float(sizes[3]), int(sizes[4])) if len(sizes) > 3 else None
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    set_size(fd, rows, columns)
    screen = pyte.Screen(columns, rows)
    stream = pyte.ByteStream(screen)
    started = time.monotonic()
    raw = bytearray()
    while True:
        if resize and time.monotonic() - started >= resize[0]:
            set_size(fd, rows, resize[1])
            screen.resize(rows, resize[1])
            resize = None
        ready, _, _ = select.select([fd], [], [], 0.1)
        if not ready:
            continue
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        raw += data
        stream.feed(data)
        if type_on and type_on in raw:
            os.write(fd, keys)
            type_on = None
    _, status = os.waitpid(pid, 0)
    with open(raw_file, "wb") as file:
        file.write(raw)
    for line in screen.display:
        print(line.rstrip())
    return os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status)


if __name__ == "__main__":
    sys.exit(main())
