// One section of one INI file: the base of every settings class. The owner sets the file
// once with SetFile and chooses the section (the plain member sectionName) before each group
// of reads or writes. Text values are written by the settings classes themselves with
// WritePrivateProfileStringW on filePath and sectionName.
#pragma once

#include <string>

class CFileIni {
 public:
  CFileIni() = default;
  virtual ~CFileIni() = default;
  CFileIni(const CFileIni&) = delete;
  CFileIni& operator=(const CFileIni&) = delete;

  // Stores the path; when nothing exists there, creates an empty UTF-16LE file (only the
  // byte-order mark). Returns 1 when something existed, 0 when the file was created, the
  // error number when it could not be created.
  int SetFile(const wchar_t* path);

  // The key's whole value in the current section; the default when the key is missing or
  // its value is empty.
  std::wstring GetString(const wchar_t* key, std::wstring defaultValue);
  // The leading decimal number of the key's text (0 when it starts with no number); the
  // default when the key is missing or empty.
  int GetInt(const wchar_t* key, int defaultValue);
  // As GetInt, but 1 when the number is greater than 0 and 0 otherwise.
  int GetBool(const wchar_t* key, int defaultValue);
  // Writes the value as "%d"; true when the write succeeded.
  bool WriteInt(const wchar_t* key, int value);
  // Writes "0" or "1".
  bool WriteBool(const wchar_t* key, bool value);

  std::wstring filePath;
  std::wstring sectionName;
};

// Creates an empty UTF-16LE INI file (only the byte-order mark, owner-only permissions)
// unless something already exists at the path: 1 existed, 0 created, else the error number.
int CreateUnicodeIniFile(const std::wstring& path);

// printf-style formatting into a caller's buffer of 260 wide characters; the number of
// characters written, or -1 on a format error or when the text does not fit.
int FormatIntoPathBuffer(wchar_t* buffer, const wchar_t* format, ...);
