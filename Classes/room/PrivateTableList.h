#pragma once
// The private-table list of the global state (g_GlobalUnits.private_table_list): owned
// records in arrival order, emptied before every list request and replaced by the result
// of a search. These functions are the only code that adds or frees its records.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/room/PrivateTableRecords.h"

namespace privtab {

// Frees every record and empties the list.
void ClearList();
// The list as it stands (not owned by the caller).
const std::vector<CMD_GR_CreateTableInfo*>& List();

enum class RowOutcome { kIgnored, kAppended, kListEnd };
// One main 2 / sub 308 message: a row is appended; a short one is logged and ignored.
RowOutcome TakeRow(const void* data, std::uint16_t size);

// Every character is a digit 0-9 (and there is at least one).
bool IsNumericText(std::string_view text);
// The table number a numeric text names; none when the text is not numeric or too large
// to be a table_id + 1.
std::optional<std::uint64_t> TableNumber(std::string_view text);
// Whether a table matches a search text: its name (as UTF-8) equals the text, or the text
// is numeric and its number equals table_id + 1.
bool Matches(const CMD_GR_CreateTableInfo& table, std::string_view utf8_text);
// Replaces the list by copies of the matching records, in order; returns how many.
std::size_t ApplySearch(std::string_view utf8_text);

// The 66 bytes of a list request and of a create request.
std::vector<std::uint8_t> ListRequestBytes();
std::vector<std::uint8_t> CreateRequestBytes(const std::string& name_utf8,
                                             const std::string& password_utf8);

}  // namespace privtab
