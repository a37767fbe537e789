#pragma once
// Password hashes and checks in a helper process of the calling worker
// thread's own. argon2id maps and unmaps tens of MiB for every hash; many
// threads doing that in one process queue on its address space (and stall its
// event loop with them), where one small process per worker thread does not.
//
// Called on a WorkerPool thread, the work goes to that thread's helper (made
// with fork by StartHashHelper or on first use, ended with the thread);
// anywhere else, for hashes too small to matter (under a MiB), or when no
// helper can be had, it is done right here. The results are the same as
// HashPassword and VerifyPassword give.
#include <optional>
#include <string>
#include <string_view>

#include "server/store/PasswordHash.h"

namespace mjserver {

// Makes the calling worker thread's helper now (while the process is small).
void StartHashHelper();
std::optional<std::string> HashPasswordApart(std::string_view digest, PasswordCost cost);
bool VerifyPasswordApart(const std::string& hash, std::string_view digest);

}  // namespace mjserver
