#include "run/Pattern.h"

#include <QRegularExpression>
#include <QString>

namespace cashdrill {

struct Pattern::Compiled {
  std::string source;
  QRegularExpression regex;

  explicit Compiled(std::string pattern)
      : source(std::move(pattern)), regex(QRegularExpression::anchoredPattern(QString::fromStdString(source))) {
    regex.optimize();
  }
};

Pattern::Pattern() = default;
Pattern::~Pattern() = default;
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;

// QRegularExpression shares its data between copies; one made from the pattern text does not.
Pattern::Pattern(const Pattern& other) : compiled_(std::make_unique<Compiled>(other.compiled_->source)) {}

Pattern& Pattern::operator=(const Pattern& other) {
  if (this != &other) *this = Pattern(other);
  return *this;
}

std::optional<Pattern> Pattern::Compile(const std::string& pattern, std::string& error) {
  // The bare pattern first: anchoring wraps it in a group, which would accept one that is
  // bad on its own ("a)|(b") and count the error's offset from the anchor's characters.
  const QRegularExpression bare(QString::fromStdString(pattern));
  if (!bare.isValid()) {
    error = bare.errorString().toStdString() + " at character " + std::to_string(bare.patternErrorOffset());
    return std::nullopt;
  }
  auto compiled = std::make_unique<Compiled>(pattern);
  if (!compiled->regex.isValid()) {
    error = compiled->regex.errorString().toStdString();
    return std::nullopt;
  }
  Pattern result;
  result.compiled_ = std::move(compiled);
  return result;
}

bool Pattern::MatchesWhole(std::string_view value) const {
  const QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
  return compiled_->regex.match(text).hasMatch();
}

}  // namespace cashdrill
