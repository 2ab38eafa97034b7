// A library whose exports answer with no object: a crash catcher without a manager, and a
// user-service library without a root.
#include "online/dump_catch_api.h"
#include "online/userhub_api.h"

extern "C" __attribute__((visibility("default"))) IBLLDumpCatchMgr* getBLLDumpCatchMgrExportInterface() {
  return nullptr;
}

extern "C" __attribute__((visibility("default"))) IUserServiceRoot* GetUserHubExport() { return nullptr; }
