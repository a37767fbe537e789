#pragma once
// The JNI side of the host activity: the Java VM and the activity class, kept by the native
// entry glue (JNI_OnLoad or the activity's start-up) before any bridge is used.

#include <jni.h>

namespace mj_platform {

// The application's activity class (it extends the engine's activity).
inline constexpr const char* kHostActivityClass = "org/mahjong/client/AppActivity";

class JniHost {
 public:
  // Keeps vm and a global reference to the class named activity_class. False (and nothing
  // kept) when the class cannot be found; any exception is cleared. Main thread only.
  static bool Init(JavaVM* vm, const char* activity_class = kHostActivityClass);
  // Drops the class reference.
  static void Shutdown();
  // The calling thread's environment (attached when needed), or null before Init.
  static JNIEnv* Env();
  static jclass ActivityClass();
  // Clears a pending exception; true when there was one (it is described to the log).
  static bool ClearException(JNIEnv* env, const char* where);
};

}  // namespace mj_platform
