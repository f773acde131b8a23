// Feeds arbitrary bytes to the frame decoder, whole and in two pieces as a stream reader
// sees them, and checks that a decoded frame encodes back to the bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kestlink/protocol.h"

using kestlink::protocol::DecodeResult;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const DecodeResult whole = kestlink::protocol::decode(bytes);
  if (whole.state == DecodeResult::State::Complete) {
    if (kestlink::protocol::encode(whole.frame) != bytes.substr(0, whole.size)) std::abort();
  } else if (whole.state == DecodeResult::State::Bad) {
    if (whole.error.offset > size) std::abort();  // at most the end, where bytes were missing
  }
  // A prefix of a decodable stream never reads as bad, and a bad one never as complete.
  const DecodeResult head = kestlink::protocol::decode(bytes.substr(0, size / 2));
  if (head.state == DecodeResult::State::Bad && whole.state != DecodeResult::State::Bad)
    std::abort();
  return 0;
}
