#pragma once
// Conversions with the classic error texts.
#include <stdexcept>
#include <string>

namespace vcl {

class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Leading blanks, an optional sign and decimal digits within the signed 32-bit range;
// anything else throws EConvertError "'text' is not a valid integer value".
int StrToInt(const std::string& text);

}  // namespace vcl
