// The desktop backend's bridges.
#include "platform/desktop/ClientSerialDataDesktop.h"
#include "platform/desktop/WebViewImplDesktop.h"

CClientSerialDataImpl* __createClientSerialData() { return new CClientSerialDataDesktop(); }

// The opener defaults to DesktopUrlOpener(), read now, so set another opener before this call.
WebViewImpl* __createWebView(WebView* view) { return new WebViewImplDesktop(view); }
