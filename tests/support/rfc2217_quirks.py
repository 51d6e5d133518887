#!/usr/bin/python3
"""An RFC 2217 server over a serial device with the habits that real servers
have been seen to have, one at a time, for the client's tests.

    rfc2217_quirks.py LISTEN_PORT DEVICE QUIRK

Listens on 127.0.0.1:LISTEN_PORT, prints "ready" once it does, and serves
one client at a time: Telnet with BINARY and the COM Port option, the line
raw at the rates the client sets, bytes both ways. QUIRK is one of:

    none            answers as ser2net does
    long-rate       answers SET-BAUDRATE with eight bytes, the rate then four
                    zero bytes (sredird's long on a 64-bit machine)
    no-rate-answer  never answers SET-BAUDRATE
    other-rate      answers SET-BAUDRATE with a rate it was not asked for
    notifications   tells the modem lines every 50 ms, unasked (sredird tells
                    them at its start and when its poller finds them changed)
    slow-poller     looks at what the client sent every 50 ms only (a
                    server slower than the logger's replies, awaited for
                    200 ms and a millisecond a byte, cannot serve)
"""
import os
import select
import socket
import sys
import termios
import time
import tty

IAC, SB, SE, WILL, WONT, DO, DONT = 255, 250, 240, 251, 252, 253, 254
BINARY, SGA, COM_PORT = 0, 3, 44
SET_BAUDRATE, NOTIFY_MODEMSTATE, SERVER_OFFSET = 1, 7, 100
SPEEDS = {9600: termios.B9600, 57600: termios.B57600, 115200: termios.B115200}


def subnegotiation(command, value):
    body = bytes([COM_PORT, command]) + value
    return bytes([IAC, SB]) + body.replace(b"\xff", b"\xff\xff") + bytes([IAC, SE])


def set_rate(device, rate):
    attributes = termios.tcgetattr(device)
    attributes[4] = attributes[5] = SPEEDS[rate]
    termios.tcsetattr(device, termios.TCSANOW, attributes)


class Client:
    def __init__(self, connection, device, quirk):
        self.connection, self.device, self.quirk = connection, device, quirk
        self.state, self.sub = "data", bytearray()

    def answer(self, command, value):
        if command != SET_BAUDRATE:
            self.connection.sendall(subnegotiation(command + SERVER_OFFSET, value))
            return
        rate = int.from_bytes(value[:4], "big")
        if rate in SPEEDS:
            set_rate(self.device, rate)
        else:
            rate = termios.tcgetattr(self.device)[5]
            rate = next((r for r, s in SPEEDS.items() if s == rate), 9600)
        if self.quirk == "no-rate-answer":
            return
        if self.quirk == "other-rate":
            rate = 19200
        answer = rate.to_bytes(4, "big") + (bytes(4) if self.quirk == "long-rate" else b"")
        self.connection.sendall(subnegotiation(SET_BAUDRATE + SERVER_OFFSET, answer))

    def take(self, data):
        out = bytearray()
        for byte in data:
            if self.state == "data":
                if byte == IAC:
                    self.state = "iac"
                else:
                    out.append(byte)
            elif self.state == "iac":
                if byte == IAC:
                    out.append(byte)
                    self.state = "data"
                elif byte in (WILL, WONT, DO, DONT):
                    self.state = "option"
                elif byte == SB:
                    self.state, self.sub = "sub", bytearray()
                else:
                    self.state = "data"
            elif self.state == "option":
                self.state = "data"
            elif self.state == "sub":
                if byte == IAC:
                    self.state = "sub-iac"
                else:
                    self.sub.append(byte)
            elif self.state == "sub-iac":
                if byte == IAC:
                    self.sub.append(byte)
                    self.state = "sub"
                else:
                    if len(self.sub) >= 2 and self.sub[0] == COM_PORT:
                        self.answer(self.sub[1], bytes(self.sub[2:]))
                    self.state = "data"
        if out:
            os.write(self.device, bytes(out))

    def serve(self):
        self.connection.sendall(bytes([IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, SGA, IAC, DO, SGA,
                                       IAC, DO, COM_PORT]))
        notified = 0.0
        while True:
            wait = 0.05 if self.quirk == "notifications" else None
            readable, _, _ = select.select([self.connection, self.device], [], [], wait)
            if self.quirk == "notifications" and time.monotonic() - notified >= 0.05:
                notified = time.monotonic()
                self.connection.sendall(subnegotiation(NOTIFY_MODEMSTATE + SERVER_OFFSET, bytes([0x30])))
            if self.device in readable:
                data = os.read(self.device, 4096)
                self.connection.sendall(data.replace(b"\xff", b"\xff\xff"))
            if self.connection in readable:
                if self.quirk == "slow-poller":
                    time.sleep(0.05)
                data = self.connection.recv(65536)
                if not data:
                    return
                self.take(data)


def main():
    port, path, quirk = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    server = socket.create_server(("127.0.0.1", port))
    print("ready", flush=True)
    while True:
        connection, _ = server.accept()
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        device = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(device)
        set_rate(device, 9600)
        try:
            Client(connection, device, quirk).serve()
        except OSError:
            pass
        finally:
            os.close(device)
            connection.close()


if __name__ == "__main__":
    main()
