#pragma once
// Desktop URL bridge: hands http and https addresses to the desktop's opener (xdg-open),
// started directly with posix_spawnp (no shell); every other address is refused and logged.

#include <functional>
#include <string>
#include <string_view>

#include "platform/WebViewImpl.h"

// An absolute http:// or https:// address with a host, printable ASCII or UTF-8 bytes only
// (no spaces or control characters), at most 4096 bytes.
bool IsOpenableWebAddress(std::string_view url);

// Starts program (looked up in PATH when it has no '/') with url as its one argument, stdin
// from /dev/null, and reaps it in the background. False when url is refused or the start
// fails; the opener's own outcome is not awaited.
bool SpawnUrlOpener(const std::string& program, const char* url);

// The program every new desktop bridge uses; "xdg-open" unless set (tests, harness).
void SetDesktopUrlOpener(std::string program);
std::string DesktopUrlOpener();

// Called with an openable address when no opener could be started (none installed),
// so the person can still reach the page by hand; the client shows it in a message box.
void SetUnopenedUrlHandler(std::function<void(const std::string& url)> handler);
// Opens url with program; when that cannot start, hands an openable url to the handler.
void OpenOrShowUrl(const std::string& program, const char* url);

class WebViewImplDesktop : public WebViewImpl {
 public:
  explicit WebViewImplDesktop(WebView* view, std::string opener = DesktopUrlOpener())
      : view_(view), opener_(std::move(opener)) {}
  // Both open the address in the desktop's browser.
  void openWebURL(const char* url) override { OpenOrShowUrl(opener_, url); }
  void opendURL(const char* url) override { OpenOrShowUrl(opener_, url); }
  WebView* GetWebView() const { return view_; }

 private:
  WebView* view_;
  std::string opener_;
};
