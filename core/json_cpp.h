// A JSON object built from ordered maps of wide strings, written as compact UTF-8 by jsoncpp.
// Callers fill the maps directly; each key belongs to one map only.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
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

// The text as one JSON string, quotes included, escaped as jsoncpp writes strings (non-ASCII
// characters unescaped).
std::wstring JsonQuote(const std::wstring& text);
// A compact JSON object of string members in the order given (where a receiver reads members
// in a fixed order), each value quoted by JsonQuote.
std::wstring JsonStringMembers(std::initializer_list<std::pair<std::wstring, std::wstring>> members);
