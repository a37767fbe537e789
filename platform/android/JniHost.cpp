/*
 * Holds the Java VM and a global reference to the host activity's class, which the bridges reach
 * through Env and ActivityClass. Init fills both or leaves both null, and Shutdown releases them.
 * ClearException is the common step after JNI calls that may throw.
 */
#include "platform/android/JniHost.h"

#include "engine/services/Log.h"

namespace mj_platform {

namespace {
JavaVM* g_vm = nullptr;
jclass g_activity_class = nullptr;
}  // namespace

bool JniHost::Init(JavaVM* vm, const char* activity_class) {
  Shutdown();
  if (vm == nullptr || activity_class == nullptr) return false;
  // Env reads g_vm, so it has to be set before the class lookup; each failure below resets it.
  g_vm = vm;
  JNIEnv* env = Env();
  if (env == nullptr) {
    g_vm = nullptr;
    return false;
  }
  jclass local = env->FindClass(activity_class);
  if (ClearException(env, "FindClass") || local == nullptr) {
    ENG_LOGE("host activity class %s not found", activity_class);
    g_vm = nullptr;
    return false;
  }
  // FindClass gives a local reference, tied to this thread and native call; the global one stays
  // valid across threads until Shutdown.
  g_activity_class = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  if (g_activity_class == nullptr) {
    ClearException(env, "NewGlobalRef");
    g_vm = nullptr;
    return false;
  }
  return true;
}

void JniHost::Shutdown() {
  if (g_activity_class != nullptr) {
    if (JNIEnv* env = Env()) env->DeleteGlobalRef(g_activity_class);
    g_activity_class = nullptr;
  }
  // Cleared last, because Env needs the VM to delete the class reference.
  g_vm = nullptr;
}

JNIEnv* JniHost::Env() {
  if (g_vm == nullptr) return nullptr;
  void* env = nullptr;
  const jint rc = g_vm->GetEnv(&env, JNI_VERSION_1_6);
  if (rc == JNI_OK) return static_cast<JNIEnv*>(env);
  if (rc != JNI_EDETACHED) return nullptr;
  JNIEnv* attached = nullptr;
  // The engine's thread stays attached for the rest of the run.
  if (g_vm->AttachCurrentThread(reinterpret_cast<void**>(&attached), nullptr) != JNI_OK) return nullptr;
  return attached;
}

jclass JniHost::ActivityClass() { return g_activity_class; }

bool JniHost::ClearException(JNIEnv* env, const char* where) {
  if (env == nullptr || !env->ExceptionCheck()) return false;
  ENG_LOGE("host activity: Java exception in %s", where);
  env->ExceptionDescribe();  // prints and clears
  env->ExceptionClear();
  return true;
}

}  // namespace mj_platform
