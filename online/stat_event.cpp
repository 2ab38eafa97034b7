/*
 * Builds usage events and hands them to the user-service reporter, and keeps a bounded,
 * process-wide copy of every module event. SendStatEvent records the raw arguments first, then
 * fills a CCodeData whose window, button and type strings and nested extraData are joined into
 * "ext_data" only when ToString runs, and passes it with a code to ReportStatEvent. The record
 * list and its mutex are function-local statics created on first use, and every read or write of
 * the list holds that mutex. Both report paths look the bridge up with Existing, so neither
 * creates it.
 */
#include "online/stat_event.h"

#include <mutex>

#include "core/base64_ex.h"
#include "core/text_util.h"
#include "core/url_parts.h"
#include "online/user_service_mgr.h"

namespace {

// A function-local static is built on first call, so the mutex exists before any caller uses it,
// whatever the order of static initialisation.
std::mutex& RecordMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<StatEventRecord>& Records() {
  static std::vector<StatEventRecord> records;
  return records;
}

void Record(const std::wstring& window, const std::wstring& button, const std::wstring& type,
            const std::map<std::wstring, std::wstring>& parameters) {
  std::lock_guard<std::mutex> lock(RecordMutex());
  // A long session keeps only its latest events.
  if (Records().size() >= 1000) Records().erase(Records().begin());
  // With 1000 records, the erase above drops the oldest first, so the list is still 1000 after
  // this push. Parameters are stored as passed, before user_type and event_type are added.
  Records().push_back({window, button, type, parameters});
}

}  // namespace

CCodeData& CCodeData::SetWindow(std::wstring text) {
  strings[L"window"] = std::move(text);
  return *this;
}

CCodeData& CCodeData::SetButton(std::wstring text) {
  strings[L"button"] = std::move(text);
  return *this;
}

CCodeData& CCodeData::SetType(std::wstring text) {
  strings[L"type"] = std::move(text);
  return *this;
}

std::string CCodeData::ToString() {
  // Assigning at serialisation time means changes made to extraData after the setters still reach
  // the output; each call replaces the earlier ext_data entry.
  objects[L"ext_data"] = extraData;
  return CjJsonCpp::ToString();
}

void ReportStatEvent(const std::wstring& code, CCodeData& event) {
  CUserServiceMgr* bridge = CUserServiceMgr::Existing();
  IUserServiceReporter* reporter = bridge ? bridge->GetReporter() : nullptr;
  // Without a bridge or reporter the event is dropped without notice; SendStatEvent has already
  // recorded it by then.
  if (!reporter) return;
  std::wstring codeBuffer = code;  // the reporter may use the code as a buffer
  reporter->Send(codeBuffer, JsonToWString(event));
}

void SendStatEvent(std::wstring window, std::wstring button, std::wstring type,
                   std::map<std::wstring, std::wstring> parameters) {
  // Recorded before any bridge lookup, so the record holds the event even when ReportStatEvent
  // drops it.
  Record(window, button, type, parameters);
  CCodeData event;
  event.SetWindow(std::move(window)).SetButton(std::move(button)).SetType(std::move(type));
  // Caller parameters go in first, so the event_type write below overrides a caller's event_type,
  // while a caller's user_type is kept by the check that follows.
  for (const auto& [key, value] : parameters) event.extraData.strings[key] = value;
  event.extraData.strings[L"event_type"] = L"parameter";
  if (!parameters.count(L"user_type")) {
    CUserServiceMgr* bridge = CUserServiceMgr::Existing();
    IUserServiceUserInfo* user = bridge ? bridge->GetUserInfo() : nullptr;
    // With no bridge or no user info the value is "0", the same as signed out.
    event.extraData.strings[L"user_type"] = user && user->IsSignedIn() ? L"1" : L"0";
  }
  ReportStatEvent(L"1", event);
}

void ReportLoadWebPageFail(const std::wstring& pageUrl) {
  CUserServiceMgr* bridge = CUserServiceMgr::Existing();
  IUserServiceConfig* config = bridge ? bridge->GetConfig() : nullptr;
  // No config, or any switch value other than exactly "1", sends nothing; unlike module events,
  // this path records nothing either.
  if (!config || config->GetStatisticsSwitch() != L"1") return;
  CCodeData event;
  event.SetWindow(L"").SetButton(L"").SetType(L"process");
  event.extraData.strings[L"describe"] = L"load_web_page_fail";
  // The wide address is converted to UTF-8 and shortened before encoding, so the Base64 text
  // covers UTF-8 bytes, not wide characters.
  const std::string address = UrlWithoutQuery(WideToUtf8(pageUrl));
  event.extraData.strings[L"url"] = CBase64Ex().EncodeToWide(address.data(), address.size());
  ReportStatEvent(L"3", event);
}

std::vector<StatEventRecord> RecordedStatEvents() {
  std::lock_guard<std::mutex> lock(RecordMutex());
  // The copy is made while the lock is held, so the caller gets a snapshot that later Record calls
  // do not change.
  return Records();
}

void ClearRecordedStatEvents() {
  std::lock_guard<std::mutex> lock(RecordMutex());
  Records().clear();
}
