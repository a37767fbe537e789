#pragma once
// Device identity from the host activity: getContextObj() gives the activity, whose
// getDeviceID(), getAndroidName() and getNativePhoneNumber() give the texts.

#include "platform/ClientSerialData.h"

class CClientSerialDataAndroid : public CClientSerialDataImpl {
 public:
  // A missing getContextObj or text method returns 1 with the buffer unchanged; a null text
  // or a Java exception from the host returns 1 with the buffer emptied (all zeros) and the
  // exception cleared.
  int ClientSerialData(char* buffer, int size) override;   // getDeviceID
  int DeviceName(char* buffer, int size) override;         // getAndroidName
  int DeviceDetailName(char* buffer, int size) override;   // getAndroidName
  int PhoneNumber(char* buffer, int size) override;        // getNativePhoneNumber
};
