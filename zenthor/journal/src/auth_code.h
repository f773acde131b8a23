#pragma once
// The authorisation code of an approval, made from its row's id: six characters that look
// like a host's, and that lead back to the id. So the journal needs no index of the codes,
// which, looking random, would cost a page of the file for every request.
#include <cstdint>
#include <string>
#include <vector>

namespace zenthor::journal {

// The code of row `id`: the id's low 32 bits times an odd number, whose six lowest digits in
// base 33 are the code's characters, lowest first.
std::string authCodeOf(std::int64_t id);

// The ids below 2^32 whose code is `code`: at most four, none for a text that is no code.
std::vector<std::int64_t> idsWithAuthCode(const std::string& code);

}  // namespace zenthor::journal
