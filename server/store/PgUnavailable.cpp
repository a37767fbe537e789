// Built without libpq: a postgresql:// database is refused with the reason.
#include "server/store/PgDatabase.h"

namespace mjserver {

bool PostgresUrlHasPassword(const std::string&, std::string*) {
  return false;
}

std::unique_ptr<Database> OpenPostgres(const std::string&, std::string* error) {
  if (error) *error = "this server was built without PostgreSQL support (libpq)";
  return nullptr;
}

}  // namespace mjserver
