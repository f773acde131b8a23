#pragma once
// The fixed data of the emulator: the operation catalogue, the field definitions and
// the request template of every operation, shared by the window and the scenario runner.
#include <array>
#include <string_view>
#include <vector>

#include "kestlink/fields.h"

namespace cashdrill {

// The wire's field IDs, operation codes and statuses by name.
namespace field = kestlink::protocol::field;
namespace operation = kestlink::protocol::operation;
namespace status = kestlink::protocol::status;

inline constexpr int kFieldCount = 100;  // field IDs are 0..99
inline constexpr int kOperationCount = 14;

struct Operation {
  std::string_view code;  // the code cell as shown, padded with blanks
  std::string_view name;
};
extern const std::array<Operation, kOperationCount> kOperations;  // catalogue rows 1..14

// One defined field. The default request value of PathParameters is the parameters
// path at start-up, taken from the window rather than from here.
struct FieldDef {
  int id;
  std::string_view description;
  std::string_view name;
  std::string_view defaultValue;
};
extern const std::array<FieldDef, 28> kFieldDefs;

// The field ID in column 0 of a field row; 0 for an empty cell.
int FieldIdOf(std::string_view idCell);

// The request templates: per field, its initial request value in each operation (the
// index is the catalogue row minus one), or null when the field is not part of it.
struct TemplateRow {
  int id;
  std::array<const char*, kOperationCount> values;
};
extern const std::array<TemplateRow, 28> kTemplates;

// The initial request value of field `id` in catalogue row `row` (1..14), or null when the
// field is not part of that operation.
const char* TemplateValue(int row, int id);

// --- Look-ups by what people write -------------------------------------------------

// The name cell of catalogue row `row` (1..14) without its leading blank: "Оплата".
std::string_view OperationName(int row);
// The operation code that row `row` sends (from its template, not from its code cell).
int OperationCode(int row);
// The catalogue row of an operation name (with or without the leading blank), or 0.
int OperationByName(std::string_view name);
// The catalogue rows that send operation code `code`; code 4 has two.
std::vector<int> OperationsByCode(int code);

// The definition of field `id`, or null.
const FieldDef* FieldById(int id);
// The property name of a field: its name without the part in parentheses ("TrxID").
std::string_view PropertyName(const FieldDef& field);
// A field by its name as the table writes it ("ReferenceNumber (RRN)") or by its property
// name ("ReferenceNumber"), ignoring the case of Latin letters; null when none.
const FieldDef* FieldByName(std::string_view name);

}  // namespace cashdrill
