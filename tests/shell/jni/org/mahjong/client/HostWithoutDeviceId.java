package org.mahjong.client;

// A host activity of an older application: it has no getDeviceID and no URL methods.
public class HostWithoutDeviceId {
    private static final HostWithoutDeviceId instance = new HostWithoutDeviceId();

    public static Object getContextObj() { return instance; }

    public String getAndroidName() { return "old-host"; }
}
