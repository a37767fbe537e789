/*
 * Passes addresses to static Java methods of the host activity that take one String. Both
 * overrides go through call_host, which checks the bytes, finds the method by name and clears
 * whatever exception the call leaves behind.
 */
#include "platform/android/WebViewImplAndroid.h"

#include <cstdint>

#include "engine/services/Log.h"
#include "platform/android/JniHost.h"

namespace {

using mj_platform::JniHost;

// NewStringUTF aborts the process (CheckJNI) on bytes that are not UTF-8.
bool is_utf8(const char* s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p != 0) {
    const unsigned char c = *p;
    int extra;
    std::uint32_t cp;
    if (c < 0x80) { ++p; continue; }
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
    else return false;
    ++p;
    for (int i = 0; i < extra; ++i, ++p) {
      // A text cut off inside a sequence fails here too, since its NUL is no continuation byte, so
      // p never passes the end.
      if ((*p & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (*p & 0x3F);
    }
    static const std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, surrogates and values past Unicode's end. E2 82 AC gives 0x20AC,
    // above the 0x800 minimum for two extra bytes; C0 80 gives 0, below 0x80, and fails.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  }
  return true;
}

void call_host(const char* method, const char* url) {
  if (url == nullptr) return;
  if (!is_utf8(url)) {
    ENG_LOGE("%s: the address is not UTF-8", method);
    return;
  }
  JNIEnv* env = JniHost::Env();
  jclass cls = JniHost::ActivityClass();
  if (env == nullptr || cls == nullptr) return;
  JniHost::ClearException(env, "an earlier call");
  jmethodID m = env->GetStaticMethodID(cls, method, "(Ljava/lang/String;)V");
  if (m == nullptr) {
    JniHost::ClearException(env, method);
    return;
  }
  jstring jurl = env->NewStringUTF(url);
  if (jurl == nullptr) {
    JniHost::ClearException(env, "NewStringUTF");
    return;
  }
  env->CallStaticVoidMethod(cls, m, jurl);
  JniHost::ClearException(env, method);
  env->DeleteLocalRef(jurl);
}

}  // namespace

void WebViewImplAndroid::openWebURL(const char* url) { call_host("openWebURL", url); }
void WebViewImplAndroid::opendURL(const char* url) { call_host("openURL", url); }
