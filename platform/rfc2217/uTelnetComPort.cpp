#include "platform/rfc2217/uTelnetComPort.h"

namespace {

constexpr uint8_t cIac = 255, cDont = 254, cDo = 253, cWont = 252, cWill = 251, cSb = 250, cSe = 240;
constexpr uint8_t cBinary = 0, cSuppressGoAhead = 3, cComPort = 44;
// Client commands of the COM Port option; the server answers each with its
// code plus 100.
constexpr uint8_t cSetBaud = 1, cSetDataSize = 2, cSetParity = 3, cSetStopSize = 4, cSetControl = 5, cPurge = 12;
constexpr uint8_t cServerOffset = 100;
constexpr uint8_t cParityNone = 1, cOneStopBit = 1, cNoFlowControl = 1, cDtrOn = 8, cRtsOff = 12, cPurgeBoth = 3;
// Longer subnegotiations than any of the option's own are cut here.
constexpr std::size_t cLongestSub = 64;

std::string Verb(uint8_t verb, uint8_t option) { return {char(cIac), char(verb), char(option)}; }

std::string ComPortCommand(uint8_t command, const std::string& value) {
  std::string out{char(cIac), char(cSb), char(cComPort), char(command)};
  TTelnetComPort::AppendEscaped(reinterpret_cast<const uint8_t*>(value.data()), value.size(), out);
  return out + char(cIac) + char(cSe);
}

std::string Byte(uint8_t value) { return std::string(1, char(value)); }

}  // namespace

TTelnetComPort::TTelnetComPort() {
  for (uint8_t option : {cBinary, cSuppressGoAhead}) FOurs[option] = FTheirs[option] = TOption::Asked;
  FOurs[cComPort] = TOption::Asked;
}

bool TTelnetComPort::ComPortAgreed() const { return FOurs[cComPort] == TOption::On; }

bool TTelnetComPort::BinaryBothWays() const {
  return FOurs[cBinary] == TOption::On && FTheirs[cBinary] == TOption::On;
}

std::string TTelnetComPort::Greeting() {
  return Verb(cWill, cBinary) + Verb(cDo, cBinary) + Verb(cWill, cSuppressGoAhead) + Verb(cDo, cSuppressGoAhead) +
         Verb(cWill, cComPort);
}

std::string TTelnetComPort::LineSettings(int baud) {
  const auto rate = static_cast<uint32_t>(baud);
  const std::string bigEndian{char(rate >> 24), char(rate >> 16), char(rate >> 8), char(rate)};
  return ComPortCommand(cSetDataSize, Byte(8)) + ComPortCommand(cSetParity, Byte(cParityNone)) +
         ComPortCommand(cSetStopSize, Byte(cOneStopBit)) + ComPortCommand(cSetControl, Byte(cNoFlowControl)) +
         ComPortCommand(cSetControl, Byte(cDtrOn)) + ComPortCommand(cSetControl, Byte(cRtsOff)) +
         ComPortCommand(cSetBaud, bigEndian) + PurgeBoth();
}

std::string TTelnetComPort::PurgeBoth() { return ComPortCommand(cPurge, Byte(cPurgeBoth)); }

std::string TTelnetComPort::AskBaud() { return ComPortCommand(cSetBaud, std::string(4, '\0')); }

void TTelnetComPort::AppendEscaped(const uint8_t* data, std::size_t n, std::string& out) {
  for (std::size_t i = 0; i < n; ++i) {
    out += char(data[i]);
    if (data[i] == cIac) out += char(cIac);
  }
}

void TTelnetComPort::Take(const uint8_t* bytes, std::size_t n, std::string& data, std::string& reply) {
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    switch (FState) {
      case TState::Data:
        if (b == cIac)
          FState = TState::Command;
        else
          data += char(b);
        break;
      case TState::Command:
        if (b == cIac) {
          data += char(b);
          FState = TState::Data;
        } else if (b == cWill || b == cWont || b == cDo || b == cDont) {
          FVerb = b;
          FState = TState::Option;
        } else if (b == cSb) {
          FSub.clear();
          FState = TState::Sub;
        } else {
          FState = TState::Data;  // NOP, go-ahead and the like carry nothing for us
        }
        break;
      case TState::Option:
        Negotiate(FVerb, b, reply);
        FState = TState::Data;
        break;
      case TState::Sub:
        if (b == cIac)
          FState = TState::SubCommand;
        else if (FSub.size() < cLongestSub)
          FSub += char(b);
        break;
      case TState::SubCommand:
        if (b == cIac) {
          if (FSub.size() < cLongestSub) FSub += char(b);
          FState = TState::Sub;
        } else {
          // IAC SE ends it; anything else after IAC is a broken one, ended too.
          SubnegotiationEnded(data.size());
          FState = TState::Data;
        }
        break;
    }
  }
}

// Each side of each option has one state, and only a change of it is
// answered: a server that repeats a request, or asks again for what we
// refused, hears from us once (as RFC 1143 keeps two sides from looping).
// Our own requests went out in the greeting, so a server's DO or WILL for
// one of them is its agreement and wants no answer.
void TTelnetComPort::Negotiate(uint8_t verb, uint8_t option, std::string& reply) {
  const bool ours = verb == cDo || verb == cDont;
  TOption& state = ours ? FOurs[option] : FTheirs[option];
  const uint8_t yes = ours ? cWill : cDo, no = ours ? cWont : cDont;
  if (verb == cDo || verb == cWill) {
    if (state == TOption::Asked) {
      state = TOption::On;
    } else if (state == TOption::Off) {
      const bool wanted = option == cBinary || option == cSuppressGoAhead || (ours && option == cComPort);
      state = wanted ? TOption::On : TOption::Refused;
      reply += Verb(wanted ? yes : no, option);
    }
    return;
  }
  if (ours && option == cComPort) FComPortRefused = true;
  // Switching off what was on is confirmed; a refusal of a request is not.
  if (state == TOption::On) reply += Verb(no, option);
  if (state == TOption::On || state == TOption::Asked) state = TOption::Off;
}

// The rate is four bytes. sredird sends its machine's long, eight bytes on
// a 64-bit one: the rate, then four zero bytes. That is read by its first
// four; a longer value with more in it is no answer anyone can be sure of.
void TTelnetComPort::SubnegotiationEnded(std::size_t dataSoFar) {
  if (FSub.size() < 6 || uint8_t(FSub[0]) != cComPort || uint8_t(FSub[1]) != cSetBaud + cServerOffset) return;
  if (FSub.find_first_not_of('\0', 6) != std::string::npos) return;
  uint32_t baud = 0;
  for (int i = 2; i < 6; ++i) baud = baud << 8 | uint8_t(FSub[i]);
  FAcknowledgedBaud = baud;
  FDataBeforeAcknowledgedBaud = dataSoFar;
}
