// The code both twin module libraries carry (twin_module.cpp).
extern "C" const char* QxTwinName() { return QX_TWIN_NAME; }
