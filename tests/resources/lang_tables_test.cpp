// The English language tables packed into the program: their form as the translator reads it,
// and the properties every message must keep so that a translated text can replace its source
// anywhere (same printf specifiers, no empty or still-Chinese text, one entry per source).
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// One parsed table: its path, the XML tree, the parse status, and every message as a
// source-to-translation pair. A multimap keeps duplicate sources, so a test can count them.
struct LangTable {
    std::string file;
    pugi::xml_document doc;
    pugi::xml_parse_result parsed;
    std::multimap<std::string, std::string> messages;  // source -> translation
};

// Loads one table once per test program; the files are read-only here.
LangTable& Table(const std::string& relative) {
    // A function-local static, so each table is parsed once and later tests get the same entry.
    static std::map<std::string, LangTable> tables;
    auto [it, added] = tables.try_emplace(relative);
    LangTable& t = it->second;
    // try_emplace creates an empty entry only on first use, and the file is loaded only then.
    if (added) {
        t.file = std::string(QX_RESOURCES_DIR) + "/" + relative;
        t.parsed = t.doc.load_file(t.file.c_str());
        // Messages are gathered from every context under language, named or not.
        for (pugi::xml_node ctx : t.doc.child("language").children("context"))
            for (pugi::xml_node m : ctx.children("message"))
                t.messages.emplace(m.child_value("source"), m.child_value("translation"));
        // A failed parse, or a table without messages, is reported at first load, inside whichever
        // test asked for it first.
        EXPECT_TRUE(t.parsed) << t.file << ": " << t.parsed.description();
        EXPECT_FALSE(t.messages.empty()) << t.file;
    }
    return t;
}

// Index 0 is the program table and index 1 the global one, and the tests below rely on this order.
const std::vector<std::string> kTables = {"lang/EN.xml", "langglobal/EN.xml"};

std::vector<std::string> PrintfSpecifiers(const std::string& text) {
    // Matches one printf conversion: optional flags, width, precision and length modifier
    // (including I64), then the conversion letter or a second %.
    static const std::regex conversion(
        R"(%[-+ #0]*(\*|[0-9]+)?(\.(\*|[0-9]+))?(hh|h|ll|l|L|z|j|t|I64)?[diouxXeEfgGaAcCsSpn%])");
    std::vector<std::string> found;
    // Returns the specifiers in the order they appear, so a translation that reorders them fails
    // the comparison.
    for (std::sregex_iterator it(text.begin(), text.end(), conversion), end; it != end; ++it)
        found.push_back(it->str());
    return found;
}

// Code points of the CJK ideograph blocks, decoded from UTF-8.
bool HasHan(const std::string& text) {
    // A lead byte of 0xF0 or above means 4 bytes, 0xE0 or above means 3, and any other non-ASCII
    // byte means 2; the mask keeps the lead byte's payload bits. Example: E4 B8 AD gives extra 2
    // and cp 4, then (4<<6)|0x38 = 0x138, then (0x138<<6)|0x2D = 0x4E2D, which falls inside the
    // first range.
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) { ++i; continue; }
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        char32_t cp = c & (0x3F >> extra);
        // The bound on i + k stops at the end of the text when a sequence is cut short.
        for (int k = 1; k <= extra && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        // Only the unified ideographs and extension A count, so full-width punctuation such as "（"
        // in a translation passes.
        if ((cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF)) return true;
        i += extra + 1;
    }
    return false;
}

TEST(LangTables, RootFontRuleAndContexts) {
    std::vector<std::string> guids;
    for (const std::string& name : kTables) {
        SCOPED_TRACE(name);
        LangTable& t = Table(name);
        // Stops this table's checks when the file did not parse, and reports where parsing
        // stopped.
        ASSERT_TRUE(t.parsed) << t.parsed.description() << " at offset " << t.parsed.offset;
        pugi::xml_node root = t.doc.document_element();
        EXPECT_STREQ(root.name(), "language");
        EXPECT_STREQ(root.attribute("name").value(), "en");
        std::string guid = root.attribute("guid").value();
        // The guid must be 8-4-4-4-12 uppercase hex digits inside braces.
        EXPECT_TRUE(std::regex_match(
            guid, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
            << guid;
        guids.push_back(guid);

        std::vector<pugi::xml_node> fonts;
        for (pugi::xml_node f : root.child("fonts").children("font")) fonts.push_back(f);
        // There must be exactly one font entry: the default one, with its face.
        ASSERT_EQ(fonts.size(), 1u);
        EXPECT_STREQ(fonts[0].attribute("name").value(), "default");
        EXPECT_STREQ(fonts[0].attribute("face").value(), "微软雅黑");

        // Every message sits in the one context without a name; named contexts are empty.
        int unnamed = 0;
        for (pugi::xml_node ctx : root.children("context")) {
            // A context with no name attribute must hold messages, while a context with a name
            // must have no child at all.
            if (ctx.attribute("name").empty()) {
                ++unnamed;
                EXPECT_FALSE(ctx.child("message").empty());
            } else {
                EXPECT_TRUE(ctx.first_child().empty()) << ctx.attribute("name").value();
            }
        }
        EXPECT_EQ(unnamed, 1);
    }
    // The translator keeps one language object per guid: the two tables must not share one.
    ASSERT_EQ(guids.size(), 2u);
    EXPECT_NE(guids[0], guids[1]);
    // The global table must still contain a context named "text", which must be empty as checked
    // above.
    EXPECT_FALSE(Table(kTables[1]).doc.child("language").find_child_by_attribute("context", "name", "text").empty());
}

TEST(LangTables, EachSourceOnceWithAnEnglishTranslation) {
    for (const std::string& name : kTables) {
        SCOPED_TRACE(name);
        LangTable& t = Table(name);
        for (pugi::xml_node ctx : t.doc.child("language").children("context")) {
            for (pugi::xml_node m : ctx.children("message")) {
                // Checked on the XML, since the multimap would hide a second source or translation
                // inside one message.
                EXPECT_TRUE(m.child("source").next_sibling("source").empty()) << m.child_value("source");
                EXPECT_TRUE(m.child("translation").next_sibling("translation").empty())
                    << m.child_value("source");
            }
        }
        for (auto it = t.messages.begin(); it != t.messages.end(); ++it) {
            const auto& [source, translation] = *it;
            EXPECT_FALSE(source.empty());
            // A count of 1 catches sources repeated across messages or contexts.
            EXPECT_EQ(t.messages.count(source), 1u) << "duplicate source: " << source;
            // A translation made only of blanks, tabs or line breaks counts as empty.
            EXPECT_NE(translation.find_first_not_of(" \t\r\n"), std::string::npos)
                << "empty translation for " << source;
            EXPECT_FALSE(HasHan(translation)) << source << " -> " << translation;
        }
    }
}

TEST(LangTables, TranslationsKeepPrintfSpecifiersInOrder) {
    // The extractor itself, so that an empty match everywhere cannot pass unnoticed.
    EXPECT_EQ(PrintfSpecifiers("成功%d个，%-5.2f %ls %%，50%）"),
              (std::vector<std::string>{"%d", "%-5.2f", "%ls", "%%"}));

    int formatted = 0;
    for (const std::string& name : kTables) {
        for (const auto& [source, translation] : Table(name).messages) {
            std::vector<std::string> want = PrintfSpecifiers(source);
            formatted += !want.empty();
            EXPECT_EQ(PrintfSpecifiers(translation), want) << source << " -> " << translation;
        }
    }
    // At least one source must use a specifier, so the loop above has checked something.
    EXPECT_GT(formatted, 0);
}

TEST(LangTables, SourcesInBothTablesTranslateAlike) {
    const auto& global = Table(kTables[1]).messages;
    for (const auto& [source, translation] : Table(kTables[0]).messages) {
        // Only sources present in both tables are compared; find returns one matching entry of the
        // global table.
        auto it = global.find(source);
        if (it != global.end()) {
            EXPECT_EQ(it->second, translation) << source;
        }
    }
}

TEST(LangTables, KnownTexts) {
    struct Case {
        const char* table;
        const char* source;
        const char* translation;  // nullptr: the source must have no entry
    };
    const Case cases[] = {
        {"lang/EN.xml", "通用设置", "Preferences"},
        {"lang/EN.xml", "该目录不存在", "The directory does not exist"},
        {"lang/EN.xml", "前往导出文件夹", "Go to the output folder"},
        {"lang/EN.xml", "配置成功", "Configuration Successful"},
        // Blanks, line breaks and full-width characters are part of the source.
        {"lang/EN.xml", "   文件名称（%d）", "   File Name（%d）"},
        {"lang/EN.xml", "错误代码：%d\r\n错误信息：%s", "Error code: %d\r\nError info: %s"},
        {"lang/EN.xml", "切换将清空当前列表文件\n是否确认切换至",
         "Switching will clear the current file list.\nAre you sure you want to switch to "},
        {"lang/EN.xml", "\u3000 文件名称", "\u3000 File Name"},
        {"lang/EN.xml", "\u00a0 原文件大小", "\u00a0 Original Size"},
        {"langglobal/EN.xml", "版本号：v", "Version: v"},
        {"langglobal/EN.xml", "登录", "Sign In"},
        {"langglobal/EN.xml", "重新登录", "Sign In Again"},
        // A negative duration or count shows this text unchanged.
        {"lang/EN.xml", "未知", nullptr},
        {"langglobal/EN.xml", "未知", nullptr},
    };
    // A null translation expects no entry; otherwise the entry must exist and match exactly.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + ": " + c.source);
        const auto& messages = Table(c.table).messages;
        // Lookup uses the exact source bytes, so leading spaces, U+3000, the no-break space and
        // \r\n must appear in the table just as written.
        auto it = messages.find(c.source);
        if (!c.translation) {
            EXPECT_EQ(it, messages.end());
        } else {
            ASSERT_NE(it, messages.end());
            EXPECT_EQ(it->second, c.translation);
        }
    }
}

}  // namespace
