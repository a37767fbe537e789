#pragma once
// Storage shared by several server processes: PostgreSQL through libpq. Money
// moves in one transaction with the rows locked (SELECT ... FOR UPDATE, always
// in user id order), so transfers from different processes never lose or make
// a coin. The password never comes from the URL: libpq takes it from
// PGPASSFILE, ~/.pgpass or PGPASSWORD.
#include "server/store/Database.h"

namespace mjserver {

// The URL with a password in it (user:password@ or ?password=), refused before
// anything is connected; an error text that does not repeat the URL.
bool PostgresUrlHasPassword(const std::string& url, std::string* error);

std::unique_ptr<Database> OpenPostgres(const std::string& url, std::string* error);

}  // namespace mjserver
