#pragma once
// The device scanner's executable, carried inside Velcor and written out for each
// search. Its bytes come from the scanner built with Velcor.
#include <string_view>

namespace velcor {

std::string_view scannerImage();

}  // namespace velcor
