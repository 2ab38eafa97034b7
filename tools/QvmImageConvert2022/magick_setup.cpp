/*
 * Sets ImageMagick up once per process and shortens its exception texts. EnsureMagick initialises
 * the library, then adds a policy that refuses every decoder listed by PageInterpreterCoders.
 * SetMagickTempFolder stores an existing directory as ImageMagick's temporary path. Both run their
 * work under std::call_once, so only the first completed call has an effect. OnInitMagick calls
 * both in that order.
 */
#include "tools/QvmImageConvert2022/magick_setup.h"

#include <Magick++.h>
#include <sys/stat.h>

#include <mutex>

#include "tools/QvmImageConvert2022/QvmImageConvert2022.h"

namespace qvm {

namespace {
std::once_flag g_init_once;
std::once_flag g_temp_once;
// Stays false when the folder is rejected or the registry refuses it, and later calls return this
// first result even for another folder.
bool g_temp_ok = false;
}  // namespace

const std::vector<std::string>& PageInterpreterCoders() {
  // A function-local static is built on first use, so every caller shares one list.
  static const std::vector<std::string> names = {"PS",  "PS2", "PS3", "EPS",  "EPI",  "EPSF",
                                                  "EPSI", "EPT", "EPT2", "EPT3", "PDF", "AI",
                                                  "EPDF", "PDFA", "POCKETMOD", "XPS", "PCL"};
  return names;
}

void EnsureMagick(const char* programPath) {
  std::call_once(g_init_once, [programPath] {
    // An empty path is passed as nullptr rather than as an empty string.
    Magick::InitializeMagick(programPath && *programPath ? programPath : nullptr);
    // Appended after the system's policy, so these entries decide for the names they match.
    std::string pattern;
    // Joins the names with commas: PS, PS2 and PS3 give "PS,PS2,PS3", and the braces in the
    // pattern make each name an alternative.
    for (const auto& name : PageInterpreterCoders()) pattern += (pattern.empty() ? "" : ",") + name;
    const std::string policy =
        "<policymap><policy domain=\"coder\" rights=\"none\" pattern=\"{" + pattern + "}\"/></policymap>";
    MagickCore::ExceptionInfo* ex = MagickCore::AcquireExceptionInfo();
    // Any error from the policy call lands in ex and is dropped with it, so initialisation reports
    // nothing.
    MagickCore::SetMagickSecurityPolicy(policy.c_str(), ex);
    MagickCore::DestroyExceptionInfo(ex);
  });
}

bool SetMagickTempFolder(const std::string& folder) {
  std::call_once(g_temp_once, [&folder] {
    struct stat st {};
    // An empty name, a missing path or a non-directory skips the registry, and since the once-flag
    // is then spent, no later call can set a folder.
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    // The registry entry is what ImageMagick consults first for its temporary files (pixel
    // caches that do not fit in memory, coders that need a real file).
    MagickCore::ExceptionInfo* ex = MagickCore::AcquireExceptionInfo();
    g_temp_ok = MagickCore::SetImageRegistry(MagickCore::StringRegistryType, "temporary-path",
                                             folder.c_str(), ex) == MagickCore::MagickTrue;
    MagickCore::DestroyExceptionInfo(ex);
  });
  return g_temp_ok;
}

std::string CleanMagickText(const std::string& what) {
  std::string text = what;
  // "<client>: reason `file' @ error/coder.c/Function/line"
  const std::string client = MagickCore::GetClientName() ? MagickCore::GetClientName() : "";
  // With client "magick", the text "magick: improper image header `a.png' @ error/png.c/ReadPNG/1"
  // loses its first 8 characters, then " @ …", then the quoted name, and ends as "improper image
  // header".
  if (!client.empty() && text.rfind(client + ": ", 0) == 0) text.erase(0, client.size() + 2);
  if (const auto at = text.find(" @ "); at != std::string::npos) text.erase(at);
  if (const auto open = text.find(" `"); open != std::string::npos) {
    const auto close = text.find('\'', open);
    if (close != std::string::npos) text.erase(open, close - open + 1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  // If everything was stripped, a generic text is returned so the caller never shows an empty
  // message.
  return text.empty() ? std::string("image library error") : text;
}

}  // namespace qvm

extern "C" {

int OnInitMagick(const char* programPath, const char* cacheFolder, int /*reserved*/) {
  qvm::EnsureMagick(programPath);
  // A null folder becomes an empty string, which is rejected, so the result is 0; 1 means the
  // temporary folder was set.
  return qvm::SetMagickTempFolder(cacheFolder ? cacheFolder : "") ? 1 : 0;
}

}  // extern "C"
