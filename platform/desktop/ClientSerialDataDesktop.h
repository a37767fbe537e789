#pragma once
// Desktop device identity. The device id is a keyed hash of the machine id, so it is stable
// for the machine, the same for every user of it, and reveals nothing about the machine.

#include <string>
#include <vector>

#include "platform/ClientSerialData.h"

struct DesktopDeviceIdSources {
  // Tried in order; the first holding a valid machine id (32 hex digits) is used.
  std::vector<std::string> machine_id_files{"/etc/machine-id", "/var/lib/dbus/machine-id"};
  // When no machine id is readable: a random id created once and kept in this file (owner
  // only). Empty: "device-id" beside $MJ_SETTINGS_FILE when that is set, else
  // $XDG_CONFIG_HOME/mahjong/device-id, else ~/.config/mahjong/device-id.
  std::string fallback_file;
};

// 32 lowercase hex digits, or empty when no id could be had.
std::string ComputeDesktopDeviceId(const DesktopDeviceIdSources& sources);

class CClientSerialDataDesktop : public CClientSerialDataImpl {
 public:
  explicit CClientSerialDataDesktop(DesktopDeviceIdSources sources = {});
  int ClientSerialData(char* buffer, int size) override;
  int DeviceName(char* buffer, int size) override;        // the system's name ("Linux")
  int DeviceDetailName(char* buffer, int size) override;  // system and architecture
  int PhoneNumber(char* buffer, int size) override;       // none on a desktop: empty

 private:
  DesktopDeviceIdSources sources_;
};
