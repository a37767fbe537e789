// Picks the storage from the --db value: a postgresql:// URL or a SQLite file.
#include "server/store/Database.h"
#include "server/store/PgDatabase.h"
#include "server/store/SqliteDatabase.h"

namespace mjserver {

bool Database::IsPostgresUrl(std::string_view target) {
  return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

std::unique_ptr<Database> Database::Open(const std::string& target, std::string* error) {
  if (IsPostgresUrl(target)) return OpenPostgres(target, error);
  return SqliteDatabase::Open(target, error);
}

}  // namespace mjserver
