#pragma once

// The frame assembler's rules written out literally, one dropped byte at a
// time and without the parser's shortcuts, as a reference for what the
// parser must accept from any byte stream.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace gnssd {

// Where an accepted frame lies in the offered stream.
struct FrameSpan {
  size_t offset;
  size_t size;
  bool operator==(const FrameSpan& o) const { return offset == o.offset && size == o.size; }
};

inline void PrintTo(const FrameSpan& f, std::ostream* os) { *os << "[" << f.offset << "+" << f.size << "]"; }

class ReferenceAssembler {
 public:
  // Offers bytes the way add_data does; true when the buffer holds a good frame.
  bool add(const uint8_t* data, size_t count, size_t& consumed) {
    const int k = needed();
    if (k > 0) {
      consumed = std::min(static_cast<size_t>(k), count);
      buf_.insert(buf_.end(), data, data + consumed);
    } else {
      consumed = count;
    }
    while (!valid_so_far() && !buf_.empty()) buf_.erase(buf_.begin());
    if (needed() == -1) buf_.clear();
    return valid();
  }
  void reset() { buf_.clear(); }
  size_t buffered() const { return buf_.size(); }

 private:
  int needed() const {
    const size_t n = buf_.size();
    if (n < 6) return static_cast<int>(8 - n);
    const int total = (buf_[4] + buf_[5] * 256 + 8) % 65536;
    const int m = static_cast<int>(n % 65536);
    return total < m ? -1 : total - m;
  }
  bool checksum_ok() const {
    unsigned a = 0, b = 0;
    for (size_t i = 2; i + 2 < buf_.size(); ++i) {
      a = (a + buf_[i]) % 256;
      b = (b + a) % 256;
    }
    return a == buf_[buf_.size() - 2] && b == buf_[buf_.size() - 1];
  }
  bool valid() const { return buf_.size() >= 8 && needed() == 0 && checksum_ok(); }
  bool valid_so_far() const {
    if (!buf_.empty() && buf_[0] != 0xB5) return false;
    if (buf_.size() >= 2 && buf_[1] != 0x62) return false;
    if (needed() == 0 && !valid()) return false;
    return true;
  }

  std::vector<uint8_t> buf_;
};

// Runs a stream through an assembler in chunks of `chunk` bytes, as the
// daemon loop does (reset after every complete frame), and lists the frames
// it accepted. The buffer always holds the latest consumed bytes, so a
// complete frame ends at the consumed position.
template <typename Assembler>
std::vector<FrameSpan> accepted_frames(Assembler& assembler, const std::string& stream, size_t chunk) {
  std::vector<FrameSpan> frames;
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  for (size_t start = 0; start < stream.size(); start += chunk) {
    const size_t end = std::min(stream.size(), start + chunk);
    size_t pos = start;
    while (pos < end) {
      size_t used = 0;
      const bool complete = assembler.add(bytes + pos, end - pos, used);
      pos += used;
      if (complete) {
        frames.push_back({pos - assembler.buffered(), assembler.buffered()});
        assembler.reset();
      }
    }
  }
  return frames;
}

}  // namespace gnssd
