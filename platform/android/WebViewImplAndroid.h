#pragma once
// URL bridge to the host activity's static openURL(String) and openWebURL(String).

#include "platform/WebViewImpl.h"

class WebViewImplAndroid : public WebViewImpl {
 public:
  explicit WebViewImplAndroid(WebView* view) : view_(view) {}
  // Nothing happens when the method is missing, url is null or not valid UTF-8; an exception
  // thrown by the host is cleared.
  void openWebURL(const char* url) override;
  void opendURL(const char* url) override;
  WebView* GetWebView() const { return view_; }

 private:
  WebView* view_;
};
