#pragma once
// SDL (and its text library) is started by the first backend made and stopped
// after the last one goes; nothing else starts or stops it.
namespace eng {

class SdlSession {
 public:
  SdlSession();
  ~SdlSession();
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  // Backends alive now.
  static int Count();
};

}  // namespace eng
