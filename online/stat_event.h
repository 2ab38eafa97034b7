// Usage-statistics events. The program does not speak to the statistics service itself: it
// builds each event as a small JSON object ("button", "ext_data" with the event's parameters,
// "type", "window", in key order) and hands it with an event code to the statistics reporter
// of the user-service library, which owns the transport and sends only once started.
//
//   code "1": a module event (SendStatEvent), after each finished file of a module page;
//   code "3": a web page that failed to load (ReportLoadWebPageFail).
//
// Every module event is also kept in a process-wide record (tests and diagnostics read it);
// without a user-service bridge (module tests) the record is all there is.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/json_cpp.h"

// One usage event.
class CCodeData : public CjJsonCpp {
 public:
  CCodeData& SetWindow(std::wstring text);
  CCodeData& SetButton(std::wstring text);
  CCodeData& SetType(std::wstring text);
  // Puts a copy of the extra data in as "ext_data" (replacing an earlier one), then writes the
  // whole object.
  std::string ToString() override;

  CjJsonCpp extraData;  // the event's parameters
};

// Serialises the event and hands it with the code to the reporter of the user-service library;
// nothing when there is no bridge.
void ReportStatEvent(const std::wstring& code, CCodeData& event);

// A module event: the parameters go into "ext_data" with "event_type" "parameter" (always) and
// "user_type" ("1" signed in, "0" not) unless the parameters name one; reported with code "1".
void SendStatEvent(std::wstring window, std::wstring button, std::wstring type,
                   std::map<std::wstring, std::wstring> parameters);

// A page that failed to load, when usage statistics are switched on ("1"): "ext_data" holds
// "describe" "load_web_page_fail" and "url", the Base64 text of the page's address without its
// query and fragment (which may carry the user id, the session id or a token); code "3".
void ReportLoadWebPageFail(const std::wstring& pageUrl);

struct StatEventRecord {
  std::wstring window;
  std::wstring button;
  std::wstring type;
  std::map<std::wstring, std::wstring> parameters;  // as the caller passed them
};
// The module events sent so far (a copy) and forgetting them.
std::vector<StatEventRecord> RecordedStatEvents();
void ClearRecordedStatEvents();
