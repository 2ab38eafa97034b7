/*
 * Default attribute handling: the base SetAttribute refuses every name, and InitFromXml passes
 * each attribute to the virtual override, ignoring its result.
 */
#include "platform/soui/sobject.h"

#include "platform/soui/sxml.h"

namespace SOUI {

HRESULT SObject::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) { return E_FAIL; }

BOOL SObject::InitFromXml(pugi::xml_node node) {
  for (pugi::xml_attribute a : node.attributes()) SetAttribute(XmlToW(a.name()), XmlToW(a.value()), TRUE);
  OnInitFinished(node);
  return TRUE;
}

}  // namespace SOUI
