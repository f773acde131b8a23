#pragma once
// The wire format between the payment component and the payment service: one TCP stream
// of frames in both directions. Pure functions, shared by both ends; decoding never throws
// on bad bytes. docs/kestlink-protocol.md has the byte layout and an example.
//
// Frame = 12-byte header + body, all integers big-endian:
//   0  2  magic "KL"
//   2  1  version (kVersion)
//   3  1  kind (Kind)
//   4  4  sequence number of the exchange (unsigned)
//   8  4  body length in bytes (at most kMaxBody)
// Body = fields in ascending order of ID (kestlink/fields.h), each: id (1 byte), then by the
// id's type either a signed 32-bit integer (4 bytes) or a text (2-byte length, then that many
// Windows-1251 bytes).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kestlink/fields.h"

namespace kestlink::protocol {

inline constexpr std::uint8_t kVersion = 1;

enum class Kind : std::uint8_t {
  Request = 1,   // client -> service: one transaction
  Response = 2,  // service -> client: its result, same sequence number
  Cancel = 3,    // client -> service: abandon the exchange of this sequence number; no body
  Error = 4,     // either way: the peer's frame could not be served (ErrorCode, ErrorText)
};

inline constexpr std::size_t kHeaderSize = 12;
inline constexpr std::size_t kMaxBody = 64 * 1024;
inline constexpr std::size_t kMaxFields = 128;
inline constexpr std::size_t kMaxText = 8 * 1024;

struct Frame {
  Kind kind = Kind::Request;
  std::uint32_t seq = 0;
  Fields fields;
};

// The bytes of a frame. Throws std::invalid_argument for what is a caller's fault: an ID
// this version does not define, a value of the wrong type, a text over kMaxText, fields in
// a cancel frame.
std::string encode(const Frame& frame);

// Bytes a field takes in a body.
inline constexpr std::size_t kIntegerFieldSize = 5;
inline constexpr std::size_t textFieldSize(std::size_t length) { return 3 + length; }

// Writes one frame field by field onto the end of a buffer, for a sender that builds many
// frames: no field map, and no allocation beyond the buffer's own growth. It checks
// nothing: the caller gives IDs in ascending order with values of their types, texts
// within kMaxText and a body within kMaxBody (encode() checks all that, then uses it).
class FrameWriter {
 public:
  FrameWriter(std::string& out, Kind kind, std::uint32_t seq);  // appends the header
  void integer(int id, std::int32_t value);
  void text(int id, std::string_view value);
  void finish();  // writes the body length into the header
  std::size_t bodySize() const { return out_.size() - start_ - kHeaderSize; }

 private:
  std::string& out_;
  std::size_t start_;
};

struct DecodeError {
  std::size_t offset = 0;  // byte offset of the fault from the start of the frame
  std::string message;     // English, for logs and error texts
};

struct DecodeResult {
  enum class State { Complete, NeedMore, Bad };
  State state = State::NeedMore;
  Frame frame;             // when Complete
  std::size_t size = 0;    // bytes the frame took when Complete
  DecodeError error;       // when Bad
};

// Decodes the frame at the start of `bytes`. NeedMore while the bytes so far are a valid
// start of a frame; Bad as soon as they cannot be (the header is checked before its body
// arrives, so a bad length never makes the reader wait for it). Never throws.
DecodeResult decode(std::string_view bytes);

// Writes `message at byte N` for logs and error texts.
std::string describe(const DecodeError& error);

}  // namespace kestlink::protocol
