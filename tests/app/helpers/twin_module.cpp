// A module library that carries the same code as its twin, as the two PDF (and the two image)
// module libraries do: built twice from these sources, each copy answering its own name
// (QX_TWIN_NAME). QxTwinWho answers through QxTwinName, defined in the other source, so the
// call goes through the loader: it tells whose copy of the shared code the library runs.
extern "C" const char* QxTwinName();

extern "C" const char* QxTwinWho() { return QxTwinName(); }

// The module entry: no page.
extern "C" void* QxCreateModulePage(void*, void*) { return nullptr; }
