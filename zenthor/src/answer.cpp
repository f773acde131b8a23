#include "answer.h"

#include <array>
#include <cstdio>

#include "host/codec.h"

namespace zenthor {

namespace kp = kestlink::protocol;
using namespace std::string_literals;

namespace {

std::string cp1251(const std::string& utf8) { return host::cp1251::fromUtf8(utf8); }

struct StatusLook {
  std::int32_t status;
  const char* text;
  const char* responseCode;
  bool hostFields;  // the host took part: RRN, STAN, host transaction ID, card
  bool authorised;  // an authorisation code
};

constexpr StatusLook kLooks[] = {
    {1, "ОДОБРЕНО", "00", true, true},
    {13, "ВЫПОЛНЕНА АВАРИЙНАЯ ОТМЕНА", "00", true, false},
    {16, "ОТКАЗАНО", "05", true, false},
    {17, "ОДОБРЕНО OFFLINE", "Y1", true, true},
    {34, "НЕТ СВЯЗИ С ХОСТОМ", "", false, false},
};

StatusLook lookOf(std::int32_t status) {
  for (const StatusLook& look : kLooks)
    if (look.status == status) return look;
  return {status, "", "", true, false};
}

std::string formatTime(const std::tm& when, const char* format) {
  char buffer[32];
  std::strftime(buffer, sizeof buffer, format, &when);
  return buffer;
}

std::string textField(const kp::Fields& fields, int id) {
  const auto it = fields.find(id);
  return it == fields.end() ? "" : std::get<std::string>(it->second);
}

// "1001" minor units as "10.01".
std::string money(const std::string& minor) {
  if (minor.empty() || minor.find_first_not_of("0123456789") != std::string::npos) return minor;
  std::string padded = std::string(minor.size() < 3 ? 3 - minor.size() : 0, '0') + minor;
  return padded.substr(0, padded.size() - 2) + "." + padded.substr(padded.size() - 2);
}

// Card operations carry a card; link checks, totals and parameter loads do not.
bool usesCard(std::int32_t operation) {
  return operation != 26 && operation != 59 && operation != 79 && operation != 80;
}

}  // namespace

kp::Fields respond(const kp::Fields& request, const Rule& rule, const HostNumbers& numbers) {
  kp::Fields out;
  for (const auto& [id, value] : request)
    if (id < kp::kErrorCode) out.emplace(id, value);
  const StatusLook look = lookOf(rule.status);
  const auto op = request.find(25);
  const std::int32_t operation = op == request.end() ? 0 : std::get<std::int32_t>(op->second);

  out[39] = rule.status;
  out[53] = 0;
  out[93] = "10000001"s;
  const std::string text = rule.textResponse.value_or(
      *look.text ? look.text : "СТАТУС " + std::to_string(rule.status));
  out[19] = cp1251(text);
  if (const std::string code = rule.responseCode.value_or(look.responseCode); !code.empty())
    out[15] = cp1251(code);

  const std::string rrn = formatTime(numbers.when, "%y%j") + [&] {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%07u", numbers.stan % 10'000'000u);
    return std::string(digits);
  }();
  if (look.hostFields) {
    out[6] = formatTime(numbers.when, "%Y%m%d%H%M%S");
    out[21] = out[6];
    out[23] = static_cast<std::int32_t>(numbers.stan % 1'000'000u);
    out[54] = static_cast<std::int32_t>(100'000'000u + numbers.stan % 100'000'000u);
    out[14] = rrn;
    if (usesCard(operation)) {
      out[10] = "427600******" + std::string(rrn.end() - 4, rrn.end());
      out[11] = "2812"s;
      if (!out.count(8)) out[8] = 3;
    }
    if (operation == 13 && !out.count(0)) out[0] = "1234500"s;  // the balance
  }
  if (look.authorised) {
    static constexpr char kAlphabet[] = "0123456789ABCDEFGHJKLMNPRSTUVWXYZ";
    std::string auth;
    for (std::uint32_t n = numbers.stan * 2654435761u, i = 0; i < 6; ++i, n /= 33)
      auth.push_back(kAlphabet[n % 33]);
    out[13] = auth;
  }

  std::string receipt;
  if (rule.receipt) {
    receipt = *rule.receipt;
  } else if (look.hostFields && rule.status != 0) {
    receipt = "ZENTHOR~ТЕРМИНАЛ 10000001~" + formatTime(numbers.when, "%d.%m.%Y %H:%M:%S") +
              "~ОПЕРАЦИЯ " + std::to_string(operation) + "~";
    if (out.count(0)) receipt += "СУММА " + money(textField(out, 0)) + " RUB~";
    if (out.count(10)) receipt += "КАРТА " + textField(out, 10) + "~";
    if (out.count(13)) receipt += "КОД АВТОРИЗАЦИИ " + textField(out, 13) + "~";
    receipt += "RRN " + rrn + "~" + text + "~";
  }
  if (!receipt.empty()) out[90] = cp1251(receipt);

  if (rule.errorCode > 0) {
    out[kp::kErrorCode] = rule.errorCode;
    out[kp::kErrorText] = cp1251(rule.errorText);
  } else if (rule.status == 34) {
    out[kp::kErrorCode] = 34;
    out[kp::kErrorText] = cp1251(rule.errorText.empty() ? "Нет связи с хостом авторизации" : rule.errorText);
  }
  return out;
}

kp::Fields cancelledResponse(const kp::Fields& request) {
  kp::Fields out;
  if (const auto op = request.find(25); op != request.end()) out.insert(*op);
  out[19] = cp1251("ОПЕРАЦИЯ ПРЕРВАНА");
  out[39] = 53;
  return out;
}

std::string malformedReply(Malformation kind, std::uint32_t seq, const std::string& good) {
  std::string header = good.substr(0, kp::kHeaderSize);
  auto withBody = [&](const std::string& body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    header.replace(8, 4, {char(n >> 24), char(n >> 16 & 0xFF), char(n >> 8 & 0xFF), char(n & 0xFF)});
    return header + body;
  };
  switch (kind) {
    case Malformation::BadMagic:
      return "XX" + good.substr(2);
    case Malformation::Partial:
    case Malformation::Truncated:
      return good.substr(0, good.size() / 2);
    case Malformation::Oversize:
      return withBody("").replace(8, 4, "\x00\x10\x00\x01"s);  // 1 MiB + 1
    case Malformation::LongText:
      return withBody("\x13\x20\x01"s + std::string(kp::kMaxText + 1, 'A'));
    case Malformation::UnknownId:
      return withBody("\x01\x00\x00\x00\x01\x27\x00\x00\x00\x01"s);
    case Malformation::BadInteger:
      return withBody("\x27\x00\x01"  "1"s);  // Status written as a one-byte text
    case Malformation::WrongSeq: {
      std::string other = good;
      const std::uint32_t s = seq + 1000;
      other.replace(4, 4, {char(s >> 24), char(s >> 16 & 0xFF), char(s >> 8 & 0xFF), char(s & 0xFF)});
      return other;
    }
  }
  return good;
}

}  // namespace zenthor
