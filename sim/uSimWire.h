#pragma once
// Bytes that the simulated device has sent, each due at a point in time.
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class TSimWire {
public:
  // Bytes leave in sending order: nothing overtakes what was sent before it.
  void Send(uint64_t due, std::vector<uint8_t> bytes) {
    if (!FQueue.empty() && FQueue.back().Due > due) due = FQueue.back().Due;
    FQueue.push_back({due, std::move(bytes)});
  }

  // Everything due by now, in sending order.
  std::vector<uint8_t> Take(uint64_t now) {
    std::vector<uint8_t> out;
    while (!FQueue.empty() && FQueue.front().Due <= now) {
      out.insert(out.end(), FQueue.front().Bytes.begin(), FQueue.front().Bytes.end());
      FQueue.pop_front();
    }
    return out;
  }

  std::optional<uint64_t> NextDue() const {
    if (FQueue.empty()) return std::nullopt;
    return FQueue.front().Due;
  }

  // The line was cleared by the other side: what had arrived is gone.
  void DropDue(uint64_t now) { (void)Take(now); }

private:
  struct TChunk {
    uint64_t Due;
    std::vector<uint8_t> Bytes;
  };
  std::deque<TChunk> FQueue;
};
