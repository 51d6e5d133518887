// Makes the stand-in firmware release of the built-in entry: a well-formed
// ESP32 application image of 784,724 bytes (version 1.10), stored as one zlib
// stream of exactly 484,241 bytes. Deterministic: the same bytes every run.
//
//   make-firmware-release OUTPUT.zlib [IMAGE.bin]
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/uSha256.h"

namespace {

constexpr std::size_t cImageSize = 784724;
constexpr std::size_t cStoredSize = 484241;
constexpr std::size_t cStoredBlockMax = 65535;

using TBytes = std::vector<uint8_t>;

void PutU32(TBytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutText(TBytes& out, const char* text, std::size_t field) {
  const std::size_t length = std::strlen(text);
  for (std::size_t i = 0; i < field; ++i) out.push_back(i < length ? static_cast<uint8_t>(text[i]) : 0);
}

// Segment contents that compress about as well as real machine code: bytes
// from a small skewed alphabet, often repeating a run seen shortly before,
// all drawn from a fixed pseudo-random sequence.
void PutCodeLikeBytes(TBytes& out, std::size_t count, uint32_t seed) {
  static const uint8_t alphabet[] = {0x00, 0x00, 0x00, 0x01, 0x02, 0x04, 0x08, 0x0c, 0x10, 0x20,
                                     0x21, 0x25, 0x36, 0x41, 0x80, 0x81, 0x88, 0x91, 0xa0, 0xc0,
                                     0xe0, 0xf0, 0xff, 0xfe, 0x3f, 0x40, 0x06, 0x1d, 0x3d, 0x7c};
  uint32_t state = seed;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  const std::size_t end = out.size() + count;
  while (out.size() < end) {
    const uint32_t r = next();
    const std::size_t back = 4 + (r >> 8) % 2048;
    if (r % 16 == 0 && out.size() > back + 64) {
      const std::size_t run = std::min<std::size_t>(4 + (r >> 20) % 24, end - out.size());
      const std::size_t from = out.size() - back;
      for (std::size_t i = 0; i < run; ++i) out.push_back(out[from + i]);
    } else {
      out.push_back(r % 3 == 1 ? static_cast<uint8_t>(r >> 16) : alphabet[(r >> 16) % sizeof(alphabet)]);
    }
  }
}

// ESP-IDF's application descriptor (esp_app_desc_t, 256 bytes).
void PutAppDescriptor(TBytes& out) {
  PutU32(out, 0xABCD5432);  // magic word
  PutU32(out, 0);           // secure version
  PutU32(out, 0);
  PutU32(out, 0);
  PutText(out, "1.10", 32);
  PutText(out, "zot-wifi-q8r-module", 32);
  PutText(out, "11:50:27", 16);
  PutText(out, "01.07.2021", 16);
  PutText(out, "v4.2", 32);
  for (int i = 0; i < 32; ++i) out.push_back(static_cast<uint8_t>(0x5a ^ i));  // ELF hash
  PutText(out, "", 80);
}

TBytes MakeImage() {
  struct TSegment {
    uint32_t LoadAddress;
    uint32_t Length;
  };
  // Sizes chosen so that header, segments, padding and checksum end on a
  // 16-byte boundary 36 bytes before the image's end.
  const TSegment segments[] = {{0x3F400020, 131072}, {0x40080000, 65536}, {0x400D0020, 588028}};

  TBytes image;
  image.push_back(0xE9);  // magic
  image.push_back(3);     // segment count
  image.push_back(2);     // SPI mode DIO
  image.push_back(0x20);  // 4 MB flash, 40 MHz
  PutU32(image, 0x400D1234);  // entry point
  // Extended header: WP pin, drive settings, chip ESP32, revisions, hash appended.
  const uint8_t extended[16] = {0xEE, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 1};
  image.insert(image.end(), extended, extended + 16);

  uint8_t checksum = 0xEF;
  uint32_t seed = 0x2021;
  for (const auto& segment : segments) {
    PutU32(image, segment.LoadAddress);
    PutU32(image, segment.Length);
    const std::size_t start = image.size();
    if (start == 32) PutAppDescriptor(image);  // first segment's data begins with it
    PutCodeLikeBytes(image, segment.Length - (image.size() - start), seed++);
    for (std::size_t i = start; i < image.size(); ++i) checksum ^= image[i];
  }
  while (image.size() % 16 != 15) image.push_back(0);
  image.push_back(checksum);
  const TSha256 digest = Sha256(image.data(), image.size());
  image.insert(image.end(), digest.begin(), digest.end());
  while (image.size() < cImageSize) image.push_back(0xFF);  // flash padding
  return image;
}

// The first `deflated` bytes compressed and byte-aligned by a full flush,
// then the rest in stored blocks, then the Adler-32.
TBytes MakeStream(const TBytes& image, std::size_t deflated) {
  TBytes out(image.size() + 1024);
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
  z.next_in = const_cast<Bytef*>(image.data());
  z.avail_in = static_cast<uInt>(deflated);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FULL_FLUSH);
  out.resize(z.total_out);
  deflateEnd(&z);

  std::size_t offset = deflated;
  do {
    const std::size_t length = std::min(cStoredBlockMax, image.size() - offset);
    const bool last = offset + length == image.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(~length));
    out.push_back(static_cast<uint8_t>(~length >> 8));
    out.insert(out.end(), image.begin() + static_cast<std::ptrdiff_t>(offset),
               image.begin() + static_cast<std::ptrdiff_t>(offset + length));
    offset += length;
  } while (offset < image.size());

  const uLong adler = adler32(adler32(0, nullptr, 0), image.data(), static_cast<uInt>(image.size()));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));
  return out;
}

bool WriteFile(const std::string& path, const TBytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

constexpr char cUsage[] =
    "usage: make-firmware-release OUTPUT.zlib [IMAGE.bin]\n"
    "Writes the stand-in firmware release (a zlib stream of 484,241 bytes) to OUTPUT.zlib;\n"
    "with IMAGE.bin, also the ESP32 application image inside it.\n";

}  // namespace

int main(int argc, char** argv) {
  // Options are looked at before anything is written: a mistyped option
  // must not become the name of a file.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (std::find(args.begin(), args.end(), "--help") != args.end()) {
    std::cout << cUsage;
    return 0;
  }
  for (const auto& arg : args)
    if (arg.size() > 1 && arg[0] == '-') {
      std::cerr << "make-firmware-release: unknown option " << arg << "\n" << cUsage;
      return 64;
    }
  if (args.empty() || args.size() > 2) {
    std::cerr << cUsage;
    return 64;
  }
  const TBytes image = MakeImage();
  if (image.size() != cImageSize) {
    std::cerr << "image is " << image.size() << " bytes, not " << cImageSize << "\n";
    return 1;
  }
  // The more is deflated, the shorter the stream: find the split that gives
  // the exact stored size.
  std::size_t low = 0, high = image.size();
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    if (MakeStream(image, middle).size() > cStoredSize) low = middle + 1; else high = middle;
  }
  for (std::size_t split = low > 256 ? low - 256 : 0; split < low + 256 && split <= image.size(); ++split) {
    const TBytes stream = MakeStream(image, split);
    if (stream.size() != cStoredSize) continue;
    if (!WriteFile(args[0], stream) || (args.size() == 2 && !WriteFile(args[1], image))) {
      std::cerr << "cannot write the output\n";
      return 1;
    }
    std::cout << "wrote " << args[0] << ": " << stream.size() << " bytes, inflating to "
              << image.size() << " (first " << split << " image bytes deflated)\n";
    return 0;
  }
  std::cerr << "no split gives exactly " << cStoredSize << " bytes\n";
  return 1;
}
