#include "online/dump_catch_upload.h"

int CBLLDumpCatchUpload::OnDumpCatched(const DumpExceptionInfo* info, const char* text) {
  if (reportsSent_.fetch_add(1) != 0) return 1;
  form_["exception"] = text ? text : "";
  return 1;
}

void CBLLDumpCatchUpload::FillFormFields(const char* vform, const char* uid, const char* mcode) {
  form_["vform"] = vform ? vform : "";
  form_["uid"] = uid ? uid : "";
  form_["mcode"] = mcode ? mcode : "";
}
