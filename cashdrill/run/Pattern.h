#pragma once
// A regular expression of a suite: Perl-compatible (PCRE2, through Qt Core), matched against
// the whole value, characters counted as characters. A suite is outside input: compiling
// never crashes on a bad pattern, and matching is bounded by PCRE2's limits.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cashdrill {

// A copy compiles the pattern anew, so that threads holding copies share nothing.
class Pattern {
 public:
  // The compiled pattern, or none with `error` saying why.
  static std::optional<Pattern> Compile(const std::string& pattern, std::string& error);

  Pattern(const Pattern& other);
  Pattern& operator=(const Pattern& other);
  Pattern(Pattern&&) noexcept;
  Pattern& operator=(Pattern&&) noexcept;
  ~Pattern();

  bool MatchesWhole(std::string_view value) const;

 private:
  Pattern();
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace cashdrill
