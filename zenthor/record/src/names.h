#pragma once
// The wire's fields by name, for what people read and type: `cassette show`, the diff's
// report, the replay's --ignore option.
#include <optional>
#include <string>
#include <string_view>

#include "kestlink/protocol.h"

namespace zenthor::record {

// "OperationCode", "ErrorText"; the number for an ID without a name.
std::string fieldName(int id);
// The ID of a field by its name or number; none for neither.
std::optional<int> fieldId(std::string_view nameOrNumber);
// `Name=value` pairs in ID order, texts quoted and in UTF-8.
std::string describeFields(const kestlink::protocol::Fields& fields);
// One value as describeFields writes it.
std::string describeValue(const kestlink::protocol::Value& value);
const char* kindName(kestlink::protocol::Kind kind);

}  // namespace zenthor::record
