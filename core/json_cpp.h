// A JSON object built from ordered maps of wide strings, written as compact UTF-8 by jsoncpp.
// Callers fill the maps directly; each key belongs to one map only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <json/value.h>

class CjJsonCpp {
 public:
  CjJsonCpp() = default;
  CjJsonCpp(const CjJsonCpp&) = default;
  CjJsonCpp& operator=(const CjJsonCpp&) = default;
  ~CjJsonCpp() = default;

  // Compact UTF-8 text: no indentation or line breaks, non-ASCII characters unescaped,
  // members in the byte order of their keys. An object without members writes "null".
  // Subclasses add members here before calling the base.
  virtual std::string ToString();
  Json::Value ToJsonValue() const;

  std::map<std::wstring, CjJsonCpp> objects;
  std::map<std::wstring, std::wstring> strings;
  std::map<std::wstring, std::vector<std::wstring>> stringArrays;
  std::map<std::wstring, std::vector<CjJsonCpp>> objectArrays;
};

// The object's ToString converted to a wide string.
std::wstring JsonToWString(CjJsonCpp& object);
