/*
 * Splits a web address into scheme, userinfo, host, port, path, query and fragment with plain
 * string searches, then uses that split to decide whether an address may receive data and what of
 * it can be shown without the query or fragment. SplitUrl is the base: IsSecureOrLoopbackUrl and
 * UrlWithoutQuery call it first and rely on its lower-cased scheme and host. IsLoopbackHost
 * accepts a host in the form SplitUrl leaves it, with IPv6 brackets kept. PercentDecode stands
 * apart and works on any text.
 */
#include "core/url_parts.h"

#include <cctype>

namespace {

std::string Lower(std::string s) {
  // Each byte goes through unsigned char, so bytes above 0x7F never reach tolower as negative
  // values.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool AllDigits(const std::string& s) {
  // An empty text counts as not digits, so an empty part of a dotted address fails in
  // IsLoopbackHost.
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

bool SplitUrl(const std::string& url, UrlParts& parts) {
  // Reset first so fields from an earlier call never survive, though a later failure may leave the
  // fields set before it.
  parts = UrlParts{};
  const size_t sep = url.find("://");
  // The scheme must be non-empty and start with a letter; "://" at the very start is refused.
  if (sep == std::string::npos || sep == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (size_t i = 0; i < sep; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  parts.scheme = Lower(url.substr(0, sep));
  const size_t start = sep + 3;
  // The authority runs to the first "/", "?" or "#", or to the end of the text.
  const size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // The last "@" splits, so "a@b@host" gives userinfo "a@b" and host "host".
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    parts.userinfo = authority.substr(0, at);
    authority.erase(0, at + 1);
  }
  // Inside brackets, colons belong to the IPv6 address, so only a ":port" or nothing may follow
  // the "]".
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    parts.host = authority.substr(0, close + 1);
    authority.erase(0, close + 1);
    if (!authority.empty()) {
      if (authority[0] != ':') return false;
      parts.port = authority.substr(1);
    }
  } else {
    // For example, "example.com:8080" gives host "example.com" and port "8080"; without a colon,
    // substr(0, npos) keeps the whole text as host.
    const size_t colon = authority.rfind(':');
    parts.host = authority.substr(0, colon);
    if (colon != std::string::npos) parts.port = authority.substr(colon + 1);
  }
  // An empty port passes, as in "host:"; a non-empty one must be all digits.
  if (parts.host.empty() || (!parts.port.empty() && !AllDigits(parts.port))) return false;
  parts.host = Lower(parts.host);
  if (end == std::string::npos) return true;
  std::string rest = url.substr(end);
  // The fragment is cut off before the query, so "/a#x?y" gives path "/a" and fragment "x?y" with
  // no query.
  const size_t hash = rest.find('#');
  if (hash != std::string::npos) {
    parts.fragment = rest.substr(hash + 1);
    rest.erase(hash);
  }
  const size_t question = rest.find('?');
  if (question != std::string::npos) {
    parts.query = rest.substr(question + 1);
    rest.erase(question);
  }
  parts.path = rest;
  return true;
}

bool IsLoopbackHost(const std::string& host) {
  const std::string h = Lower(host);
  if (h == "localhost" || h == "[::1]" || h == "::1") return true;
  // Four decimal parts, the first 127.
  size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    const size_t dot = h.find('.', pos);
    const std::string digits = h.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    // At most three digits keeps stoi in range; "256" or "0127" is refused.
    if (!AllDigits(digits) || digits.size() > 3 || std::stoi(digits) > 255) return false;
    if (part == 0 && std::stoi(digits) != 127) return false;
    if ((dot == std::string::npos) != (part == 3)) return false;
    pos = dot + 1;
  }
  return true;
}

bool IsSecureOrLoopbackUrl(const std::string& url) {
  UrlParts parts;
  if (!SplitUrl(url, parts)) return false;
  // The whole raw text is checked, so a space or control byte anywhere refuses the address even
  // when it split cleanly.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  // Plain comparisons work because SplitUrl lower-cases the scheme and the host.
  return parts.scheme == "https" || (parts.scheme == "http" && IsLoopbackHost(parts.host));
}

std::string UrlWithoutQuery(const std::string& url) {
  UrlParts parts;
  if (!SplitUrl(url, parts)) return url.substr(0, url.find_first_of("?#"));
  std::string out = parts.scheme + "://" + parts.host;
  if (!parts.port.empty()) out += ":" + parts.port;
  return out + parts.path;
}

std::string PercentDecode(const std::string& text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both following characters must be hex digits; otherwise the "%" is copied as it stands, so
    // "a%2Fb" becomes "a/b" but "%4G" stays.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}
