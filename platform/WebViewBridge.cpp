/*
 * Both open functions give with_bridge a lambda naming the method to call. It runs at once, on the
 * registered half or on a temporary that the unique_ptr deletes on return; if creation yields
 * null, the request is dropped.
 */
#include <memory>

#include "platform/WebViewImpl.h"

namespace {
WebViewImpl* g_current_web_view_impl = nullptr;

template <typename Call>
void with_bridge(Call call) {
  if (g_current_web_view_impl != nullptr) {
    call(*g_current_web_view_impl);
    return;
  }
  std::unique_ptr<WebViewImpl> temporary(__createWebView(nullptr));
  if (temporary) call(*temporary);
}
}  // namespace

WebViewImpl* GetCurrentWebViewImpl() { return g_current_web_view_impl; }
void SetCurrentWebViewImpl(WebViewImpl* impl) { g_current_web_view_impl = impl; }

void OpenURLThroughBridge(const char* url) {
  with_bridge([url](WebViewImpl& impl) { impl.opendURL(url); });
}

void OpenWebURLThroughBridge(const char* url) {
  with_bridge([url](WebViewImpl& impl) { impl.openWebURL(url); });
}
