#pragma once
// The fixed data of the emulator: the operation catalogue, the field definitions and
// the request template of every operation.
#include <array>
#include <string_view>

namespace cashdrill {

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
inline constexpr int kPathParametersId = 89;

// The field ID in column 0 of a field row; 0 for an empty cell.
int FieldIdOf(std::string_view idCell);

// The request templates: per field, its initial request value in each operation (the
// index is the catalogue row minus one), or null when the field is not part of it.
struct TemplateRow {
  int id;
  std::array<const char*, kOperationCount> values;
};
extern const std::array<TemplateRow, 28> kTemplates;

}  // namespace cashdrill
