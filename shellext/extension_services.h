// The services of the program's core that the shell extensions use, gathered in one place:
// the data folder, random names, Base64, UTF-16LE and UTF-8 text, starting the program,
// message boxes and debug output.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The per-user application-data folder (QXPDF_DATA_HOME, else the XDG data home) with a
// trailing '/'; empty when none can be named.
std::wstring GetApplicationDataRoot();

// `count` letters and digits from the system's cryptographic generator.
std::wstring DrawRandomAlnum(int count);

// Base64 (standard alphabet, '=' fill, no line breaks) of bytes.
std::wstring EncodeBase64(const std::string& bytes);

// The path's UTF-16LE code units (supplementary characters as surrogate pairs).
std::string ToUtf16LE(const std::wstring& text);
// File names as the system takes them.
std::string ToUtf8(const std::wstring& text);

// Starts a program file directly with an argv (never through a shell), in a new session,
// with standard input, output and error on /dev/null and no other descriptor; returns once
// the program runs (false when it could not be started) and leaves nothing waiting for it.
// The show command has no meaning here: the program decides how it shows itself.
bool StartProgram(const std::wstring& program, const std::vector<std::wstring>& arguments,
                  int showCommand);

// A message to the user from an extension: the text with the product title as caption.
// Without a sink installed it goes to standard error, as a message box does where no
// desktop can show one.
void ShowExtensionMessage(const std::wstring& text);
using ExtensionMessageSink = std::function<void(const std::wstring& caption, const std::wstring& text)>;
ExtensionMessageSink SetExtensionMessageSink(ExtensionMessageSink sink);

// A line for the debug log.
void WriteDebugLine(const std::wstring& text);
