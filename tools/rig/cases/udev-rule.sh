# What udev recorded for the FTDI tty, our rule among Debian's.
udevadm info /dev/ttyUSB0 | cat
