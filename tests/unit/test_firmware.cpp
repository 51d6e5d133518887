// The catalogue, the description-file reader and the name tables.
#include <gtest/gtest.h>
#include <zlib.h>

#include <set>
#include <sstream>

#include "firmware/uFirmware.h"
#include "firmware/uFirmwareInfo.h"
#include "firmware/uNames.h"
#include "common/uEsp32Image.h"
#include "worker/uGlobals.h"
#include "tests/support/uTestFolder.h"

namespace {

// Pins the built-in firmware entry, the description-file parser and the code-to-name tables to
// exact values. The fixture resets the globals before and after each of its tests, because
// catalogue entry 0 is shared state: ReadFileEntry fills it and the catalogue's getters read it
// back. The parser is driven by a table of cases, most of them the good file with one line
// replaced, and the header is compared even when the parse throws. The name tables are probed at
// chosen codes, then over the whole 16-bit range.
class Catalogue : public ::testing::Test {
protected:
  void SetUp() override { ResetGlobals(); }
  void TearDown() override { ResetGlobals(); }
};

// The 16 spare bytes let a stream that inflates slightly too long still succeed, so the caller
// sees the wrong size. `length` goes in as the capacity and comes back as the bytes written.
std::vector<uint8_t> Inflate(const uint8_t* data, uint32_t size, uLongf expected) {
  std::vector<uint8_t> out(expected + 16);
  uLongf length = out.size();
  EXPECT_EQ(uncompress(out.data(), &length, data, size), Z_OK);
  out.resize(length);
  return out;
}

// Entry 0 is valid even with nothing read: the getter returns true and the header is zero, unlike
// the 0xFFFF marks of an unknown index.
TEST_F(Catalogue, FileEntryBeforeAnyFileIsAllZero) {
  TFirmware f;
  EXPECT_TRUE(BuiltInCatalogue()->GetFirmware(0, f));
  EXPECT_EQ(f.Header, TBl3FileHeader{});
  EXPECT_EQ(f.ImageSize, 0u);
  EXPECT_EQ(f.StoredSize, 0u);
  EXPECT_EQ(f.StoredData, nullptr);
}

TEST_F(Catalogue, BuiltInEntryIsTheWlanFirmware110) {
  EXPECT_EQ(BuiltInCatalogue()->FirmwareCount(), 1);
  TFirmware f;
  ASSERT_TRUE(BuiltInCatalogue()->GetFirmware(1, f));
  // The order is class, version high, version low, platform, print, date, then bootloader and its
  // version, which come first in a description file.
  const TBl3FileHeader expected{26153, 1, 10, 18, 31, "01.07.2021 11:50:27", 4, 0};
  EXPECT_EQ(f.Header, expected);
  EXPECT_EQ(f.ImageSize, 784724u);
  EXPECT_EQ(f.StoredSize, 484241u);
  ASSERT_NE(f.StoredData, nullptr);
  EXPECT_EQ(f.StoredData[0], 0x78);
  EXPECT_EQ(f.StoredData[1], 0xDA);

  const auto image = Inflate(f.StoredData, f.StoredSize, f.ImageSize);
  // Fatal on a mismatch, because the next check indexes the image.
  ASSERT_EQ(image.size(), 784724u);
  EXPECT_EQ(image[0], 0xE9);
  const auto info = CheckEsp32Image(image);  // segments, checksum byte and SHA-256
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Version, "1.10");
  // High byte is the major number, low byte the minor one as a number: "1.10" gives 1 and 10, so
  // 0x010A and not 0x0110.
  EXPECT_EQ(VersionWord(info->Version), 0x010A);
}

TEST_F(Catalogue, ImageCheckRefusesADamagedImage) {
  TFirmware f;
  ASSERT_TRUE(BuiltInCatalogue()->GetFirmware(1, f));
  auto image = Inflate(f.StoredData, f.StoredSize, f.ImageSize);
  image[1000] ^= 1;  // inside the first segment: checksum and hash no longer fit
  EXPECT_FALSE(CheckEsp32Image(image));
}

TEST_F(Catalogue, NumbersOutsideTheCatalogueGiveNoEntry) {
  // With a count of 1, entries 0 and 1 exist, so 2 is the first index past the end.
  for (int32_t index : {2, -1}) {
    TFirmware f;
    EXPECT_FALSE(BuiltInCatalogue()->GetFirmware(index, f));
    EXPECT_EQ(f.Header.zot_class, 0xFFFF);
    EXPECT_EQ(f.Header.zot_platform, 0xFFFF);
    EXPECT_EQ(f.Header.zot_print, 0xFFFF);
    EXPECT_EQ(f.Header.zot_bl, 0);
    EXPECT_EQ(f.ImageSize, 0u);
    EXPECT_EQ(BuiltInCatalogue()->GetFirmwareHeader(index), f.Header);
  }
}

// Eight lines of a description file; a case replaces some of them.
std::string DescriptionFile(std::vector<std::string> lines) {
  std::string text;
  // The last line ends in CR LF too; the LineFeedsOnly case covers bare line feeds and a last line
  // without an ending.
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}
// The order matters: With() picks a line by its position here, and the reader refuses a file whose
// second line is missing.
const std::vector<std::string> cGoodLines = {"bootloader=2", "bootloader version=1", "class=26153",
                                             "versionH=1",  "versionL=10",         "platform=18",
                                             "print=31",    "date=01.07.2021 11:50:27"};

struct TReaderCase {
  // Also becomes the test's name in gtest, so it must be unique and free of blanks and
  // punctuation.
  const char* Name;
  std::string Text;
  bool Fails;
  TBl3FileHeader Expected;  // the header afterwards, also after a failure
};

// `line` counts from 0 and must be below 8; 2 is the class line. The good lines are copied, so
// cases don't affect each other.
std::string With(std::size_t line, const std::string& text) {
  auto lines = cGoodLines;
  lines[line] = text;
  return DescriptionFile(lines);
}

const TBl3FileHeader cGood{26153, 1, 10, 18, 31, "01.07.2021 11:50:27", 2, 1};

// Takes a plain function pointer, so the lambdas passed in can't capture anything.
TBl3FileHeader Changed(void (*change)(TBl3FileHeader&)) {
  TBl3FileHeader h = cGood;
  change(h);
  return h;
}

class Reader : public ::testing::TestWithParam<TReaderCase> {};

// gtest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const TReaderCase& c, std::ostream* os) { *os << c.Name; }

TEST_P(Reader, ReadsAsTheRulesSay) {
  TBl3FileHeader header;  // starts all zero, like the file entry
  std::istringstream file(GetParam().Text);
  if (GetParam().Fails) {
    EXPECT_THROW(ReadFirmwareInfo(file, header), EConvertError);
  } else {
    EXPECT_TRUE(ReadFirmwareInfo(file, header));
  }
  // Runs after both branches, so a failing case also fixes which fields were already filled.
  EXPECT_EQ(header, GetParam().Expected);
}

// Numbers keep their low 16 bits: 70000 - 65536 = 4464, and -1 becomes 65535. Both $12 and 0x12
// are 18. The date keeps everything after the first equals sign, so "date=x=y" gives "x=y". An
// unusable first line does not throw but sets zot_bl to 0xFFFF, whereas a wrong class key throws.
// A missing eighth line only empties the date.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, Reader,
    ::testing::Values(
        TReaderCase{"AllLines", DescriptionFile(cGoodLines), false, cGood},
        TReaderCase{"LineFeedsOnly", "bootloader=3\nbootloader version=0\nclass=1\nversionH=2\nversionL=5\n"
                    "platform=0x12\nprint=-1\ndate=x=y", false,
                    TBl3FileHeader{1, 2, 5, 18, 65535, "x=y", 3, 0}},
        TReaderCase{"BootloaderFourIsNoKind", With(0, "bootloader=4"), false,
                    Changed([](TBl3FileHeader& h) { h.zot_bl = 0xFFFF; })},
        TReaderCase{"BootloaderWithBlankIsNoKind", With(0, "bootloader= 2"), false,
                    Changed([](TBl3FileHeader& h) { h.zot_bl = 0xFFFF; })},
        TReaderCase{"DollarHex", With(5, "platform=$12"), false, cGood},
        TReaderCase{"LowSixteenBits", With(2, "class=70000"), false,
                    Changed([](TBl3FileHeader& h) { h.zot_class = 4464; })},
        TReaderCase{"BlankAfterEqualsIsAccepted", With(2, "class= 26153"), false, cGood},
        TReaderCase{"MinorFive", With(4, "versionL=5"), false,
                    Changed([](TBl3FileHeader& h) { h.zot_verL = 5; })},
        TReaderCase{"SevenLinesGiveEmptyDate",
                    DescriptionFile({cGoodLines.begin(), cGoodLines.begin() + 7}), false,
                    Changed([](TBl3FileHeader& h) { h.zot_date.clear(); })},
        TReaderCase{"ByteOrderMarkSpoilsTheFirstKey", "\xEF\xBB\xBF" + DescriptionFile(cGoodLines), false,
                    Changed([](TBl3FileHeader& h) { h.zot_bl = 0xFFFF; })},
        // Failures: the lines before the failing one are kept.
        TReaderCase{"BlankBeforeEquals", With(2, "class =26153"), true,
                    TBl3FileHeader{0, 0, 0, 0, 0, "", 2, 1}},
        TReaderCase{"BlankAfterDigits", With(2, "class=26153 "), true, TBl3FileHeader{0, 0, 0, 0, 0, "", 2, 1}},
        TReaderCase{"CapitalKey", With(2, "Class=26153"), true, TBl3FileHeader{0, 0, 0, 0, 0, "", 2, 1}},
        TReaderCase{"OneLineFailsAtLineTwo", "bootloader=2\r\n", true, TBl3FileHeader{0, 0, 0, 0, 0, "", 2, 0}},
        TReaderCase{"OutsideThirtyTwoBits", With(6, "print=2147483648"), true,
                    TBl3FileHeader{26153, 1, 10, 18, 0, "", 2, 1}},
        TReaderCase{"FailureHalfWay", With(4, "versionL=ten"), true,
                    TBl3FileHeader{26153, 1, 0, 0, 0, "", 2, 1}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The range is that of a signed 32-bit number, for hex as well: 0xFFFFFFFF is refused and doesn't
// wrap to -1.
TEST(StrToInt, AcceptsWhatTheConversionAcceptsAndNamesWhatItRefuses) {
  EXPECT_EQ(StrToInt("  -42"), -42);
  EXPECT_EQ(StrToInt("0X1f"), 31);
  EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
  for (const char* bad : {"", " ", "0x", "$", "+", "1e3", "12a", "2147483648", "0xFFFFFFFF"}) {
    try {
      StrToInt(bad);
      // Reached only when nothing was thrown; it is not fatal, so the remaining texts are still
      // tried.
      ADD_FAILURE() << "accepted '" << bad << "'";
    } catch (const EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("'") + bad + "'"), std::string::npos) << e.what();
    }
  }
}

TEST_F(Catalogue, ReadingAFileEntryIsSeenThroughEntryZero) {
  const std::string path = TestFolder("zot-firmware").string() + ".txt";
  // Binary mode keeps the CR LF pairs as built on every platform.
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const std::string text = With(4, "versionL=bad");
  std::fwrite(text.data(), 1, text.size(), f);
  // Closing flushes the buffered text, which must be on disk before ReadFileEntry opens the file.
  std::fclose(f);
  EXPECT_THROW(ReadFileEntry(path), EConvertError);
  // The bad line is the fifth; versionH=1 is the fourth and has already reached entry 0.
  EXPECT_EQ(BuiltInCatalogue()->GetFirmwareHeader(0).zot_verH, 1);  // the lines before the failure count
  EXPECT_THROW(ReadFileEntry(path + ".missing"), EInOutError);
  std::remove(path.c_str());
}

TEST(Names, GivenNamesAndUnknownCodes) {
  EXPECT_EQ(GetClassText(26000, 0xFFFF), "Prototype");
  EXPECT_EQ(GetClassText(26122, 0xFFFF), "SD CARD");
  EXPECT_EQ(GetClassText(26155, 0xFFFF), "WLAN Production");
  EXPECT_EQ(GetClassText(51200, 0xFFFF), "BL");
  EXPECT_EQ(GetClassText(51201, 0xFFFF), "BL2");
  EXPECT_EQ(GetClassText(51202, 0xFFFF), "BL3");
  EXPECT_EQ(GetClassText(26125, 38), "?");
  EXPECT_EQ(GetClassText(0, 0xFFFF), "?");
  // rfind from position 0 is a starts-with test, so only the prefix is fixed.
  EXPECT_EQ(GetClassText(26153, 0).rfind("WLAN ", 0), 0u);
  EXPECT_EQ(GetClassText(26154, 0).rfind("WLAN ", 0), 0u);
  EXPECT_EQ(GetClassText(26156, 0).rfind("BLE2 ", 0), 0u);
  EXPECT_EQ(GetClassText(26157, 0).rfind("BLE1 ", 0), 0u);
  // 65534 is a real platform code, right beside 65535, which has no name.
  EXPECT_EQ(GetPlatformText(65534), "F1611 C-SP");
  EXPECT_EQ(GetPlatformText(18), "NINA");
  EXPECT_EQ(GetPlatformText(22), "?");
  EXPECT_EQ(GetPlatformText(65535), "?");
  EXPECT_EQ(GetPrintText(44), "A9e");
  EXPECT_EQ(GetPrintText(31), "NINA W1 UART");
  EXPECT_EQ(GetPrintText(41), "?");
  EXPECT_EQ(GetPrintText(42), "?");
  // A code without a name turns into 0xFFFF; a named one comes back unchanged.
  EXPECT_EQ(CheckPrint(41), 0xFFFF);
  EXPECT_EQ(CheckPrint(31), 31);
  EXPECT_EQ(CheckPlatform(0xFFFF), 0xFFFF);
  EXPECT_EQ(CheckPlatform(65534), 65534);
}

TEST(Names, PrintedClassesHaveThreeNames) {
  // Print 38 selects the WLAN name and 39 the BLE name; another print, such as 31, gives the same
  // name as 0xFFFF.
  for (uint16_t code : {26135, 26145}) {
    const std::string wlan = GetClassText(code, 38), ble = GetClassText(code, 39), other = GetClassText(code, 0xFFFF);
    EXPECT_NE(wlan, ble);
    EXPECT_NE(wlan, other);
    EXPECT_NE(ble, other);
    EXPECT_EQ(GetClassText(code, 31), other);
  }
}

TEST(Names, EveryKeyHasADistinctNameAndNothingElseDoes) {
  std::set<std::string> classNames;
  int classes = 0;
  // The counter is wider than the codes: a 16-bit one would wrap from 65535 to 0 and never end the
  // loop.
  for (uint32_t code = 0; code <= 0xFFFF; ++code) {
    const std::string name = GetClassText(static_cast<uint16_t>(code), 0xFFFF);
    if (name == "?") continue;
    ++classes;
    EXPECT_TRUE(classNames.insert(name).second) << "class " << code << " repeats " << name;
  }
  // Adding or removing a named class means changing this total; the names that depend on print 38
  // or 39 are not in it.
  EXPECT_EQ(classes, 49);
  int platforms = 0, prints = 0;
  for (uint32_t code = 0; code <= 0xFFFF; ++code) {
    // Each comparison adds 0 or 1. These names are counted, not compared with one another.
    platforms += GetPlatformText(static_cast<uint16_t>(code)) != "?";
    prints += GetPrintText(static_cast<uint16_t>(code)) != "?";
  }
  EXPECT_EQ(platforms, 23);
  EXPECT_EQ(prints, 43);
}

}  // namespace
