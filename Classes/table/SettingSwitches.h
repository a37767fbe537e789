#pragma once
// The settings popup's switches beyond the three of sound and dialect: one row each,
// laid out below those. A switch is stored as a bool under its key, true for on (the
// first three keep their own rule: true for off); absent means off.
#include <cstddef>

#include "Classes/shell/CGlobalSettings.h"

inline constexpr const char* kSettingHints = "bHints";  // bool: hints at the table on

struct SettingSwitch {
  const char* label;  // UTF-8
  const char* key;
};

inline constexpr SettingSwitch kExtraSwitches[] = {
    {"出牌提示", kSettingHints},
    {"高对比度牌面", kSettingHighContrast},
    {"语音播报", kSettingAnnouncer},
};
inline constexpr std::size_t kExtraSwitchCount = sizeof kExtraSwitches / sizeof kExtraSwitches[0];
