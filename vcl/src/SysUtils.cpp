#include "vcl/SysUtils.h"

#include <charconv>

namespace vcl {

int StrToInt(const std::string& text) {
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) start = text.size();
  if (start < text.size() && text[start] == '+') ++start;
  const char* first = text.data() + start;
  const char* last = text.data() + text.size();
  int value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  // from_chars takes a '-' but no '+'; a sign without digits fails here too.
  if (ec != std::errc() || end != last || first == last || (*first == '-' && start > 0 && text[start - 1] == '+'))
    throw EConvertError("'" + text + "' is not a valid integer value");
  return value;
}

}  // namespace vcl
