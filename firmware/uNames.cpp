/*
 * Turns the numeric codes of a firmware header into display text by linear search in constant
 * tables. GetClassText first tries the classes whose name depends on the print code and then the
 * plain class table; platform and print codes have one table each. The Check functions reuse these
 * lookups, so a code counts as known exactly when its table has a row for it. EntryName joins the
 * class text and the version into one label.
 */
#include "firmware/uNames.h"

#include <algorithm>
#include <iterator>

namespace {

struct TNameRow {
  uint16_t Code;
  const char* Name;
};

// Logger model designations are "LM-" and the class's last three digits.
constexpr TNameRow cClassNames[] = {
    {26000, "Prototype"}, {26113, "LM-113"},      {26114, "LM-114"},      {26115, "LM-115"},
    {26116, "LM-116"},    {26117, "LM-117"},      {26118, "LM-118"},      {26119, "LM-119"},
    {26120, "LM-120"},    {26121, "LM-121"},      {26122, "SD CARD"},     {26123, "LM-123"},
    {26124, "LM-124"},    {26126, "LM-126"},      {26127, "LM-127"},      {26128, "LM-128"},
    {26129, "LM-129"},    {26130, "LM-130"},      {26131, "LM-131"},      {26132, "LM-132"},
    {26133, "LM-133"},    {26134, "LM-134"},      {26136, "LM-136"},      {26137, "LM-137"},
    {26138, "LM-138"},    {26139, "LM-139"},      {26140, "LM-140"},      {26141, "LM-141"},
    {26142, "LM-142"},    {26143, "LM-143"},      {26144, "LM-144"},      {26146, "LM-146"},
    {26147, "LM-147"},    {26148, "LM-148"},      {26149, "LM-149"},      {26150, "LM-150"},
    {26151, "LM-151"},    {26152, "LM-152"},      {26153, "WLAN LM-153"}, {26154, "WLAN LM-154"},
    {26155, "WLAN Production"}, {26156, "BLE2 LM-156"}, {26157, "BLE1 LM-157"}, {26158, "LM-158"},
    {51200, "BL"},        {51201, "BL2"},         {51202, "BL3"},
};

// The two classes whose name depends on the print code: print 38, 39, other.
struct TPrintedClass {
  uint16_t Code;
  const char* Names[3];
};
// These two classes have no row in cClassNames, so without their rows here they would show as "?".
constexpr TPrintedClass cPrintedClasses[] = {
    {26135, {"LM-135 W", "LM-135 B", "LM-135"}},
    {26145, {"LM-145 W", "LM-145 B", "LM-145"}},
};

// The codes need not be contiguous, since Lookup compares them instead of using them as an index:
// 65534 follows 21 here.
constexpr TNameRow cPlatformNames[] = {
    {0, "F1612 A"},   {1, "F1612 B"},   {2, "F2617 B"},   {3, "F1611 SD"},
    {4, "F1611 B"},   {5, "F1610 B"},   {6, "F1611 C"},   {7, "F2617 C"},
    {8, "F5528 A"},   {9, "F1611 D"},   {10, "F2274 A"},  {11, "F5340 SD"},
    {12, "F5328 A"},  {13, "F5419 A"},  {14, "F5438 A"},  {15, "F5438 WD"},
    {16, "F5328 B"},  {17, "F5328 C"},  {18, "NINA"},     {19, "BlueGiga"},
    {20, "F5438 (LM-140)"}, {21, "F5438 WD2"}, {65534, "F1611 C-SP"},
};

// 41 and 42 have no row, so they give "?" and CheckPrint turns them into 0xFFFF.
constexpr TNameRow cPrintNames[] = {
    {0, "A0"},   {1, "A1"},   {2, "A2"},   {3, "B3"},   {4, "C1"},   {5, "A3"},
    {6, "A5"},   {7, "C2"},   {8, "D1"},   {9, "C3"},   {10, "A6/A7/A8"},
    {11, "N1/2 Display"},     {12, "B4 (LM-121)"},      {13, "PM0"},
    {14, "N1/2 DAC"},         {15, "PB0"}, {16, "E3"},  {17, "B5"},  {18, "A9b"},
    {19, "A10"}, {20, "C5"},  {21, "C6"},  {22, "AR9"}, {23, "PM3"},
    {24, "PM4 (LM-130)"},     {25, "PM5 (LM-131)"},     {26, "E4 (LM-136)"},
    {27, "E5 (LM-137)"},      {28, "C7 (LM-141)"},      {29, "C8 (LM-142)"},
    {30, "A9d"}, {31, "NINA W1 UART"}, {32, "NINA W1 SPI"}, {33, "A10 WLAN UART"},
    {34, "A10 WLAN SPI"},     {35, "NINA B3 UART"},     {36, "BlueGiga UART"},
    {37, "A10e"}, {38, "A10e WLAN UART"}, {39, "A10e BLE UART"},
    {40, "A11 (LM-146)"},     {43, "A12 (LM-158)"},     {44, "A9e"},
};

constexpr uint16_t cWlanPrint = 38;
constexpr uint16_t cBlePrint = 39;
// Neither the platform nor the print table has a row for this value, so it cannot be mistaken for
// a named code.
constexpr uint16_t cNoCode = 0xFFFF;
// Also the mark by which the Check functions tell a missing row, so no row may use this text as
// its name.
const std::string cUnknownName = "?";

// N is deduced from the array passed in, so a table can grow without a count to keep in step. If a
// code stood in two rows, the first would win.
template <std::size_t N>
std::string Lookup(const TNameRow (&table)[N], uint16_t code) {
  auto row = std::find_if(std::begin(table), std::end(table),
                          [code](const TNameRow& r) { return r.Code == code; });
  return row == std::end(table) ? cUnknownName : row->Name;
}

}  // namespace

std::string GetClassText(uint16_t classCode, uint16_t printCode) {
  for (const auto& printed : cPrintedClasses) {
    if (printed.Code != classCode) continue;
    // Class 26135 gives "LM-135 W" for print 38, "LM-135 B" for 39 and plain "LM-135" for any
    // other, even a print code without a name.
    if (printCode == cWlanPrint) return printed.Names[0];
    if (printCode == cBlePrint) return printed.Names[1];
    return printed.Names[2];
  }
  return Lookup(cClassNames, classCode);
}

std::string GetPlatformText(uint16_t platform) { return Lookup(cPlatformNames, platform); }

std::string GetPrintText(uint16_t print) { return Lookup(cPrintNames, print); }

uint16_t CheckPlatform(uint16_t platform) {
  return GetPlatformText(platform) == cUnknownName ? cNoCode : platform;
}

uint16_t CheckPrint(uint16_t print) {
  return GetPrintText(print) == cUnknownName ? cNoCode : print;
}

// Class 26135, print 38 and version 2.5 give "LM-135 W V2.05".
std::string EntryName(const TBl3FileHeader& h) {
  return GetClassText(h.zot_class, h.zot_print) + " V" + EntryVersion(h);
}

std::string EntryVersion(const TBl3FileHeader& h) {
  // The minor number is padded to two digits, so that 5 shows as "1.05" and stays distinct from
  // 50, "1.50".
  const std::string minor = std::to_string(h.zot_verL);
  return std::to_string(h.zot_verH) + "." + (minor.size() < 2 ? "0" + minor : minor);
}
