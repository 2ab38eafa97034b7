// A small set of flags shared by an object and the code that watches it (the image control's
// picture loader, the image module's back end): one 32-bit word, set, added, removed, tested.
#pragma once

#include <cstdint>

class CStateUtil {
 public:
  virtual ~CStateUtil() = default;

  virtual void SetFlags(std::uint32_t value) { flags_ = value; }
  virtual void AddFlags(std::uint32_t value) { flags_ |= value; }
  virtual void RemoveFlags(std::uint32_t value) { flags_ &= ~value; }
  // True when every bit of value is set.
  virtual bool HasFlags(std::uint32_t value) const { return (flags_ & value) == value; }

  std::uint32_t GetFlags() const { return flags_; }

 private:
  std::uint32_t flags_ = 0;
};
