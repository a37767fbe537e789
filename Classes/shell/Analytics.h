#pragma once
// The analytics layer: the four calls the client makes at start-up and on background and
// foreground. The vendor's closed library is not linked; these record the calls only.
#include <string>
#include <vector>

namespace umeng {

class MobClickCppDelegate {
 public:
  static void installMainLoop();
};

class MobClickCpp {
 public:
  // channel may be null (it is, in this client).
  static void doNotCallItFromYourCode(const char* application_key, const char* channel);
  static void applicationDidEnterBackground();
  static void applicationWillEnterForeground();

  // The calls made so far, by name ("installMainLoop", "start", "background", "foreground").
  static const std::vector<std::string>& Calls();
  static const std::string& ApplicationKey();
  static void ResetForTesting();
};

}  // namespace umeng
