#pragma once
// The payment every benchmark sends: the test terminal, roubles, a card typed in.
#include <string>

#include "kestlink/fields.h"

namespace bench {

inline kestlink::protocol::Fields payment(std::string amount = "1001") {
  namespace kp = kestlink::protocol;
  return {{kp::field::kAmount, std::move(amount)},
          {kp::field::kCurrencyCode, std::string("643")},
          {kp::field::kCardEntryMode, 3},
          {kp::field::kOperationCode, kp::operation::kPayment},
          {kp::field::kCRMID, std::string("00000001")}};
}

}  // namespace bench
