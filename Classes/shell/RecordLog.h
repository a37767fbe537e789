#pragma once
// The one line written when a received record fails its size check.
#include "engine/services/Log.h"

#define MJ_LOG_RECORD_ERROR() \
  ::eng::Log(::eng::LogLevel::Error, "%s function:%s line:%d", __FILE__, __func__, __LINE__)
