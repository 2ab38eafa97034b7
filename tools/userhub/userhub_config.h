// The library's configuration: "userhub.ini" (UTF-8) in the folder of the program's settings
// file. Lines "key=value"; blank lines, "#" or ";" comments and "[section]" lines are skipped.
//
//   latest_version=306       account_enabled=1     home_page_url=https://...
//   advert_enabled=0         stat_switch=1         after_start=1
//   user_id=...              display_name=...      avatar_url=...
//   device_limit=0           version_info=...      machine_code=...
//   session_id=...           page_url=https://...  (base of the pages OpenPage opens)
//   stat_url=https://...     (where the statistics reporter posts events; none: nothing is sent)
//   current_version=...      (the running version, instead of the identity's)
//   jcurl=... kfurl=... ForceUpdate=... (any other key is a named value)
#pragma once

#include <map>
#include <string>

namespace userhub {

std::wstring FromUtf8(const std::string& text);
std::string ToUtf8(const std::wstring& text);

// Appends the line (UTF-8) to the file the environment variable names; nothing when it names
// none. The call logs of the stand-in libraries, for tests.
void AppendLogLine(const char* variable, const std::wstring& line);

class Config {
 public:
  // Replaces the values with those of the file; a missing file gives no values.
  void Load(const std::string& file);
  std::wstring Get(const std::wstring& key) const;
  bool Flag(const std::wstring& key) const;  // "1" or "true"
  void Set(const std::wstring& key, const std::wstring& value) { values_[key] = value; }

 private:
  std::map<std::wstring, std::wstring> values_;
};

}  // namespace userhub
