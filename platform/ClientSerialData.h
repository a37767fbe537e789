#pragma once
// Device-identity bridge: asks the host for the device id (the device serial of the logon
// requests and the guest account's key) and a few descriptive texts.

// Each operation copies its text into buffer, at most size - 1 bytes and NUL-terminated, and
// returns 1; a null buffer (or size < 1) returns 0 and does nothing. A caller recognises
// failure by an empty buffer, so pass a zeroed one. Main thread only.
class CClientSerialDataImpl {
 public:
  virtual ~CClientSerialDataImpl() = default;
  virtual int ClientSerialData(char* buffer, int size) = 0;
  virtual int DeviceName(char* buffer, int size) = 0;
  virtual int DeviceDetailName(char* buffer, int size) = 0;
  virtual int PhoneNumber(char* buffer, int size) = 0;
};

// A new bridge of the backend linked in (mj_platform: the desktop; mj_platform_jni: the
// Android host through JNI). The caller deletes it after use.
CClientSerialDataImpl* __createClientSerialData();
