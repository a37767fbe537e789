// The Android backend's bridges.
#include "platform/android/ClientSerialDataAndroid.h"
#include "platform/android/WebViewImplAndroid.h"

// The caller owns the new bridge; no pointer to it is kept here.
CClientSerialDataImpl* __createClientSerialData() { return new CClientSerialDataAndroid(); }

WebViewImpl* __createWebView(WebView* view) { return new WebViewImplAndroid(view); }
