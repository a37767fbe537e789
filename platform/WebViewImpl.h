#pragma once
// URL bridge: the platform half of the engine layer WebView, which asks the host to open an
// address (password-reset page, shop).

class WebView;  // the engine layer; the platform half only keeps a pointer to it

class WebViewImpl {
 public:
  virtual ~WebViewImpl() = default;
  virtual void openWebURL(const char* url) = 0;
  virtual void opendURL(const char* url) = 0;
};

// A new platform half for view (which may be null) of the backend linked in. The caller owns it.
WebViewImpl* __createWebView(WebView* view);

// The one process-wide platform half in use. The WebView layer sets it when it creates its
// half and clears it (to null) before deleting it; it is never owned through this pointer.
WebViewImpl* GetCurrentWebViewImpl();
void SetCurrentWebViewImpl(WebViewImpl* impl);

// Opens url through the current platform half (opendURL / openWebURL), or, when there is none,
// through a temporary one made for this call. Main thread only.
void OpenURLThroughBridge(const char* url);
void OpenWebURLThroughBridge(const char* url);
