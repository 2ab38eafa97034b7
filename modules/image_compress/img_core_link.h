// The few core services the image tasks use, reached through one place.
#pragma once

#include <string>

namespace imgcore {

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);
// The user's desktop folder, without a trailing separator.
std::wstring DesktopFolder();
// The text after the last '/' of the path, cut at its last '.'; empty without a '/'.
std::wstring BaseNameS(const std::wstring& path);
// Creates every missing level of the folder; true when it exists afterwards.
bool CreateFolderTree(const std::wstring& folder);
// The path itself when free, else the same name with "_0", "_1" ... before the extension;
// the name is held by an empty file made with an exclusive create.
std::wstring ReserveUniqueFileName(const std::wstring& path);

}  // namespace imgcore
