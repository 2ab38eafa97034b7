// The small base class that carries an error text and an info text (the HTTP client and
// the command-line builder derive from it).
#pragma once

#include <string>

class CUniteBase {
 public:
  CUniteBase() = default;
  virtual ~CUniteBase() = default;

  virtual void Init() {}
  virtual const std::wstring& GetErrorText() const { return errorText_; }
  virtual void ClearErrorText() { errorText_.clear(); }
  virtual const std::wstring& GetInfoText() const { return infoText_; }
  virtual void ClearInfoText() { infoText_.clear(); }
  virtual const std::wstring& ErrorText() const { return GetErrorText(); }
  virtual void ResetErrorText() { ClearErrorText(); }
  virtual const std::wstring& InfoText() const { return GetInfoText(); }
  virtual void ResetInfoText() { ClearInfoText(); }

  void SetErrorText(const wchar_t* text) { errorText_ = text ? text : L""; }
  // Formats one argument with FormatWString into the error text.
  void FormatErrorText(const wchar_t* format, ...);

 protected:
  std::wstring errorText_;
  std::wstring infoText_;
};
