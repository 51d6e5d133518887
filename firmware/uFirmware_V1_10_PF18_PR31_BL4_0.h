#pragma once
#include "firmware/uFirmware.h"

// WLAN radio module firmware 1.10 for the NINA W1 on a UART, bootloader 4.0.
TFirmware Firmware_V1_10_PF18_PR31_BL4_0();
