// The JNI backend against a Java stand-in of the host activity, in a JVM started through the
// invocation API (one per test process).
#include <gtest/gtest.h>
#include <jni.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/ClientSerialData.h"
#include "platform/WebViewImpl.h"
#include "platform/android/ClientSerialDataAndroid.h"
#include "platform/android/JniHost.h"
#include "platform/android/WebViewImplAndroid.h"

using mj_platform::JniHost;

namespace {

// Stays set until the process ends. The JVM is never destroyed here, because a process cannot
// start another one afterwards.
JavaVM* g_vm = nullptr;

class JniBridge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The suite setup can run again in the same process, for instance with repeated runs, and must
    // then reuse the JVM.
    if (g_vm != nullptr) return;
    // The option below points into this string, so it has to live until JNI_CreateJavaVM returns.
    std::string classpath = std::string("-Djava.class.path=") + MJ_JNI_STANDIN_CLASSES;
    // The JNI check option makes the JVM report wrong use of JNI, and -Xrs reduces its use of
    // operating system signals.
    JavaVMOption options[] = {
        {const_cast<char*>(classpath.c_str()), nullptr},
        {const_cast<char*>("-Xcheck:jni"), nullptr},
        {const_cast<char*>("-Xrs"), nullptr},
        {const_cast<char*>("-Xmx64m"), nullptr},
        {const_cast<char*>("-XX:+UseSerialGC"), nullptr},
    };
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = sizeof options / sizeof options[0];
    args.options = options;
    JNIEnv* env = nullptr;
    ASSERT_EQ(JNI_CreateJavaVM(&g_vm, reinterpret_cast<void**>(&env), &args), JNI_OK);
  }

  void SetUp() override {
    // An assertion that fails in the suite setup does not stop the tests from running, so each one
    // checks for the JVM itself.
    ASSERT_NE(g_vm, nullptr);
    ASSERT_TRUE(JniHost::Init(g_vm, "org/mahjong/client/AppActivity"));
    env = JniHost::Env();
    ASSERT_NE(env, nullptr);
    host = env->FindClass("org/mahjong/client/AppActivity");
    ASSERT_NE(host, nullptr);
  }

  void TearDown() override {
    // Checked first, because most JNI calls are not allowed while an exception is pending. It is
    // then cleared so that one failing test does not spoil the next.
    EXPECT_FALSE(env->ExceptionCheck()) << "the bridge left an exception pending";
    env->ExceptionClear();
    env->DeleteLocalRef(host);
    JniHost::Shutdown();
  }

  void set_string(const char* field, const char* value) {
    jfieldID id = env->GetStaticFieldID(host, field, "Ljava/lang/String;");
    ASSERT_NE(id, nullptr) << field;
    jstring s = value != nullptr ? env->NewStringUTF(value) : nullptr;
    env->SetStaticObjectField(host, id, s);
    // Local references are normally freed on return to Java. This thread was never called from
    // Java, so they would pile up if not deleted by hand.
    if (s != nullptr) env->DeleteLocalRef(s);
  }
  void set_bool(const char* field, bool value) {
    jfieldID id = env->GetStaticFieldID(host, field, "Z");
    ASSERT_NE(id, nullptr) << field;
    env->SetStaticBooleanField(host, id, value ? JNI_TRUE : JNI_FALSE);
  }
  // The field's text, or "<null>".
  std::string get_string(const char* field) {
    jfieldID id = env->GetStaticFieldID(host, field, "Ljava/lang/String;");
    auto s = static_cast<jstring>(env->GetStaticObjectField(host, id));
    if (s == nullptr) return "<null>";
    const char* c = env->GetStringUTFChars(s, nullptr);
    // Copied before the release below, after which the characters may no longer be read.
    std::string out(c);
    env->ReleaseStringUTFChars(s, c);
    env->DeleteLocalRef(s);
    return out;
  }
  int open_calls() { return env->GetStaticIntField(host, env->GetStaticFieldID(host, "openCalls", "I")); }

  JNIEnv* env = nullptr;
  jclass host = nullptr;
  CClientSerialDataAndroid bridge;
};

TEST_F(JniBridge, DeviceIdIsCutTo32CharactersInA33ByteSerial) {
  struct Case {
    std::string id, want;
  };
  const std::string s32(32, '7');
  const Case cases[] = {
      {"a1b2c3", "a1b2c3"},
      {s32, s32},
      {s32 + "89abcdef", s32},
      {"", ""},
  };
  for (const auto& c : cases) {
    set_string("deviceId", c.id.c_str());
    // 32 characters and a terminator: the 40-character id loses its last 8. An empty id still
    // counts as success and returns 1.
    char serial[33] = {};
    ASSERT_EQ(bridge.ClientSerialData(serial, sizeof serial), 1);
    EXPECT_EQ(serial[32], '\0');
    EXPECT_EQ(std::string(serial), c.want);
    EXPECT_FALSE(env->ExceptionCheck());
  }
}

TEST_F(JniBridge, TextsComeFromTheirHostMethods) {
  set_string("deviceId", "设备号");
  set_string("androidName", "Pixel");
  set_string("phoneNumber", "13800138000999");
  char text[33] = {};
  ASSERT_EQ(bridge.ClientSerialData(text, sizeof text), 1);
  EXPECT_STREQ(text, "设备号");
  ASSERT_EQ(bridge.DeviceName(text, sizeof text), 1);
  EXPECT_STREQ(text, "Pixel");
  // DeviceName has just left the same text that is expected next, so without clearing it a call
  // that wrote nothing would pass.
  std::memset(text, 0, sizeof text);
  ASSERT_EQ(bridge.DeviceDetailName(text, sizeof text), 1);
  EXPECT_STREQ(text, "Pixel");
  char phone[11] = {};
  ASSERT_EQ(bridge.PhoneNumber(phone, sizeof phone), 1);
  EXPECT_STREQ(phone, "1380013800");
  // Only a null buffer or a size of zero gives 0. Trouble on the Java side still gives 1, as the
  // next test shows.
  EXPECT_EQ(bridge.ClientSerialData(nullptr, 33), 0);
  EXPECT_EQ(bridge.PhoneNumber(phone, 0), 0);
}

TEST_F(JniBridge, NullTextOrHostExceptionLeavesTheBufferEmptyAndTheEnvironmentClean) {
  struct Case {
    const char* what;
    const char* flag;  // a flag of the stand-in set for this case, or null
    const char* device_id;
  };
  // Each row fails at a different point on the Java side. The result is 1 each time, so the caller
  // can tell only by the empty text.
  const Case cases[] = {
      {"null string", nullptr, nullptr},
      {"getDeviceID throws", "textThrows", "id"},
      {"getContextObj returns null", "contextIsNull", "id"},
      {"getContextObj throws", "contextThrows", "id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_string("deviceId", c.device_id);
    if (c.flag != nullptr) set_bool(c.flag, true);
    char serial[33];
    std::memset(serial, 'x', sizeof serial);
    EXPECT_EQ(bridge.ClientSerialData(serial, sizeof serial), 1);
    EXPECT_EQ(serial[0], '\0');
    // Compared with an explicit length, since a plain C string would end at the first zero and
    // hide leftover junk behind it.
    EXPECT_EQ(std::string(serial, sizeof serial), std::string(sizeof serial, '\0'));
    EXPECT_FALSE(env->ExceptionCheck());
    if (c.flag != nullptr) set_bool(c.flag, false);
    // The next ask works as usual.
    set_string("deviceId", "after");
    char again[33] = {};
    EXPECT_EQ(bridge.ClientSerialData(again, sizeof again), 1);
    EXPECT_STREQ(again, "after");
  }
}

TEST_F(JniBridge, AnExceptionAlreadyPendingDoesNotBreakTheCall) {
  set_string("deviceId", "fresh");
  jclass error = env->FindClass("java/lang/IllegalStateException");
  // Thrown from native code, the exception stays pending on this thread. The bridge has to clear
  // it before its own calls, and TearDown fails if it is still there.
  env->ThrowNew(error, "left by someone else");
  env->DeleteLocalRef(error);
  char serial[33] = {};
  EXPECT_EQ(bridge.ClientSerialData(serial, sizeof serial), 1);
  EXPECT_STREQ(serial, "fresh");
}

TEST_F(JniBridge, MissingHostMethodsLeaveTheBufferUnchanged) {
  // A missing method leaves the buffer as it was, unlike a method that throws or returns null,
  // which empties it. "keep" therefore survives although the result is 1.
  ASSERT_TRUE(JniHost::Init(g_vm, "org/mahjong/client/HostWithoutDeviceId"));
  char serial[33] = "keep";
  EXPECT_EQ(bridge.ClientSerialData(serial, sizeof serial), 1);
  EXPECT_STREQ(serial, "keep");
  EXPECT_FALSE(env->ExceptionCheck());
  char name[33] = {};
  EXPECT_EQ(bridge.DeviceName(name, sizeof name), 1);
  EXPECT_STREQ(name, "old-host");
  // These calls return nothing, so the check is only that no Java exception is left behind.
  WebViewImplAndroid web(nullptr);
  web.opendURL("http://127.0.0.1/");
  web.openWebURL("http://127.0.0.1/");
  EXPECT_FALSE(env->ExceptionCheck());

  ASSERT_TRUE(JniHost::Init(g_vm, "org/mahjong/client/HostWithoutContext"));
  EXPECT_EQ(bridge.ClientSerialData(serial, sizeof serial), 1);
  EXPECT_STREQ(serial, "keep");

  // An unknown class makes Init return false, and Init must also clear the Java error raised by
  // the failed lookup.
  EXPECT_FALSE(JniHost::Init(g_vm, "org/mahjong/client/NoSuchActivity"));
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(bridge.ClientSerialData(serial, sizeof serial), 1);
  EXPECT_STREQ(serial, "keep");
}

TEST_F(JniBridge, UrlsReachTheirStaticHostMethods) {
  WebViewImplAndroid web(nullptr);
  web.opendURL("http://127.0.0.1/reset-password");
  EXPECT_EQ(get_string("lastOpenURL"), "http://127.0.0.1/reset-password");
  web.openWebURL("http://127.0.0.1/pay?user=中");
  EXPECT_EQ(get_string("lastOpenWebURL"), "http://127.0.0.1/pay?user=中");
  EXPECT_EQ(open_calls(), 2);

  // Null and malformed UTF-8 must be stopped before Java is reached, so the count stays at 2. C3
  // lacks its second byte, and ED A0 80 would encode the surrogate D800.
  web.opendURL(nullptr);
  web.opendURL("http://127.0.0.1/\xC3");    // cut UTF-8
  web.opendURL("http://127.0.0.1/\xED\xA0\x80");  // a surrogate
  EXPECT_EQ(open_calls(), 2);

  set_bool("openThrows", true);
  web.openWebURL("http://127.0.0.1/");
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(open_calls(), 3);
  set_bool("openThrows", false);
}

TEST_F(JniBridge, FactoriesAndTheHelperUseTheHost) {
  // The factory hands over a raw pointer that the caller must delete. The cast confirms that the
  // Android backend is the one in use.
  std::unique_ptr<CClientSerialDataImpl> serial_bridge(__createClientSerialData());
  ASSERT_NE(dynamic_cast<CClientSerialDataAndroid*>(serial_bridge.get()), nullptr);
  set_string("deviceId", "from-factory");
  char serial[33] = {};
  EXPECT_EQ(serial_bridge->ClientSerialData(serial, sizeof serial), 1);
  EXPECT_STREQ(serial, "from-factory");

  // Works before this test has named a current web view.
  OpenURLThroughBridge("http://127.0.0.1/temporary");
  EXPECT_EQ(get_string("lastOpenURL"), "http://127.0.0.1/temporary");
  std::unique_ptr<WebViewImpl> current(__createWebView(nullptr));
  SetCurrentWebViewImpl(current.get());
  OpenWebURLThroughBridge("http://127.0.0.1/current");
  EXPECT_EQ(get_string("lastOpenWebURL"), "http://127.0.0.1/current");
  // Cleared before the unique_ptr deletes the view, so that no pointer to a deleted object stays
  // registered.
  SetCurrentWebViewImpl(nullptr);
}

}  // namespace
