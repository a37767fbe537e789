package org.mahjong.client;

// A host activity without getContextObj.
public class HostWithoutContext {
    public String getDeviceID() { return "never-asked"; }
}
