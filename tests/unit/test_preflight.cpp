// The preflight's check of the firmware the program carries.
#include <gtest/gtest.h>
#include <zlib.h>

#include "cli/uPreflight.h"

namespace {

// The built-in entry with its stored bytes replaced; they must outlive the
// catalogue.
std::shared_ptr<const TCatalogue> BuiltInWith(const std::vector<uint8_t>& stored, uint32_t imageSize) {
  TFirmware f;
  BuiltInCatalogue()->GetFirmware(1, f);
  // The entry keeps a bare pointer into the caller's vector, so a temporary must not be passed
  // here.
  f.StoredData = stored.data();
  f.StoredSize = static_cast<uint32_t>(stored.size());
  // ImageSize is the size after inflating, not that of the stored bytes. The cases below pass the
  // built-in entry's own value, so that only the bytes differ.
  f.ImageSize = imageSize;
  return std::make_shared<const TCatalogue>(std::vector<TFirmware>{f});
}

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& image) {
  std::vector<uint8_t> out(compressBound(static_cast<uLong>(image.size())));
  // The length goes into compress as the room in the buffer, which compressBound makes large
  // enough for the worst case, and comes back as the bytes used. The resize then cuts off the
  // rest.
  uLongf length = out.size();
  compress(out.data(), &length, image.data(), static_cast<uLong>(image.size()));
  out.resize(length);
  return out;
}

TEST(FirmwareCheck, FindsWhatWouldNotReachAModuleWhole) {
  TFirmware f;
  ASSERT_TRUE(BuiltInCatalogue()->GetFirmware(1, f));
  const std::vector<uint8_t> stored(f.StoredData, f.StoredData + f.StoredSize);
  std::vector<uint8_t> image(f.ImageSize);
  uLongf length = f.ImageSize;
  // Asserted, because the damaged image below is made from this one and would mean nothing if
  // inflating had failed.
  ASSERT_EQ(uncompress(image.data(), &length, stored.data(), static_cast<uLong>(stored.size())), Z_OK);

  auto flipped = stored;
  // One bit changes in the middle of the compressed stream, while its length stays the same.
  flipped[flipped.size() / 2] ^= 0x10;
  auto damagedImage = image;
  damagedImage[1000] ^= 1;  // inside the first segment
  // Compressing the damaged image anew gives a sound stream with a matching zlib checksum. It
  // inflates without complaint, so only the check of the image itself can find the changed byte.
  const auto deflatedDamage = Deflated(damagedImage);
  const std::vector<uint8_t> cutShort(stored.begin(), stored.end() - 100);
  const struct {
    const char* Name;
    std::shared_ptr<const TCatalogue> Catalogue;
    const char* Problem;  // empty: none
  } cases[] = {
      {"as built", BuiltInCatalogue(), ""},
      {"a flipped stored byte", BuiltInWith(flipped, f.ImageSize), "does not inflate"},
      {"a stored stream cut short", BuiltInWith(cutShort, f.ImageSize), "does not inflate"},
      {"an image that is not what it says", BuiltInWith(deflatedDamage, f.ImageSize), "fails the image check"},
  };
  for (const auto& c : cases) {
    const std::string problem = FirmwareProblem(*c.Catalogue);
    if (*c.Problem == '\0') {
      EXPECT_EQ(problem, "") << c.Name;
    } else {
      EXPECT_NE(problem.find(c.Problem), std::string::npos) << c.Name << ": " << problem;
      EXPECT_NE(problem.find("install it again"), std::string::npos) << c.Name << ": " << problem;
    }
  }
}

}  // namespace
