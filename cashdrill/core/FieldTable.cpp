#include "core/FieldTable.h"

#include <algorithm>
#include <charconv>

namespace cashdrill {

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

const std::array<FieldDef, 28> kFieldDefs = {{
    {0, "Сумма операции, выраженная в минимальных единицах валюты", "Amount", "1001"},
    {4, "Код валюты операции", "CurrencyCode", "643"},
    {6, "Ориг. дата и время совершения операции (YYYYMMDDHHMMSS) на хосте", "TransDateTime", " "},
    {8, "Способ ввода карты", "CardEntryMode", "3"},
    {10, "Номер карты", "PAN", " "},
    {11, "Срок действия карты (YYMM)", "CardExpiryDate", " "},
    {12, "Данные Track2", "TRACK2", " "},
    {13, "Код авторизации", "AuthorizationCode", " "},
    {14, "Номер ссылки", "ReferenceNumber (RRN)", " "},
    {15, "Код ответа хоста", "ResponseCodeHost", " "},
    {19, "Дополнительные данные ответа", "TextResponse", " "},
    {21, "Ориг. дата и время совершения операции (YYYYMMDDHHMMSS) на пинпаде", "TerminalDateTime", " "},
    {23, "Идентификатор транзакции в коммуникационном сервере", "TrxID (STAN)", " "},
    {25, "Код операции", "OperationCode", " "},
    {26, "Уникальный номер транзакции на пинпаде", "TrxIDCRM (STAN)", " "},
    {27, "Логический номер терминала", "CRMID (LogicalTerminalID)", "00000001"},
    {34, "Код оригинальной операции", "OrigOperationCode", "X"},
    {39, "Статус выполнения транзакции", "Status", " "},
    {47, "CVV2 карты", "CVV2", "X"},
    {53, "Флаг обработки операции", "ProcessingFlag", " "},
    {54, "Уникальный номер транзакции на хосте авторизации", "TrxIDHost", " "},
    {80, "Код платежа", "CommodityCode", "X"},
    {81, "Детали платежа", "PaymentDetails", "X"},
    {82, "Код провайдера ", "ProviderCode", "X"},
    {89, "Путь к файлам параметров ", "PathParameters", ""},
    {90, "Данные для печати на чеке ", "ReceiptData", " "},
    {92, "Сумма комиссии (скидки) по операции", "AmountFee", " "},
    {93, "Идентификатор терминала на хосте", "TerminalOutID", " "},
}};

int FieldIdOf(std::string_view idCell) {
  int id = 0;
  std::from_chars(idCell.data(), idCell.data() + idCell.size(), id);
  return id;
}

namespace {
constexpr const char* _ = nullptr;  // the field is not part of the operation
constexpr const char* B = " ";      // not sent, shown for the response
constexpr const char* X = "X";      // to be entered
}  // namespace

// Columns: the catalogue rows 1 to 14.
const std::array<TemplateRow, 28> kTemplates = {{
    {0, {"1001", "1001", X, X, "1001", "1001", _, B, _, "1001", "1001", X, _, _}},
    {4, {"643", "643", "643", "643", "643", "643", _, "643", _, "643", "643", "643", _, _}},
    {6, {B, B, B, B, B, B, _, B, _, B, B, B, _, _}},
    {8, {"3", "3", "3", "3", "3", "3", _, "3", _, "3", "3", "3", _, _}},
    {10, {B, B, B, B, B, B, _, B, _, B, B, B, _, _}},
    {11, {B, B, B, B, B, B, _, B, _, B, B, B, _, _}},
    {12, {_, _, _, _, _, _, _, _, _, _, _, _, _, _}},
    {13, {B, B, X, B, B, B, _, _, _, _, _, X, _, _}},
    {14, {B, B, B, X, B, B, _, _, _, B, B, B, _, _}},
    {15, {B, B, B, B, B, B, B, B, B, B, B, B, _, _}},
    {19, {B, B, B, B, B, B, B, B, B, B, B, B, B, B}},
    {21, {B, B, B, B, B, B, _, B, B, B, B, _, _, _}},
    {23, {B, B, B, B, B, B, _, B, _, B, B, B, _, _}},
    {25, {"1", "2", "4", "29", "61", "62", "26", "13", "59", "3", "71", "4", "79", "80"}},
    {26, {B, B, B, B, B, B, _, B, B, B, X, B, _, _}},
    {27, {"00000001", "00000002", "00000001", "00000001", "00000001", "00000001", "00000001", "00000001", "00000001",
          "00000002", "00000002", "00000002", _, _}},
    {34, {_, _, X, _, _, _, _, _, _, _, _, "3", _, _}},
    {39, {B, B, B, B, B, B, B, B, B, B, B, B, B, B}},
    {47, {X, X, _, X, X, X, _, X, _, _, _, _, _, _}},
    {53, {_, _, _, _, _, _, _, _, _, B, B, _, _, _}},
    {54, {_, _, _, _, _, _, _, B, _, _, _, _, _, _}},
    {80, {_, _, _, _, X, X, _, _, _, _, _, _, _, _}},
    {81, {_, _, _, _, X, X, _, _, _, _, _, _, _, _}},
    {82, {_, _, _, _, _, X, _, _, _, _, _, _, _, _}},
    {89, {_, _, _, _, _, _, _, _, _, _, _, _, X, X}},
    {90, {B, B, B, B, B, B, _, B, _, B, B, B, _, _}},
    {92, {B, B, B, B, B, B, _, B, _, B, B, B, _, _}},
    {93, {B, B, B, B, B, B, B, B, B, B, B, B, _, _}},
}};

const char* TemplateValue(int row, int id) {
  if (row < 1 || row > kOperationCount) return nullptr;
  for (const TemplateRow& t : kTemplates)
    if (t.id == id) return t.values[row - 1];
  return nullptr;
}

std::string_view OperationName(int row) {
  std::string_view name = kOperations[row - 1].name;
  name.remove_prefix(1);
  return name;
}

int OperationCode(int row) { return FieldIdOf(TemplateValue(row, 25)); }

int OperationByName(std::string_view name) {
  if (name.starts_with(' ')) name.remove_prefix(1);
  for (int row = 1; row <= kOperationCount; ++row)
    if (OperationName(row) == name) return row;
  return 0;
}

std::vector<int> OperationsByCode(int code) {
  std::vector<int> rows;
  for (int row = 1; row <= kOperationCount; ++row)
    if (OperationCode(row) == code) rows.push_back(row);
  return rows;
}

const FieldDef* FieldById(int id) {
  const auto it = std::find_if(kFieldDefs.begin(), kFieldDefs.end(), [id](const FieldDef& f) { return f.id == id; });
  return it == kFieldDefs.end() ? nullptr : &*it;
}

std::string_view PropertyName(const FieldDef& field) { return field.name.substr(0, field.name.find(" (")); }

const FieldDef* FieldByName(std::string_view name) {
  auto same = [](std::string_view a, std::string_view b) {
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
