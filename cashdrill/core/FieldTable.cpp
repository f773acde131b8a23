/*
 * Defines the emulator's fixed tables and the look-ups over them. kOperations is the catalogue
 * shown to the user, and kFieldDefs describes each of the 28 fields. kTemplates gives, per field
 * and per catalogue row, the value a new request starts with. Rows are counted from 1 everywhere
 * and index the arrays at row - 1. The operation code a row sends is taken from its OperationCode
 * template value, not from the catalogue's code cell. Operation names are matched without the
 * catalogue's leading blank, and field names ignore the case of Latin letters.
 */
#include "core/FieldTable.h"

#include <algorithm>
#include <charconv>

namespace cashdrill {

// Code and name cells keep their blanks as shown. Every name here starts with one blank, which is
// the character OperationName drops.
const std::array<Operation, kOperationCount> kOperations = {{
    {"  1", " Оплата"},
    {"  2", " Снятие наличных"},
    {"  4", " Отмена"},
    {" 29", " Возврат"},
    {" 61", " Платеж (коммунальный)"},
    {" 62", " Платеж в сторону 3-х лиц"},
    {" 26", " Проверка соединения"},
    {" 13", " Баланс"},
    {" 59", " Сверка итогов"},
    {" 3", " Пополнение счета (Кредит)"},
    {" 71", " Кредит ваучер"},
    {"  4", " Отмена кредита"},
    {" 79", " Получение параметров"},
    {" 80", " Загрузка параметров"},
}};

// Definitions are listed in ascending field ID, the same order as the record's properties in
// Record.cpp. Their defaults use the same " " and "X" markers as the templates below.
const std::array<FieldDef, 28> kFieldDefs = {{
    {field::kAmount, "Сумма операции, выраженная в минимальных единицах валюты", "Amount", "1001"},
    {field::kCurrencyCode, "Код валюты операции", "CurrencyCode", "643"},
    {field::kTransDateTime, "Ориг. дата и время совершения операции (YYYYMMDDHHMMSS) на хосте", "TransDateTime", " "},
    {field::kCardEntryMode, "Способ ввода карты", "CardEntryMode", "3"},
    {field::kPAN, "Номер карты", "PAN", " "},
    {field::kCardExpiryDate, "Срок действия карты (YYMM)", "CardExpiryDate", " "},
    {field::kTRACK2, "Данные Track2", "TRACK2", " "},
    {field::kAuthorizationCode, "Код авторизации", "AuthorizationCode", " "},
    {field::kReferenceNumber, "Номер ссылки", "ReferenceNumber (RRN)", " "},
    {field::kResponseCodeHost, "Код ответа хоста", "ResponseCodeHost", " "},
    {field::kTextResponse, "Дополнительные данные ответа", "TextResponse", " "},
    {field::kTerminalDateTime, "Ориг. дата и время совершения операции (YYYYMMDDHHMMSS) на пинпаде", "TerminalDateTime", " "},
    {field::kTrxID, "Идентификатор транзакции в коммуникационном сервере", "TrxID (STAN)", " "},
    {field::kOperationCode, "Код операции", "OperationCode", " "},
    {field::kTrxIDCRM, "Уникальный номер транзакции на пинпаде", "TrxIDCRM (STAN)", " "},
    {field::kCRMID, "Логический номер терминала", "CRMID (LogicalTerminalID)", "00000001"},
    {field::kOrigOperationCode, "Код оригинальной операции", "OrigOperationCode", "X"},
    {field::kStatus, "Статус выполнения транзакции", "Status", " "},
    {field::kCVV2, "CVV2 карты", "CVV2", "X"},
    {field::kProcessingFlag, "Флаг обработки операции", "ProcessingFlag", " "},
    {field::kTrxIDHost, "Уникальный номер транзакции на хосте авторизации", "TrxIDHost", " "},
    {field::kCommodityCode, "Код платежа", "CommodityCode", "X"},
    {field::kPaymentDetails, "Детали платежа", "PaymentDetails", "X"},
    {field::kProviderCode, "Код провайдера ", "ProviderCode", "X"},
    {field::kPathParameters, "Путь к файлам параметров ", "PathParameters", ""},
    {field::kReceiptData, "Данные для печати на чеке ", "ReceiptData", " "},
    {field::kAmountFee, "Сумма комиссии (скидки) по операции", "AmountFee", " "},
    {field::kTerminalOutID, "Идентификатор терминала на хосте", "TerminalOutID", " "},
}};

int FieldIdOf(std::string_view idCell) {
  int id = 0;
  // from_chars reads leading decimal digits and leaves id at 0 when there are none. An empty cell
  // therefore gives 0, and "12ab" gives 12.
  std::from_chars(idCell.data(), idCell.data() + idCell.size(), id);
  return id;
}

namespace {
// A null entry rather than a string lets TemplateValue tell a field that is absent from the
// operation apart from one that has any value, a blank included.
constexpr const char* _ = nullptr;  // the field is not part of the operation
constexpr const char* B = " ";      // not sent, shown for the response
constexpr const char* X = "X";      // to be entered
}  // namespace

// Columns: the catalogue rows 1 to 14.
const std::array<TemplateRow, 28> kTemplates = {{
    {field::kAmount,            {"1001", "1001", X, X, "1001", "1001", _, B, _, "1001", "1001", X, _, _}},
    {field::kCurrencyCode,      {"643", "643", "643", "643", "643", "643", _, "643", _, "643", "643", "643", _, _}},
    {field::kTransDateTime,     {B, B, B, B, B, B, _, B, _, B, B, B, _, _}},
    {field::kCardEntryMode,     {"3", "3", "3", "3", "3", "3", _, "3", _, "3", "3", "3", _, _}},
    {field::kPAN,               {B, B, B, B, B, B, _, B, _, B, B, B, _, _}},
    {field::kCardExpiryDate,    {B, B, B, B, B, B, _, B, _, B, B, B, _, _}},
    {field::kTRACK2,            {_, _, _, _, _, _, _, _, _, _, _, _, _, _}},
    {field::kAuthorizationCode, {B, B, X, B, B, B, _, _, _, _, _, X, _, _}},
    {field::kReferenceNumber,   {B, B, B, X, B, B, _, _, _, B, B, B, _, _}},
    {field::kResponseCodeHost,  {B, B, B, B, B, B, B, B, B, B, B, B, _, _}},
    {field::kTextResponse,      {B, B, B, B, B, B, B, B, B, B, B, B, B, B}},
    {field::kTerminalDateTime,  {B, B, B, B, B, B, _, B, B, B, B, _, _, _}},
    {field::kTrxID,             {B, B, B, B, B, B, _, B, _, B, B, B, _, _}},
    {field::kOperationCode,     {"1", "2", "4", "29", "61", "62", "26", "13", "59", "3", "71", "4", "79", "80"}},
    {field::kTrxIDCRM,          {B, B, B, B, B, B, _, B, B, B, X, B, _, _}},
    {field::kCRMID,             {"00000001", "00000002", "00000001", "00000001", "00000001", "00000001", "00000001",
                                 "00000001", "00000001", "00000002", "00000002", "00000002", _, _}},
    {field::kOrigOperationCode, {_, _, X, _, _, _, _, _, _, _, _, "3", _, _}},
    {field::kStatus,            {B, B, B, B, B, B, B, B, B, B, B, B, B, B}},
    {field::kCVV2,              {X, X, _, X, X, X, _, X, _, _, _, _, _, _}},
    {field::kProcessingFlag,    {_, _, _, _, _, _, _, _, _, B, B, _, _, _}},
    {field::kTrxIDHost,         {_, _, _, _, _, _, _, B, _, _, _, _, _, _}},
    {field::kCommodityCode,     {_, _, _, _, X, X, _, _, _, _, _, _, _, _}},
    {field::kPaymentDetails,    {_, _, _, _, X, X, _, _, _, _, _, _, _, _}},
    {field::kProviderCode,      {_, _, _, _, _, X, _, _, _, _, _, _, _, _}},
    {field::kPathParameters,    {_, _, _, _, _, _, _, _, _, _, _, _, X, X}},
    {field::kReceiptData,       {B, B, B, B, B, B, _, B, _, B, B, B, _, _}},
    {field::kAmountFee,         {B, B, B, B, B, B, _, B, _, B, B, B, _, _}},
    {field::kTerminalOutID,     {B, B, B, B, B, B, B, B, B, B, B, B, _, _}},
}};

const char* TemplateValue(int row, int id) {
  // A row outside 1..14 gives null, the same answer as for a field absent from the operation.
  if (row < 1 || row > kOperationCount) return nullptr;
  for (const TemplateRow& t : kTemplates)
    if (t.id == id) return t.values[row - 1];
  return nullptr;
}

std::string_view OperationName(int row) {
  // There is no range check, so row must be within 1..14. remove_prefix drops the single leading
  // blank, so " Оплата" becomes "Оплата".
  std::string_view name = kOperations[row - 1].name;
  name.remove_prefix(1);
  return name;
}

// Template values are plain digits, so FieldIdOf parses them directly: row 4 gives 29, and rows 3
// and 12 both give 4.
int OperationCode(int row) { return FieldIdOf(TemplateValue(row, field::kOperationCode)); }

int OperationByName(std::string_view name) {
  // Only one leading blank is stripped, matching what OperationName removes. An unknown name gives
  // 0, which is no catalogue row.
  if (name.starts_with(' ')) name.remove_prefix(1);
  for (int row = 1; row <= kOperationCount; ++row)
    if (OperationName(row) == name) return row;
  return 0;
}

std::vector<int> OperationsByCode(int code) {
  // Rows are collected in ascending order: code 4 gives {3, 12}, and an unknown code gives an
  // empty vector.
  std::vector<int> rows;
  for (int row = 1; row <= kOperationCount; ++row)
    if (OperationCode(row) == code) rows.push_back(row);
  return rows;
}

const FieldDef* FieldById(int id) {
  const auto it = std::find_if(kFieldDefs.begin(), kFieldDefs.end(), [id](const FieldDef& f) { return f.id == id; });
  return it == kFieldDefs.end() ? nullptr : &*it;
}

// The name is cut at the first " (", so "TrxIDCRM (STAN)" gives "TrxIDCRM". A name without " (",
// such as "Amount", comes back whole because find returns npos and substr then takes everything.
std::string_view PropertyName(const FieldDef& field) { return field.name.substr(0, field.name.find(" (")); }

const FieldDef* FieldByName(std::string_view name) {
  auto same = [](std::string_view a, std::string_view b) {
    // The four-iterator std::equal also requires equal lengths. Only A to Z are folded, so every
    // other byte, Cyrillic included, must match exactly.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
      return lower(x) == lower(y);
    });
  };
  for (const FieldDef& f : kFieldDefs)
    if (same(f.name, name) || same(PropertyName(f), name)) return &f;
  return nullptr;
}

}  // namespace cashdrill
