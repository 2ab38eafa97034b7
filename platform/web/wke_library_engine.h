// An engine that lives in a library of its own, opened when the first view is made: a program
// that shows no page never loads it, nor what it links (WebKitGTK, and with it GStreamer).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/web/wke_engine.h"

// What an engine library exports: its engine, or null when it cannot run here.
extern "C" IWkeEngine* QxCreateWkeEngine();
inline constexpr char kWkeEngineEntry[] = "QxCreateWkeEngine";

// The engine of the library fileName in programFolder (the program folder with its trailing
// '/'; empty when it cannot be found), opened by that path for the first view, its own symbols
// kept to itself. When the folder is unknown (the library is then never looked for by its bare
// name), or the library cannot be opened, lacks the entry or makes no engine, failed is called
// once with the reason in UTF-8 (naming the file) and no view is made from then on.
std::unique_ptr<IWkeEngine> CreateWkeLibraryEngine(std::string programFolder, std::string fileName,
                                                   std::function<void(const std::string& why)> failed);
