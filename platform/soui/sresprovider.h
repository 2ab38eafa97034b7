// Resource providers: where layouts, skins, images and language tables come from. A resource
// is addressed by a type and a name ("LAYOUT:XML_MAINWND"); both are matched without regard
// to case, as the program's resources always were.
//
// The program's resources/ folder is packed at build time into one blob (see
// platform/soui/respack/): every sub-folder is a type, every file a resource named by its file
// name without the extension: resources/layout/XML_MAINWND.xml is "LAYOUT:XML_MAINWND".
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "platform/soui/sobject.h"

namespace SOUI {

class IResProvider : public SObject {
 public:
  virtual bool HasResource(const SStringW& type, const SStringW& name) const = 0;
  // The resource's bytes; false when it does not exist.
  virtual bool GetRawBuffer(const SStringW& type, const SStringW& name, std::string& out) const = 0;
};

// Resources held in one packed blob in memory (the blob must outlive the provider).
class SResProviderPack : public IResProvider {
 public:
  // False when the blob is not a well-formed pack; the provider is then empty.
  bool Init(const void* data, size_t size);
  bool HasResource(const SStringW& type, const SStringW& name) const override;
  bool GetRawBuffer(const SStringW& type, const SStringW& name, std::string& out) const override;
  size_t Count() const { return entries_.size(); }

 private:
  std::map<std::pair<SStringW, SStringW>, std::pair<const char*, size_t>> entries_;
};

// The resources built into the running program: the pack that the program links in (the
// module handle names the program; there is only one pack per program on Linux).
class SResProviderPE : public SResProviderPack {
 public:
  bool Init(HINSTANCE module);
};

// Resources read from a folder laid out like resources/ (for development and tests).
class SResProviderFiles : public IResProvider {
 public:
  bool Init(const std::filesystem::path& folder);
  bool HasResource(const SStringW& type, const SStringW& name) const override;
  bool GetRawBuffer(const SStringW& type, const SStringW& name, std::string& out) const override;

 private:
  std::map<std::pair<SStringW, SStringW>, std::filesystem::path> files_;
};

// Splits "TYPE:NAME" at its first colon; false when there is no colon.
bool SplitResId(const SStringW& id, SStringW& type, SStringW& name);

}  // namespace SOUI
