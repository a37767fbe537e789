/*
 * Keeps the list of private tables in the global state and builds the requests that concern it.
 * Rows arrive one by one through TakeRow and are stored as heap copies that the list owns; a
 * search later swaps the list for the matching records. Because ClearList deletes the records, a
 * pointer taken from List is good only until the next clear or search.
 */
#include "Classes/room/PrivateTableList.h"

#include <cstdlib>
#include <memory>

#include "Classes/shell/CGlobalUnits.h"
#include "Classes/shell/Encoding.h"
#include "Classes/shell/RecordLog.h"
#include "engine/services/Log.h"

namespace privtab {

void ClearList() {
  std::vector<CMD_GR_CreateTableInfo*>& list = g_GlobalUnits.private_table_list;
  for (CMD_GR_CreateTableInfo* record : list) delete record;
  list.clear();
}

const std::vector<CMD_GR_CreateTableInfo*>& List() {
  return g_GlobalUnits.private_table_list;
}

// An unreadable row is logged and ignored, and the closing row is reported without being stored.
// Rows are appended to whatever is there, so starting a fresh list takes a ClearList first.
RowOutcome TakeRow(const void* data, std::uint16_t size) {
  CMD_GR_CreateTableInfo row;
  const ByteSpan bytes(static_cast<const std::uint8_t*>(data), data != nullptr ? size : 0u);
  if (!row.Read(bytes)) {
    MJ_RECORD_ERROR();
    return RowOutcome::kIgnored;
  }
  if (row.list_end != 0) return RowOutcome::kListEnd;
  // The records are ours to free; the global state outlives every scene.
  static const bool freed_at_exit = std::atexit(ClearList) == 0;
  (void)freed_at_exit;
  g_GlobalUnits.private_table_list.push_back(new CMD_GR_CreateTableInfo(row));
  return RowOutcome::kAppended;
}

bool IsNumericText(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<std::uint64_t> TableNumber(std::string_view text) {
  if (!IsNumericText(text)) return std::nullopt;
  // table_id + 1 is at most 2^32; anything longer can name no table.
  constexpr std::uint64_t kMax = std::uint64_t{1} << 32;
  std::uint64_t n = 0;
  for (char c : text) {
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps n at or below 2^32 before the next multiplication, so 64 bits
    // cannot overflow however long the text is. 4294967296 is accepted and 4294967297 is not.
    if (n > kMax) return std::nullopt;
  }
  return n;
}

bool Matches(const CMD_GR_CreateTableInfo& table, std::string_view utf8_text) {
  // The name must match in full, and an empty text is kept from matching tables without a name.
  // Otherwise the text is tried as a displayed number: "12" finds table_id 11, while "0" finds
  // none by number.
  if (!utf8_text.empty() && a2u(table.table_name) == utf8_text) return true;
  const std::optional<std::uint64_t> number = TableNumber(utf8_text);
  return number && *number == std::uint64_t{table.table_id} + 1;
}

std::size_t ApplySearch(std::string_view utf8_text) {
  std::vector<std::unique_ptr<CMD_GR_CreateTableInfo>> found;
  // Matches are copied before ClearList, which deletes the originals. Each release then hands its
  // copy over to the list.
  for (const CMD_GR_CreateTableInfo* table : g_GlobalUnits.private_table_list)
    if (Matches(*table, utf8_text))
      found.push_back(std::make_unique<CMD_GR_CreateTableInfo>(*table));
  ClearList();
  for (auto& record : found) g_GlobalUnits.private_table_list.push_back(record.release());
  return g_GlobalUnits.private_table_list.size();
}

std::vector<std::uint8_t> ListRequestBytes() {
  return CMD_GR_CreateTableRequest{}.Write();
}

std::vector<std::uint8_t> CreateRequestBytes(const std::string& name_utf8,
                                             const std::string& password_utf8) {
  CMD_GR_CreateTableRequest request;
  // Kind 1 marks a request to create a table; ListRequestBytes sends the same record with its
  // default values.
  request.request_kind = 1;
  request.table_name = name_utf8;
  request.table_password = password_utf8;
  return request.Write();
}

}  // namespace privtab
