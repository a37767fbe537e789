package org.mahjong.client;

// Stand-in for the host activity: the six methods with the signatures the bridges use, and
// static fields the native tests set to choose each answer and read back each call.
public class AppActivity {
    public static String deviceId = "";
    public static String androidName = "";
    public static String phoneNumber = "";
    public static boolean contextIsNull = false;
    public static boolean contextThrows = false;
    public static boolean textThrows = false;
    public static boolean openThrows = false;
    public static String lastOpenURL = null;
    public static String lastOpenWebURL = null;
    public static int openCalls = 0;

    private static final AppActivity instance = new AppActivity();

    public static Object getContextObj() {
        if (contextThrows) throw new IllegalStateException("no activity");
        return contextIsNull ? null : instance;
    }

    public String getDeviceID() {
        if (textThrows) throw new SecurityException("no permission");
        return deviceId;
    }

    public String getAndroidName() {
        if (textThrows) throw new SecurityException("no permission");
        return androidName;
    }

    public String getNativePhoneNumber() {
        if (textThrows) throw new SecurityException("no permission");
        return phoneNumber;
    }

    public static void openURL(String url) {
        openCalls++;
        if (openThrows) throw new RuntimeException("no browser");
        lastOpenURL = url;
    }

    public static void openWebURL(String url) {
        openCalls++;
        if (openThrows) throw new RuntimeException("no browser");
        lastOpenWebURL = url;
    }
}
