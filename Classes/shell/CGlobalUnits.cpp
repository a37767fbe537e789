#include "Classes/shell/CGlobalUnits.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>

CGlobalUnits g_GlobalUnits;

CGlobalUnits::CGlobalUnits() = default;
CGlobalUnits::~CGlobalUnits() = default;

int CGlobalUnits::ResolveIPv4(const char* host, uint32_t* address) {
  if (host == nullptr || host[0] == '\0') return EAI_NONAME;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  const int rc = getaddrinfo(host, nullptr, &hints, &result);
  if (rc != 0) return rc;
  int out = EAI_NONAME;
  for (const addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET && ai->ai_addr && ai->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in sa;
      std::memcpy(&sa, ai->ai_addr, sizeof sa);  // ai_addr may not be aligned for sockaddr_in
      if (address) *address = sa.sin_addr.s_addr;
      out = 0;
      break;
    }
  }
  freeaddrinfo(result);
  return out;
}

const char* CGlobalUnits::DnsParse(const char* host) {
  static char text[16];
  uint32_t address = 0;
  if (ResolveIPv4(host, &address) != 0) {
    std::snprintf(text, sizeof text, "%s", "127.0.0.1");
    return text;
  }
  unsigned char b[4];
  std::memcpy(b, &address, sizeof b);
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(b[0]), static_cast<unsigned>(b[1]),
                static_cast<unsigned>(b[2]), static_cast<unsigned>(b[3]));
  return text;
}
