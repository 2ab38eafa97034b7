// The parts of a web address ("scheme://userinfo@host:port/path?query#fragment") and the two
// questions the online services ask of an address: may data be sent there (https, or plain
// http only to this computer), and what of it may be told to others (scheme, host and path,
// without the query and fragment that may carry ids and tokens).
#pragma once

#include <string>

struct UrlParts {
  std::string scheme;    // lower case, without "://"
  std::string userinfo;  // before "@" in the authority
  std::string host;      // lower case; an IPv6 address keeps its brackets
  std::string port;      // digits after the host, empty when none
  std::string path;      // from the first "/" after the authority to "?" or "#"
  std::string query;     // after "?", without it
  std::string fragment;  // after "#", without it
};

// False when the text does not start with "scheme://" and a host.
bool SplitUrl(const std::string& url, UrlParts& parts);

// "localhost", 127.0.0.0/8 and ::1.
bool IsLoopbackHost(const std::string& host);

// True for an https address with a host, and for an http address whose host is a loopback
// address; every other address is refused as a destination of the program's data.
bool IsSecureOrLoopbackUrl(const std::string& url);

// The address without credentials, query and fragment: "scheme://host[:port]/path". A text
// that is no address of that form is cut at its first "?" or "#".
std::string UrlWithoutQuery(const std::string& url);

// Every "%XX" escape decoded ('+' stays '+'); an incomplete escape stays as written. The
// inverse of UrlEncode(text, false) for form values.
std::string PercentDecode(const std::string& text);
