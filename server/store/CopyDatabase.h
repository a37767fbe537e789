#pragma once
// Copies every row of one database into another, empty one (the embedded SQLite
// file into PostgreSQL when the server moves to several processes), in one
// transaction, and checks that every total came out unchanged.
#include <string>

#include "server/store/Database.h"

namespace mjserver {

// false with the reason; report gets what was copied.
bool CopyDatabase(Database& from, Database& to, std::string* report, std::string* error);

}  // namespace mjserver
