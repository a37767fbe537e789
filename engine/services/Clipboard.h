#pragma once
// The system clipboard. A window backend installs the writer; without one (headless, tests)
// the text is only kept, so that LastCopied() tells what would have been copied.
#include <functional>
#include <string>

namespace eng {

using ClipboardWriter = std::function<bool(const std::string&)>;
void SetClipboardWriter(ClipboardWriter writer);
// True when the text reached the clipboard (always false without a writer).
bool CopyToClipboard(const std::string& utf8);
const std::string& LastCopied();

}  // namespace eng
