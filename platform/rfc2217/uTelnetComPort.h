#pragma once
// The client's side of Telnet with the COM Port Control option (RFC 2217,
// on RFC 854/855/856): what a network serial server such as ser2net speaks.
// Only bytes in and bytes out; the connection is someone else's.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class TTelnetComPort {
public:
  // What opens the session: binary both ways, suppress-go-ahead, and our
  // wish to control the server's serial port.
  static std::string Greeting();
  // 8 data bits, no parity, 1 stop bit, no flow control, DTR up, RTS down,
  // then the baud rate last, so that its acknowledgement means the server
  // has applied all of them; then the server's buffers are emptied.
  static std::string LineSettings(int baud);
  // Empties the server's buffers in both directions.
  static std::string PurgeBoth();
  // Asks for the baud rate of the server's serial port without setting it
  // (a rate of 0); the server acknowledges with the rate it runs at.
  static std::string AskBaud();
  // Appends data, each 255 doubled as Telnet asks.
  static void AppendEscaped(const uint8_t* data, std::size_t n, std::string& out);

  // A session whose greeting has gone out.
  TTelnetComPort();

  // Feeds bytes that came from the server: the serial data among them is
  // appended to data, the answers Telnet asks of us to reply.
  void Take(const uint8_t* bytes, std::size_t n, std::string& data, std::string& reply);

  // Whether the server agreed to let us control its serial port.
  bool ComPortAgreed() const;
  // Whether the server refused it.
  bool ComPortRefused() const { return FComPortRefused; }
  // Whether the server agreed to binary transfer in both directions.
  bool BinaryBothWays() const;
  // The baud rate of the server's last acknowledgement, if one came, and
  // how much of the data handed out came before it: what came after it, in
  // the same read or not, is the device's answer at that rate.
  std::optional<uint32_t> AcknowledgedBaud() const { return FAcknowledgedBaud; }
  std::size_t DataBeforeAcknowledgedBaud() const { return FDataBeforeAcknowledgedBaud; }
  void ForgetAcknowledgedBaud() {
    FAcknowledgedBaud.reset();
    FDataBeforeAcknowledgedBaud = 0;
  }

private:
  enum class TState { Data, Command, Option, Sub, SubCommand };
  // Where one side of one option stands: off, on, asked for by us (in the
  // greeting) and not yet answered, or refused by us and said so.
  enum class TOption : uint8_t { Off, On, Asked, Refused };
  void Negotiate(uint8_t verb, uint8_t option, std::string& reply);
  void SubnegotiationEnded(std::size_t dataSoFar);

  TState FState = TState::Data;
  uint8_t FVerb = 0;
  std::string FSub;  // the subnegotiation being read, without IAC SB and IAC SE
  // Each option's state, ours (what we do: DO/DONT ask it) and the
  // server's (WILL/WONT tell it).
  std::array<TOption, 256> FOurs{}, FTheirs{};
  bool FComPortRefused = false;
  std::optional<uint32_t> FAcknowledgedBaud;
  std::size_t FDataBeforeAcknowledgedBaud = 0;
};
