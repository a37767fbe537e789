/*
 * Fetches device texts from the Java host activity over JNI into buffers the caller owns. The
 * overrides differ only in the Java method they name; host_text takes the environment and class
 * from JniHost, gets the activity object, calls the method on it and copies the result.
 * JniHost::Init must have succeeded first, otherwise the buffer keeps its old content although 1
 * is returned.
 */
#include "platform/android/ClientSerialDataAndroid.h"

#include <cstring>

#include "platform/BridgeText.h"
#include "platform/android/JniHost.h"

namespace {

using mj_platform::JniHost;

// Returns 0 just for a null buffer or a size below 1, so a result of 1 does not prove that a text
// arrived.
int host_text(const char* method, char* buffer, int size) {
  if (buffer == nullptr || size < 1) return 0;
  JNIEnv* env = JniHost::Env();
  jclass cls = JniHost::ActivityClass();
  if (env == nullptr || cls == nullptr) return 1;
  // No JNI call is allowed with an exception pending; one left by earlier code is not ours
  // to keep.
  JniHost::ClearException(env, "an earlier call");

  jmethodID get_context = env->GetStaticMethodID(cls, "getContextObj", "()Ljava/lang/Object;");
  if (get_context == nullptr) {
    JniHost::ClearException(env, "GetStaticMethodID getContextObj");
    return 1;
  }
  jobject activity = env->CallStaticObjectMethod(cls, get_context);
  // ClearException stands first so that it runs whatever activity holds; the JNI calls below need
  // a clean exception state.
  if (JniHost::ClearException(env, "getContextObj") || activity == nullptr) {
    if (activity != nullptr) env->DeleteLocalRef(activity);
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    return 1;
  }
  jclass activity_class = env->GetObjectClass(activity);
  jmethodID get_text = env->GetMethodID(activity_class, method, "()Ljava/lang/String;");
  if (get_text == nullptr) {
    JniHost::ClearException(env, method);
    env->DeleteLocalRef(activity_class);
    env->DeleteLocalRef(activity);
    return 1;
  }
  auto text = static_cast<jstring>(env->CallObjectMethod(activity, get_text));
  const char* chars = nullptr;
  if (!JniHost::ClearException(env, method) && text != nullptr) {
    chars = env->GetStringUTFChars(text, nullptr);
    if (chars == nullptr) JniHost::ClearException(env, "GetStringUTFChars");
  }
  if (chars != nullptr) {
    const jsize len = env->GetStringUTFLength(text);
    mj_platform::CopyBridgeText(chars, len > 0 ? static_cast<std::size_t>(len) : 0, buffer, size);
    env->ReleaseStringUTFChars(text, chars);
  } else {
    std::memset(buffer, 0, static_cast<std::size_t>(size));
  }
  // A native thread that stays attached never returns to Java, which would free local references,
  // so each one is deleted by hand.
  if (text != nullptr) env->DeleteLocalRef(text);
  env->DeleteLocalRef(activity_class);
  env->DeleteLocalRef(activity);
  return 1;
}

}  // namespace

int CClientSerialDataAndroid::ClientSerialData(char* buffer, int size) { return host_text("getDeviceID", buffer, size); }
int CClientSerialDataAndroid::DeviceName(char* buffer, int size) { return host_text("getAndroidName", buffer, size); }
int CClientSerialDataAndroid::DeviceDetailName(char* buffer, int size) {
  return host_text("getAndroidName", buffer, size);
}
int CClientSerialDataAndroid::PhoneNumber(char* buffer, int size) {
  return host_text("getNativePhoneNumber", buffer, size);
}
