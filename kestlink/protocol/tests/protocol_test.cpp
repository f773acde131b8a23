/*
 * Tests the protocol codec. One test compares encode's output with a hand-built byte layout and
 * checks a round trip. One checks that every prefix of a frame decodes as NeedMore. A table of
 * malformed inputs checks the offset and reason of each Bad result. Other tests cover what encode
 * refuses, and that valueOf gives a field only in its own type.
 */
#include "kestlink/protocol.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kp = kestlink::protocol;
namespace field = kp::field;
using State = kp::DecodeResult::State;
using namespace std::string_literals;

namespace {

// Mixes text and integer fields, including a negative integer and a text with bytes above 0x7F, so
// both sign handling and raw byte transfer are exercised.
kp::Frame sampleRequest() {
  kp::Frame f;
  f.kind = kp::Kind::Request;
  f.seq = 7;
  f.fields = {{field::kAmount, "1001"s},
              {field::kCurrencyCode, "643"s},
              {field::kCardEntryMode, 3},
              {field::kOperationCode, kp::operation::kPayment},
              {field::kCRMID, "00000001"s},
              {field::kOrigOperationCode, -5},
              {field::kReceiptData, "\xCF\xEE\xEA\xF3\xEF\xEA\xE0~"s}};  // Windows-1251 bytes travel as they are
  return f;
}

}  // namespace

TEST(Protocol, RoundTripAndByteLayout) {
  kp::Frame f;
  f.kind = kp::Kind::Response;
  f.seq = 0x01020304;
  f.fields = {{field::kAmount, "12"s}, {field::kStatus, kp::status::kApproved}};
  const std::string bytes = kp::encode(f);
  // The header holds sequence number 01 02 03 04 and body length 0x0A. The body is a text field
  // (ID 0, length 2, "12") followed by an integer field (ID 0x27, value 1).
  EXPECT_EQ(bytes, "KL\x01\x02\x01\x02\x03\x04\x00\x00\x00\x0A"
                   "\x00\x00\x02"
                   "12"
                   "\x27\x00\x00\x00\x01"s);

  const kp::Frame request = sampleRequest();
  const std::string encoded = kp::encode(request);
  // The two extra bytes show that decode stops at the body length and reports only the first
  // frame's size.
  const auto r = kp::decode(encoded + "KL");  // the start of the next frame stays unread
  ASSERT_EQ(r.state, State::Complete) << kp::describe(r.error);
  EXPECT_EQ(r.size, encoded.size());
  EXPECT_EQ(r.frame.kind, kp::Kind::Request);
  EXPECT_EQ(r.frame.seq, 7u);
  EXPECT_EQ(r.frame.fields, request.fields);
}

// Starts at zero bytes, so even an empty buffer must be NeedMore rather than Bad.
TEST(Protocol, EveryPrefixOfAFrameNeedsMore) {
  const std::string bytes = kp::encode(sampleRequest());
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_EQ(kp::decode(bytes.substr(0, n)).state, State::NeedMore) << n << " bytes";
}

TEST(Protocol, MalformedFramesGiveOffsetAndReason) {
  // Eight header bytes: magic, version 1, kind Response, sequence 1. withBody adds a length whose
  // top two bytes are zero.
  const std::string header = "KL\x01\x02\x00\x00\x00\x01"s;
  auto withBody = [&](const std::string& body) {
    std::string len = "\x00\x00"s;
    len.push_back(static_cast<char>(body.size() >> 8));
    len.push_back(static_cast<char>(body.size() & 0xFF));
    return header + len + body;
  };
  // Offsets count from the frame start: 12 is the first body byte, 13 the byte after a field's ID,
  // and 17 the second field after a 5-byte integer. The length 0x00010001 is 65537, one over
  // kMaxBody, and 0x2001 is 8193, one over kMaxText.
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t offset;
    const char* reason;
  } cases[] = {
      {"bad magic", "XL"s, 0, "bad magic"},
      {"bad second magic byte", "KX"s, 1, "bad magic"},
      {"newer version", "KL\x02"s, 2, "unsupported version 2"},
      {"unknown kind", "KL\x01\x09"s, 3, "unknown frame kind 9"},
      {"body over the limit, before it arrives", header + "\x00\x01\x00\x01"s, 8, "over the limit"},
      {"cancel with a body", "KL\x01\x03\x00\x00\x00\x01\x00\x00\x00\x01"s, 8, "cancel frame"},
      {"unknown field", withBody("\x01\x00\x00\x00\x00"s), 12, "unknown field 1"},
      {"error-only id beyond", withBody("\x66"s), 12, "unknown field 102"},
      {"integer cut short", withBody("\x08\x00\x00"s), 13, "field 8 cut short"},
      {"text length cut short", withBody("\x00\x00"s), 13, "field 0 cut short"},
      {"text over the limit", withBody("\x00\x20\x01"s + std::string(8193, 'a')), 13,
       "over the limit"},
      {"text longer than the body", withBody("\x00\x00\x05" "ab"s), 15, "cut short"},
      {"fields out of order", withBody("\x08\x00\x00\x00\x01\x04\x00\x00"s), 17, "out of order"},
      {"field twice", withBody("\x08\x00\x00\x00\x01\x08\x00\x00\x00\x01"s), 17, "out of order"},
  };
  for (const auto& c : cases) {
    const auto r = kp::decode(c.bytes);
    ASSERT_EQ(r.state, State::Bad) << c.name;
    EXPECT_EQ(r.error.offset, c.offset) << c.name;
    // The reason is matched as a substring, so messages may carry extra detail such as numbers.
    EXPECT_NE(r.error.message.find(c.reason), std::string::npos) << c.name << ": " << r.error.message;
  }
}

TEST(Protocol, EncodeRefusesWhatThePeerCouldNotRead) {
  // A default Frame is a Request with sequence 0, so only the one field is under test.
  auto frameWith = [](int id, kp::Value v) {
    kp::Frame f;
    f.fields[id] = std::move(v);
    return f;
  };
  EXPECT_THROW(kp::encode(frameWith(1, "x"s)), std::invalid_argument);         // undefined ID
  EXPECT_THROW(kp::encode(frameWith(field::kCardEntryMode, "3"s)), std::invalid_argument);  // text for integer
  EXPECT_THROW(kp::encode(frameWith(field::kAmount, 1001)), std::invalid_argument);         // integer for text
  EXPECT_THROW(kp::encode(frameWith(field::kReceiptData, std::string(kp::kMaxText + 1, 'a'))),
               std::invalid_argument);
  kp::Frame cancel = frameWith(field::kStatus, kp::status::kApproved);
  cancel.kind = kp::Kind::Cancel;
  EXPECT_THROW(kp::encode(cancel), std::invalid_argument);
  // A text of exactly kMaxText bytes is accepted, so the limit is inclusive.
  EXPECT_NO_THROW(kp::encode(frameWith(field::kReceiptData, std::string(kp::kMaxText, 'a'))));
}

TEST(Protocol, ValueOfGivesAFieldOnlyInItsType) {
  const kp::Fields fields = {{field::kAmount, "1001"s}, {field::kStatus, kp::status::kApproved}};
  ASSERT_NE(kp::valueOf<std::string>(fields, field::kAmount), nullptr);
  EXPECT_EQ(*kp::valueOf<std::string>(fields, field::kAmount), "1001");
  ASSERT_NE(kp::valueOf<std::int32_t>(fields, field::kStatus), nullptr);
  EXPECT_EQ(*kp::valueOf<std::int32_t>(fields, field::kStatus), kp::status::kApproved);
  EXPECT_EQ(kp::valueOf<std::int32_t>(fields, field::kAmount), nullptr);  // a text, not an integer
  // valueOf returns null both for a field of the other type and for an absent one.
  EXPECT_EQ(kp::valueOf<std::string>(fields, field::kCRMID), nullptr);    // absent
}
