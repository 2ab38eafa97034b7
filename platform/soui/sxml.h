// pugixml stores UTF-8; the toolkit speaks wide strings. These helpers cross over with
// pugixml's own converters.
#pragma once

#include <string>

#include <pugixml.hpp>

#include "platform/soui/sstring.h"

namespace SOUI {

inline SStringW XmlToW(const char* utf8) { return SStringW(pugi::as_wide(utf8 ? utf8 : "")); }
inline std::string WToXml(const SStringW& text) { return pugi::as_utf8(text.ToStd()); }

// The attribute's value as a wide string; empty when it is missing.
inline SStringW XmlAttr(pugi::xml_node node, const char* name) { return XmlToW(node.attribute(name).value()); }

// Parses XML text (UTF-8, or UTF-16 with a byte-order mark); false with an empty document when it is malformed.
inline bool XmlLoad(pugi::xml_document& doc, const void* data, size_t size) {
  return static_cast<bool>(doc.load_buffer(data, size, pugi::parse_default, pugi::encoding_auto));
}

}  // namespace SOUI
