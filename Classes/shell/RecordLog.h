#pragma once
// The client's one error line for a received record that fails its check:
//   "<source> function:<function> line:<line>"
// The source is the file's path in the source tree (the build maps __FILE__ to it, so
// no build's absolute path reaches a log).
//
//   if (size != sizeof(Record)) { MJ_RECORD_ERROR(); return false; }
//   MJ_RECORD_ERROR_DETAIL(" index %u", index);  // the same line with a detail after it
#include "engine/services/Log.h"

#define MJ_RECORD_ERROR() ENG_LOGE("%s function:%s line:%d", __FILE__, __func__, __LINE__)
#define MJ_RECORD_ERROR_DETAIL(format, ...) \
  ENG_LOGE("%s function:%s line:%d" format, __FILE__, __func__, __LINE__, __VA_ARGS__)
