// The web addresses and the keys of the build: the product page (and its help page), the
// account web site ("app base"), the web base handed to the user-service library, the contact
// page, the advert pages, the feedback service, the crash-report service, the application key
// and the feedback service's access token. Each can be set in the global settings file,
// section "WEB" (keys productPageUrl, appBaseUrl, webBaseUrl, contactPageUrl, advertBaseUrl,
// feedbackServiceUrl, crashLogUrl, appKey, accessToken); without a value the build's own
// applies. The build's addresses are placeholders under the reserved ".example" domain until
// the service has real ones; the build sends no crash report (crashLogUrl empty) and carries no
// key or token.
#pragma once

#include <string>

#include "core/web_open.h"  // OpenWebAddress, for the addresses below

struct WebAddresses {
  std::wstring productPageUrl;
  std::wstring helpPageUrl;  // the product page followed by "/help.html"
  std::wstring appBaseUrl;
  std::wstring webBaseUrl;
  std::wstring contactPageUrl;
  std::wstring advertBaseUrl;
  std::wstring feedbackServiceUrl;
  std::wstring crashLogUrl;  // empty: no crash report is sent
  std::wstring appKey;
  std::wstring accessToken;
};

// Read from the settings file on the first call.
const WebAddresses& GetWebAddresses();

// Reads the addresses from a settings file (tests; the first call of GetWebAddresses uses the
// global settings file).
WebAddresses ReadWebAddresses(const std::wstring& settingsFile);
