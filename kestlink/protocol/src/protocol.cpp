/*
 * Encodes and decodes the frames described in protocol.h. encode checks a whole Frame first (field
 * types, text sizes, field count, body size) and only then writes it through FrameWriter.
 * FrameWriter appends the header with a zero length and patches the real body length into it in
 * finish(). decode runs checkHeader on whatever bytes have arrived, so a bad prefix fails at once.
 * It then waits until the header and the whole body are present, and walks the fields again,
 * checking order, types and lengths on bytes that come from the peer.
 */
#include "kestlink/protocol.h"

#include <optional>
#include <stdexcept>

namespace kestlink::protocol {

namespace {

constexpr char kMagic0 = 'K';
constexpr char kMagic1 = 'L';

// Writes the low 16 bits of v high byte first and drops any higher bits, e.g. 0x1234 gives 0x12,
// 0x34.
void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

// High half, then low half, e.g. 0x01020304 gives 01 02 03 04, as the test's sequence number
// shows.
void put32(std::string& out, std::uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}

// The cast through unsigned char keeps bytes of 0x80 and above from sign-extending. The caller
// must ensure that at + 1 is in range.
std::uint32_t get16(std::string_view b, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(b[at])} << 8) |
         static_cast<unsigned char>(b[at + 1]);
}

std::uint32_t get32(std::string_view b, std::size_t at) {
  return (get16(b, at) << 16) | get16(b, at + 2);
}

// Accepts exactly the four Kind values 1..4, so it has to change along with Kind.
bool validKind(std::uint8_t k) { return k >= 1 && k <= 4; }

DecodeResult bad(std::size_t offset, std::string message) {
  DecodeResult r;
  r.state = DecodeResult::State::Bad;
  r.error = {offset, std::move(message)};
  return r;
}

// Checks as much of the header as has arrived.
std::optional<DecodeResult> checkHeader(std::string_view b) {
  // Each test runs only once its byte has arrived. The prefix "K" passes and waits, while "X"
  // fails at once at offset 0.
  if (b.size() > 0 && b[0] != kMagic0) return bad(0, "bad magic");
  if (b.size() > 1 && b[1] != kMagic1) return bad(1, "bad magic");
  if (b.size() > 2 && static_cast<std::uint8_t>(b[2]) != kVersion)
    return bad(2, "unsupported version " + std::to_string(static_cast<std::uint8_t>(b[2])));
  if (b.size() > 3 && !validKind(static_cast<std::uint8_t>(b[3])))
    return bad(3, "unknown frame kind " + std::to_string(static_cast<std::uint8_t>(b[3])));
  // The length is judged only when all 12 header bytes are present. The sequence number at bytes
  // 4..7 may be any value.
  if (b.size() >= kHeaderSize) {
    std::uint32_t length = get32(b, 8);
    if (length > kMaxBody)
      return bad(8, "body length " + std::to_string(length) + " over the limit of " +
                        std::to_string(kMaxBody));
    if (static_cast<Kind>(b[3]) == Kind::Cancel && length != 0)
      return bad(8, "cancel frame with a body");
  }
  // No fault so far, which does not mean the header is complete.
  return std::nullopt;
}

}  // namespace

// All checks come before any byte is written, so a throw never leaves a partly built frame.
std::string encode(const Frame& frame) {
  if (frame.kind == Kind::Cancel && !frame.fields.empty())
    throw std::invalid_argument("a cancel frame carries no fields");
  if (frame.fields.size() > kMaxFields) throw std::invalid_argument("too many fields");
  std::size_t bodySize = 0;
  for (const auto& [id, value] : frame.fields) {
    const FieldType type = fieldType(id);
    if (type == FieldType::Unknown)
      throw std::invalid_argument("field " + std::to_string(id) + " is not defined");
    if (type == FieldType::Integer) {
      if (!std::holds_alternative<std::int32_t>(value))
        throw std::invalid_argument("field " + std::to_string(id) + " is an integer");
      // One ID byte plus four value bytes.
      bodySize += kIntegerFieldSize;
    } else {
      const auto* v = std::get_if<std::string>(&value);
      if (!v) throw std::invalid_argument("field " + std::to_string(id) + " is a text");
      if (v->size() > kMaxText)
        throw std::invalid_argument("field " + std::to_string(id) + " is over " +
                                    std::to_string(kMaxText) + " bytes");
      // ID, two length bytes, then the text. "12" takes 5 bytes, so the test's frame (that text
      // plus one integer) has a body of 10, 0x0A.
      bodySize += textFieldSize(v->size());
    }
  }
  // Many long texts can add up past the body limit.
  if (bodySize > kMaxBody) throw std::invalid_argument("frame body over the limit");
  std::string out;
  out.reserve(kHeaderSize + bodySize);
  FrameWriter writer(out, frame.kind, frame.seq);
  for (const auto& [id, value] : frame.fields) {
    // Each field's type was checked above, so std::get in the else branch cannot throw.
    if (const auto* v = std::get_if<std::int32_t>(&value))
      writer.integer(id, *v);
    else
      writer.text(id, std::get<std::string>(value));
  }
  // Without finish() the header's length stays 0.
  writer.finish();
  return out;
}

// start_ marks where this frame begins, so several frames can be written one after another into
// one buffer.
FrameWriter::FrameWriter(std::string& out, Kind kind, std::uint32_t seq) : out_(out), start_(out.size()) {
  out_.push_back(kMagic0);
  out_.push_back(kMagic1);
  out_.push_back(static_cast<char>(kVersion));
  out_.push_back(static_cast<char>(kind));
  put32(out_, seq);
  // Placeholder for the body length, filled in by finish().
  put32(out_, 0);
}

void FrameWriter::integer(int id, std::int32_t value) {
  out_.push_back(static_cast<char>(id));
  // A negative value keeps its two's-complement bits, e.g. -5 goes out as FF FF FF FB; decode
  // casts it back.
  put32(out_, static_cast<std::uint32_t>(value));
}

void FrameWriter::text(int id, std::string_view value) {
  out_.push_back(static_cast<char>(id));
  put16(out_, static_cast<std::uint32_t>(value.size()));
  out_ += value;
}

void FrameWriter::finish() {
  const auto size = static_cast<std::uint32_t>(bodySize());
  // Writes the length most significant byte first into bytes 8..11 of this frame, e.g. 10 becomes
  // 00 00 00 0A.
  for (int i = 0; i < 4; ++i) out_[start_ + 8 + i] = static_cast<char>(size >> (24 - 8 * i));
}

DecodeResult decode(std::string_view b) {
  if (auto fault = checkHeader(b)) return *fault;
  // A default DecodeResult is NeedMore.
  if (b.size() < kHeaderSize) return {};
  // checkHeader has already capped the length at kMaxBody, so end stays small.
  const std::size_t end = kHeaderSize + get32(b, 8);
  // Bytes after end belong to the next frame and are left unread; the caller drops r.size bytes.
  if (b.size() < end) return {};

  DecodeResult r;
  r.frame.kind = static_cast<Kind>(b[3]);
  r.frame.seq = get32(b, 4);
  std::size_t at = kHeaderSize;
  while (at < end) {
    const std::size_t fieldStart = at;
    const int id = static_cast<unsigned char>(b[at++]);
    const FieldType type = fieldType(id);
    if (type == FieldType::Unknown) return bad(fieldStart, "unknown field " + std::to_string(id));
    // Ascending IDs keep one encoding per frame and rule out repeats.
    if (!r.frame.fields.empty() && id <= r.frame.fields.rbegin()->first)
      return bad(fieldStart, "field " + std::to_string(id) + " out of order");
    // Tested before the insert, so the 129th field fails.
    if (r.frame.fields.size() == kMaxFields) return bad(fieldStart, "too many fields");
    if (type == FieldType::Integer) {
      // at is at most end here, so end - at cannot wrap.
      if (end - at < 4) return bad(at, "field " + std::to_string(id) + " cut short");
      r.frame.fields[id] = static_cast<std::int32_t>(get32(b, at));
      at += 4;
    } else {
      if (end - at < 2) return bad(at, "field " + std::to_string(id) + " cut short");
      const std::size_t length = get16(b, at);
      if (length > kMaxText)
        return bad(at, "field " + std::to_string(id) + " text of " + std::to_string(length) +
                           " bytes over the limit of " + std::to_string(kMaxText));
      at += 2;
      // The reported offset is past the two length bytes, e.g. 15 for a text in the first field.
      if (end - at < length) return bad(at, "field " + std::to_string(id) + " cut short");
      r.frame.fields[id] = std::string(b.substr(at, length));
      at += length;
    }
  }
  r.state = DecodeResult::State::Complete;
  // Lets the caller drop exactly this frame from its buffer.
  r.size = end;
  return r;
}

std::string describe(const DecodeError& error) {
  return error.message + " at byte " + std::to_string(error.offset);
}

}  // namespace kestlink::protocol
