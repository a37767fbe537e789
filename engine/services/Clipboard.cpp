/*
 * Stores the copied text before calling the installed writer, so LastCopied() returns it even when
 * the writer fails. Function-local statics hold both text and writer.
 */
#include "engine/services/Clipboard.h"

#include <utility>

namespace eng {

namespace {
ClipboardWriter& Writer() {
  static ClipboardWriter writer;
  return writer;
}
std::string& Last() {
  static std::string last;
  return last;
}
}  // namespace

void SetClipboardWriter(ClipboardWriter writer) {
  Writer() = std::move(writer);
}

bool CopyToClipboard(const std::string& utf8) {
  Last() = utf8;
  return Writer() ? Writer()(utf8) : false;
}

const std::string& LastCopied() {
  return Last();
}

}  // namespace eng
