// A crash catcher whose export answers with no manager.
#include "online/dump_catch_api.h"

extern "C" __attribute__((visibility("default"))) IBLLDumpCatchMgr* getBLLDumpCatchMgrExportInterface() {
  return nullptr;
}
