/*
 * Converts CjJsonCpp's four maps into a jsoncpp value, member by member and recursively for child
 * objects. It then writes that value as one compact UTF-8 line; JsonQuote and JsonStringMembers
 * use the same writer for hand-ordered objects.
 */
#include "core/json_cpp.h"

#include <json/writer.h>

#include <memory>
#include <sstream>

#include "core/text_util.h"

Json::Value CjJsonCpp::ToJsonValue() const {
  Json::Value value;  // null until a member is set
  for (const auto& [key, text] : strings) value[WideToUtf8(key)] = WideToUtf8(text);
  for (const auto& [key, list] : stringArrays)
    for (const auto& item : list) value[WideToUtf8(key)].append(WideToUtf8(item));
  for (const auto& [key, child] : objects) value[WideToUtf8(key)] = child.ToJsonValue();
  for (const auto& [key, list] : objectArrays)
    for (const auto& item : list) value[WideToUtf8(key)].append(item.ToJsonValue());
  return value;
}

namespace {

std::string WriteCompact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  std::ostringstream out;
  writer->write(value, &out);
  return out.str();
}

}  // namespace

std::string CjJsonCpp::ToString() { return WriteCompact(ToJsonValue()); }

std::wstring JsonToWString(CjJsonCpp& object) {
  std::wstring out;
  Utf8ToWide(object.ToString(), out);
  return out;
}

std::wstring JsonQuote(const std::wstring& text) { return Utf8ToWide(WriteCompact(Json::Value(WideToUtf8(text)))); }

std::wstring JsonStringMembers(std::initializer_list<std::pair<std::wstring, std::wstring>> members) {
  std::wstring out = L"{";
  for (const auto& [name, value] : members) {
    // Length above 1 means a member follows "{", so a comma is due; an empty list gives "{}".
    if (out.size() > 1) out += L',';
    out += JsonQuote(name) + L':' + JsonQuote(value);
  }
  return out + L'}';
}
