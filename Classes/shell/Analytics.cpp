/*
 * Appends the name of each call to one process-wide list and remembers the last application key,
 * both held in function-local statics that are built on first use.
 */
#include "Classes/shell/Analytics.h"

namespace umeng {
namespace {
std::vector<std::string>& CallLog() {
  static std::vector<std::string> calls;
  return calls;
}
std::string& Key() {
  static std::string key;
  return key;
}
}  // namespace

void MobClickCppDelegate::installMainLoop() {
  CallLog().push_back("installMainLoop");
}

void MobClickCpp::doNotCallItFromYourCode(const char* application_key, const char*) {
  // A null key becomes an empty text, because a std::string cannot be assigned from a null
  // pointer.
  Key() = application_key ? application_key : "";
  CallLog().push_back("start");
}
void MobClickCpp::applicationDidEnterBackground() {
  CallLog().push_back("background");
}
void MobClickCpp::applicationWillEnterForeground() {
  CallLog().push_back("foreground");
}
const std::vector<std::string>& MobClickCpp::Calls() {
  return CallLog();
}
const std::string& MobClickCpp::ApplicationKey() {
  return Key();
}
void MobClickCpp::ResetForTesting() {
  CallLog().clear();
  Key().clear();
}

}  // namespace umeng
