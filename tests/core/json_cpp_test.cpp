#include "core/json_cpp.h"

#include <gtest/gtest.h>

TEST(JsonBuilder, CompactUtf8InKeyOrder) {
  CjJsonCpp o;
  o.strings[L"b"] = L"2";
  o.strings[L"a"] = L"1";
  EXPECT_EQ(o.ToString(), R"({"a":"1","b":"2"})");

  CjJsonCpp event;
  event.strings[L"window"] = L"主窗口";
  event.stringArrays[L"list"] = {L"x", L"y"};
  event.stringArrays[L"none"] = {};
  event.objects[L"ext_data"].strings[L"function_module"] = L"pdf";
  event.objects[L"empty"];
  CjJsonCpp item;
  item.strings[L"k"] = L"v";
  event.objectArrays[L"items"] = {item, item};
  event.objectArrays[L"noItems"] = {};
  // Members sorted by their UTF-8 bytes whatever map they came from; Chinese unescaped.
  EXPECT_EQ(event.ToString(),
            "{\"empty\":null,\"ext_data\":{\"function_module\":\"pdf\"},\"items\":[{\"k\":\"v\"},{\"k\":\"v\"}],"
            "\"list\":[\"x\",\"y\"],\"window\":\"\xE4\xB8\xBB\xE7\xAA\x97\xE5\x8F\xA3\"}");
  EXPECT_EQ(JsonToWString(event).substr(0, 15), L"{\"empty\":null,\"");
}

TEST(JsonBuilder, EscapesAndEmptyObject) {
  CjJsonCpp o;
  EXPECT_EQ(o.ToString(), "null");
  o.strings[L"t"] = L"a\"b\\c\n\x01";
  EXPECT_EQ(o.ToString(), R"({"t":"a\"b\\c\n\u0001"})");
}

namespace {

// Adds a member just before writing, as the statistics event does.
class Event : public CjJsonCpp {
 public:
  std::string ToString() override {
    objects[L"ext_data"] = extra;
    return CjJsonCpp::ToString();
  }
  CjJsonCpp extra;
};

}  // namespace

TEST(JsonBuilder, SubclassesExtendThroughToString) {
  Event e;
  e.strings[L"type"] = L"click";
  e.extra.strings[L"result"] = L"ok";
  CjJsonCpp& base = e;
  EXPECT_EQ(JsonToWString(base), LR"({"ext_data":{"result":"ok"},"type":"click"})");
  CjJsonCpp copy = e;  // copies the maps
  copy = copy;
  EXPECT_EQ(copy.objects.size(), 1u);
}

// Members in the order given, each value one JSON string however it is made.
TEST(JsonBuilder, StringMembersKeepTheirOrderAndQuoteTheirValues) {
  EXPECT_EQ(JsonStringMembers({{L"u_id", L""}, {L"theme", L"default"}, {L"dev", L"soui"}}),
            LR"({"u_id":"","theme":"default","dev":"soui"})");
  EXPECT_EQ(JsonStringMembers({{L"u_id", L"a\",\"theme\":\"x"}, {L"dev", L"李\\\n"}}),
            LR"({"u_id":"a\",\"theme\":\"x","dev":"李\\\n"})");
  EXPECT_EQ(JsonQuote(L"\x01"), L"\"\\u0001\"");
  EXPECT_EQ(JsonStringMembers({}), L"{}");
}
