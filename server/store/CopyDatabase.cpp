/*
 * Moves a whole database through an in-memory snapshot: totals are read from the source, its rows
 * exported and imported, and the target's totals compared with the first reading.
 */
#include "server/store/CopyDatabase.h"

#include <cinttypes>
#include <cstdio>

namespace mjserver {

namespace {

// Eleven 64-bit numbers of at most 20 characters each fit the buffer along with the words.
std::string Describe(const DatabaseTotals& t) {
  char text[512];
  std::snprintf(text, sizeof text,
                "%" PRId64 " accounts, %" PRId64 " guests, gold %" PRId64 ", bank %" PRId64
                ", tickets %" PRId64 ", charm %" PRId64 ", rounds %" PRId64 ", wins %" PRId64
                ", score total %" PRId64 ", %" PRId64 " sessions, %" PRId64 " seats",
                t.accounts, t.guests, t.gold, t.bank, t.tickets, t.charm, t.rounds, t.wins,
                t.total_delta, t.sessions, t.seats);
  return text;
}

}  // namespace

bool CopyDatabase(Database& from, Database& to, std::string* report, std::string* error) {
  const auto before = from.Totals();
  if (!before) {
    if (error) *error = "cannot read the totals of the source";
    return false;
  }
  DatabaseSnapshot rows;
  if (!from.Export(&rows, error) || !to.Import(rows, error)) return false;
  const auto after = to.Totals();
  // Unreadable totals count as a mismatch. A false from here comes after Import succeeded, unlike
  // the earlier failures.
  if (!after || !(*after == *before)) {
    if (error)
      *error = "totals differ after the copy: " + Describe(*before) + " before, " +
               (after ? Describe(*after) : std::string("unreadable")) + " after";
    return false;
  }
  if (report) *report = Describe(*after);
  return true;
}

}  // namespace mjserver
