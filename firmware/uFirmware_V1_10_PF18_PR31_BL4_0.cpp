/*
 * Describes the one built-in release and points at its compiled-in bytes, without copying them.
 */
#include "firmware/uFirmware_V1_10_PF18_PR31_BL4_0.h"

#include <cstddef>

// The release file zot_V1_10_PF18_PR31_BL4_0.zlib, compiled in by the build.
extern const unsigned char Release_V1_10_PF18_PR31_BL4_0[];
// The array is declared without a bound, so sizeof cannot give its length here.
extern const std::size_t Release_V1_10_PF18_PR31_BL4_0_size;

TFirmware Firmware_V1_10_PF18_PR31_BL4_0() {
  TFirmware firmware;
  firmware.Header.zot_class = 26153;
  firmware.Header.zot_verH = 1;
  firmware.Header.zot_verL = 10;
  firmware.Header.zot_platform = 18;
  firmware.Header.zot_print = 31;
  firmware.Header.zot_date = "01.07.2021 11:50:27";
  firmware.Header.zot_bl = 4;
  firmware.Header.zot_bl_ver = 0;
  // The length after inflating; StoredSize below is that of the compressed bytes.
  firmware.ImageSize = 784724;
  firmware.StoredSize = static_cast<uint32_t>(Release_V1_10_PF18_PR31_BL4_0_size);
  firmware.StoredData = Release_V1_10_PF18_PR31_BL4_0;
  return firmware;
}
