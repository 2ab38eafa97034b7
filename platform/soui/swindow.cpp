/*
 * Implements SWindow, a node in a tree of lightweight windows drawn inside a host container. Each
 * window keeps its children in a list that holds one reference per child, a container pointer that
 * SetContainer spreads over the subtree, state bits, and a layout-dirty flag marked up the
 * ancestor chain. XML creation applies object defaults, class style and node attributes through
 * SetAttribute, then builds the children. Painting and input arrive as messages through
 * SSendMessage and HandleMessage, whose handlers update state and fire events that bubble to the
 * owner or the container.
 */
#include "platform/soui/swindow.h"

#include <algorithm>

#include "platform/soui/sapp.h"
#include "platform/soui/sresprovider.h"
#include "platform/soui/sxml.h"
#include "platform/win32/debug_output.h"

namespace SOUI {

namespace {

// Half-open test: for rc {0,0,10,10}, the point (10,5) is outside.
bool PtIn(const RECT& rc, POINT pt) { return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom; }

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Disjoint rectangles collapse to zero size instead of inverting: {0,0,10,10} and {20,0,30,10}
  // give {20,0,20,10}, which IsEmpty reports as empty.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool IsEmpty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

// Scales by a percentage and rounds halves away from zero: 3 at 150 gives (450+50)/100 = 5, -3
// gives -5, and 10 at 125 gives 13.
int Scaled(int v, int scale) { return (v * scale + (v >= 0 ? 50 : -50)) / 100; }

// The signed macros keep negative coordinates, which a captured mouse can report outside the host.
POINT PointOf(LPARAM lp) { return POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}; }

}  // namespace

// Lowercases the text and splits it on '+'. Every part but the last must be ctrl, shift or alt;
// the last is a named key, one letter or digit, or f1 to f24. "Ctrl+Shift+F5" gives
// kAccelCtrl|kAccelShift and VK_F5, while "ctrl" alone fails because "ctrl" is not a key.
bool ParseAccelKey(const SStringW& text, UINT& vk, UINT& modifiers) {
  static const struct {
    const wchar_t* name;
    UINT vk;
  } named[] = {{L"esc", VK_ESCAPE},   {L"escape", VK_ESCAPE}, {L"enter", VK_RETURN}, {L"return", VK_RETURN},
               {L"tab", VK_TAB},      {L"space", VK_SPACE},   {L"back", VK_BACK},    {L"delete", VK_DELETE},
               {L"del", VK_DELETE},   {L"insert", VK_INSERT}, {L"home", VK_HOME},    {L"end", VK_END},
               {L"left", VK_LEFT},    {L"right", VK_RIGHT},   {L"up", VK_UP},        {L"down", VK_DOWN},
               {L"pageup", VK_PRIOR}, {L"pagedown", VK_NEXT}};
  // Both outputs are zeroed first, so a failed parse leaves vk at 0.
  modifiers = 0;
  vk = 0;
  const auto parts = SplitList(SStringW(text).MakeLower(), L'+');
  if (parts.empty()) return false;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == L"ctrl") modifiers |= kAccelCtrl;
    else if (parts[i] == L"shift") modifiers |= kAccelShift;
    else if (parts[i] == L"alt") modifiers |= kAccelAlt;
    else return false;
  }
  const SStringW& key = parts.back();
  for (const auto& n : named)
    if (key == n.name) return (vk = n.vk), true;
  // A single "f" is caught here as the letter F before the function-key test. Virtual-key codes
  // for letters and digits equal their uppercase ASCII codes.
  if (key.GetLength() == 1 && ((key[0] >= L'a' && key[0] <= L'z') || (key[0] >= L'0' && key[0] <= L'9'))) {
    vk = static_cast<UINT>(std::towupper(key[0]));
    return true;
  }
  int f = 0;
  // "f12" gives VK_F1 + 11; "f0" and "f25" fail the range check.
  if (key.GetLength() >= 2 && key[0] == L'f' && ParseInt(key.Mid(1), f) && f >= 1 && f <= 24) {
    vk = VK_F1 + static_cast<UINT>(f - 1);
    return true;
  }
  return false;
}

void LogTypedLookupFailure(LPCWSTR className, const SStringW& name, int depth) {
  SStringW line;
  // "%s" takes wide strings here, so both names are passed as const wchar_t*.
  line.Format(L"FindChildByName2 Failed, no window of class [%s] with name of [%s] was found within [%d] levels",
              className, name.c_str(), depth);
  OutputDebugStringW(line.c_str());
}

SWindow::SWindow() {
  // Built once and shared. Registering these IDs lets events_ dispatch each event the base window
  // fires.
  static const std::pair<int, const wchar_t*> events[] = {
      {EventSwndCreate::EventID, EventSwndCreate::GetClassName()},
      {EventSwndInitFinish::EventID, EventSwndInitFinish::GetClassName()},
      {EventSwndDestroy::EventID, EventSwndDestroy::GetClassName()},
      {EventSwndSize::EventID, EventSwndSize::GetClassName()},
      {EventSwndVisibleChanged::EventID, EventSwndVisibleChanged::GetClassName()},
      {EventSwndStateChanged::EventID, EventSwndStateChanged::GetClassName()},
      {EventSetFocus::EventID, EventSetFocus::GetClassName()},
      {EventKillFocus::EventID, EventKillFocus::GetClassName()},
      {EventLButtonDown::EventID, EventLButtonDown::GetClassName()},
      {EventLButtonUp::EventID, EventLButtonUp::GetClassName()},
      {EventSwndMouseHover::EventID, EventSwndMouseHover::GetClassName()},
      {EventSwndMouseLeave::EventID, EventSwndMouseLeave::GetClassName()},
      {EventCmd::EventID, EventCmd::GetClassName()},
      {EventCtxMenu::EventID, EventCtxMenu::GetClassName()},
  };
  for (const auto& [id, name] : events) events_.AddEvent(id, name);
}

SWindow::~SWindow() {
  for (SWindow* c : children_) {
    // The back pointer is cleared before the reference is released, so a child that outlives this
    // reference never reaches its dead parent.
    c->parent_ = nullptr;
    c->Release();
  }
}

ULONG_PTR SWindow::SetUserData(ULONG_PTR data) {
  // Returns the previous value.
  std::swap(userData_, data);
  return data;
}

// ---- Text

void SWindow::UpdateText() {
  // The window's own context wins, then the container's. The raw texts are kept so that a change
  // of context or container can translate again.
  SStringW ctx = trCtx_;
  if (ctx.IsEmpty() && container_) ctx = container_->GetTranslatorContext();
  text_ = tr(textRaw_, ctx);
  tip_ = tr(tipRaw_, ctx);
}

void SWindow::SetWindowText(const SStringW& text) {
  textRaw_ = text;
  UpdateText();
  // A window sized to its content changes size with its text.
  if (layoutParam_.width.IsWrapContent() || layoutParam_.height.IsWrapContent()) RequestRelayout();
  Invalidate();
}

void SWindow::SetToolTipText(const SStringW& tip) {
  // The tip is not painted, so no repaint is requested.
  tipRaw_ = tip;
  UpdateText();
}

// ---- Tree

SWindow* SWindow::GetRoot() {
  SWindow* w = this;
  while (w->parent_) w = w->parent_;
  return w;
}

SWindow* SWindow::GetChild(int index) const {
  return index >= 0 && index < GetChildrenCount() ? children_[static_cast<size_t>(index)] : nullptr;
}

SWindow* SWindow::GetWindow(int relation) const {
  switch (relation) {
    case GSW_FIRSTCHILD: return children_.empty() ? nullptr : children_.front();
    case GSW_LASTCHILD: return children_.empty() ? nullptr : children_.back();
    case GSW_PARENT: return parent_;
    // A window without an owner reports its parent as owner.
    case GSW_OWNER: return owner_ ? owner_ : parent_;
    case GSW_PREVSIBLING:
    case GSW_NEXTSIBLING: {
      if (!parent_) return nullptr;
      const auto& sib = parent_->children_;
      // Siblings are found by a linear search in the parent's list.
      const auto it = std::find(sib.begin(), sib.end(), this);
      if (relation == GSW_PREVSIBLING) return it == sib.begin() ? nullptr : *(it - 1);
      return it + 1 == sib.end() ? nullptr : *(it + 1);
    }
  }
  return nullptr;
}

void SWindow::InsertChild(SWindow* child, SWindow* after) {
  if (!child) return;
  // A null or unknown `after` appends the child at the end.
  auto pos = children_.end();
  if (after) {
    const auto it = std::find(children_.begin(), children_.end(), after);
    if (it != children_.end()) pos = it + 1;
  }
  // No reference is added here. The destructor and DestroyChild release one per child, so the
  // caller's reference passes to the list.
  children_.insert(pos, child);
  child->parent_ = this;
  child->SetContainer(container_);
  RequestRelayout();
}

BOOL SWindow::RemoveChild(SWindow* child) {
  const auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return FALSE;
  // Detaches without releasing or destroying the child, so the list's reference goes back to the
  // caller.
  children_.erase(it);
  child->parent_ = nullptr;
  child->SetContainer(nullptr);
  RequestRelayout();
  Invalidate();
  return TRUE;
}

void SWindow::DestroyTree() {
  // The flag stops a second pass when destroy handlers call back into destruction.
  if (destroyed_) return;
  destroyed_ = true;
  // Iterates over a copy because destroy handlers may change children_. Children get their destroy
  // event before their parent does.
  for (SWindow* c : std::vector<SWindow*>(children_)) c->DestroyTree();
  OnDestroy();
}

BOOL SWindow::DestroyChild(SWindow* child) {
  const auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return FALSE;
  // Holds the child alive through its destroy handlers, even if they remove it.
  SAutoRefPtr<SWindow> keep(child);
  // Invalidates while the child is still visible and attached, because InvalidateRect drops
  // rectangles once that is no longer so.
  InvalidateRect(child->rcWindow_);
  child->DestroyTree();
  // The handlers of the destroy event may have changed the list.
  const auto again = std::find(children_.begin(), children_.end(), child);
  if (again != children_.end()) {
    children_.erase(again);
    child->parent_ = nullptr;
    child->SetContainer(nullptr);
    child->Release();
  }
  RequestRelayout();
  // Returns TRUE even when the handlers have already removed the child.
  return TRUE;
}

void SWindow::DestroyAllChildren() {
  // Iterates over a copy because DestroyChild erases from children_.
  for (SWindow* c : std::vector<SWindow*>(children_)) DestroyChild(c);
}

BOOL SWindow::DestroyWindow() {
  // A child goes through its parent so it is also detached and released; a root is only destroyed
  // in place.
  if (parent_) return parent_->DestroyChild(this);
  DestroyTree();
  return TRUE;
}

// Depth 0 finds nothing, 1 searches direct children, and a negative depth is unlimited. Each
// level's direct children are matched before any descent, so with depth 2 a matching child beats a
// matching grandchild. A null name means match by id.
SWindow* SWindow::FindChild(const SStringW* name, int id, int depth) const {
  if (depth == 0) return nullptr;
  for (SWindow* c : children_)
    if (name ? c->name_ == *name : c->id_ == id) return c;
  for (SWindow* c : children_)
    if (SWindow* found = c->FindChild(name, id, depth < 0 ? -1 : depth - 1)) return found;
  return nullptr;
}

SWindow* SWindow::FindChildByName(const SStringW& name, int depth) const {
  // An empty name returns null, so unnamed windows are never matched by name.
  return name.IsEmpty() ? nullptr : FindChild(&name, 0, depth);
}

SWindow* SWindow::FindChildByID(int id, int depth) const { return FindChild(nullptr, id, depth); }

// ---- Creation

void SWindow::ApplyClass(const SStringW& className) {
  SApplication* app = SApplication::getSingletonPtr();
  const SAttrList* style = app ? app->GetStyle(className) : nullptr;
  if (!style) return;
  for (const auto& [name, value] : *style)
    if (name != L"class") SetAttribute(name, value, TRUE);
}

BOOL SWindow::InitFromXml(pugi::xml_node node) {
  SApplication* app = SApplication::getSingletonPtr();
  SStringW className = XmlAttr(node, "class");
  if (app) {
    // Order sets precedence: tag defaults, then the class style, then the node's attributes, with
    // later values overriding earlier ones. A default class is used only when the node names none.
    for (const auto& [name, value] : app->GetObjDefaults(GetTagName(), Window)) {
      if (name == L"class") {
        if (className.IsEmpty()) className = value;
        continue;
      }
      SetAttribute(name, value, TRUE);
    }
  }
  if (!className.IsEmpty()) SetAttribute(L"class", className, TRUE);
  for (pugi::xml_attribute a : node.attributes()) {
    const SStringW name = XmlToW(a.name());
    if (name != L"class") SetAttribute(name, XmlToW(a.value()), TRUE);
  }
  // Inner text becomes the window text, trimmed, only when no text attribute was given.
  if (!node.attribute("text") && node.text()) SetWindowText(SStringW(XmlToW(node.text().get())).Trim());
  if (!CreateChildren(node)) return FALSE;
  // Fired after the children exist, so handlers see the whole subtree.
  OnInitFinished(node);
  return TRUE;
}

void SWindow::OnInitFinished(pugi::xml_node) {
  EventSwndInitFinish evt(this);
  FireEvent(evt);
}

BOOL SWindow::CreateChildren(pugi::xml_node node) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return TRUE;
  for (pugi::xml_node c : node.children()) {
    if (c.type() != pugi::node_element) continue;
    const SStringW tag = XmlToW(c.name());
    // The included document's root children are created under this window. A document that fails
    // to load is skipped silently.
    if (tag.CompareNoCase(L"include") == 0) {
      pugi::xml_document doc;
      if (app->LoadXmlDocument(doc, XmlAttr(c, "src"))) CreateChildren(doc.document_element());
      continue;
    }
    SWindow* child = app->CreateWindowByName(tag);
    if (!child) continue;  // not a window tag: controls read such elements themselves
    // Inserted before InitFromXml so the child already has a parent and container while its
    // attributes apply; accel registration, translation context and scale all read the container.
    InsertChild(child);
    child->InitFromXml(c);
  }
  return TRUE;
}

SWindow* SWindow::CreateChildrenFromXml(const SStringW& xml) {
  pugi::xml_document doc;
  // The wrapper root lets the fragment hold several top-level elements.
  const std::string wrapped = "<children>" + WToXml(xml) + "</children>";
  if (!XmlLoad(doc, wrapped.data(), wrapped.size())) return nullptr;
  const size_t before = children_.size();
  CreateChildren(doc.document_element());
  // Only the last child created is returned, or null if none was created.
  return children_.size() > before ? children_.back() : nullptr;
}

// The result drives repainting. S_OK means the look changed and the window is repainted, S_FALSE
// means the value was stored without a repaint, and E_INVALIDARG means the value was rejected.
// E_FAIL comes back from layoutParam_ for unknown names. While loading, no relayout or repaint is
// requested.
HRESULT SWindow::SetAttribute(const SStringW& attr, const SStringW& value, BOOL loading) {
  SApplication* app = SApplication::getSingletonPtr();
  const SStringW name = SStringW(attr).MakeLower();
  HRESULT hr = S_OK;
  bool relayout = false;
  int n = 0;
  auto color = [&](COLORREF& out) {
    COLORREF c = 0;
    if (!(app ? app->ParseColorValue(value, c) : ParseColor(value, c))) return E_INVALIDARG;
    out = c;
    return S_OK;
  };
  auto skin = [&](SAutoRefPtr<SSkinObjBase>& out) {
    // An empty value clears the skin; an unknown skin name fails and leaves the current one
    // unchanged.
    SSkinObjBase* s = value.IsEmpty() || !app ? nullptr : app->GetSkin(value);
    if (!s && !value.IsEmpty()) return E_INVALIDARG;
    out = s;
    return S_OK;
  };
  auto rect = [&](RECT& out) { return ParseRect(value, out) ? S_OK : E_INVALIDARG; };

  if (name == L"id") hr = ParseInt(value, n) ? (id_ = n, S_FALSE) : E_INVALIDARG;
  else if (name == L"name") name_ = value, hr = S_FALSE;
  else if (name == L"text") {
    // Returns early because SetWindowText relayouts and repaints by itself.
    SetWindowText(app ? app->ResolveString(value) : value);
    return S_OK;
  } else if (name == L"tip") SetToolTipText(app ? app->ResolveString(value) : value), hr = S_FALSE;
  else if (name == L"data") hr = ParseInt(value, n) ? (userData_ = static_cast<ULONG_PTR>(static_cast<LONG_PTR>(n)), S_FALSE) : E_INVALIDARG;
  else if (name == L"trctx") trCtx_ = value, UpdateText();
  else if (name == L"class") ApplyClass(value);
  else if (name == L"skin") hr = skin(skin_), relayout = true;
  else if (name == L"ncskin") hr = skin(ncSkin_);
  else if (name == L"colortext") hr = color(colorText_[0]);
  else if (name == L"colortexthover") hr = color(colorText_[1]);
  else if (name == L"colortextpush") hr = color(colorText_[2]);
  else if (name == L"colortextdisable") hr = color(colorText_[3]);
  else if (name == L"colorbkgnd") hr = color(colorBkgnd_);
  else if (name == L"colorborder") hr = color(colorBorder_);
  else if (name == L"round") hr = ParsePoint(value, round_) ? S_OK : E_INVALIDARG;
  else if (name == L"font") fontDesc_ = value, relayout = true;
  else if (name == L"align") {
    if (value.CompareNoCase(L"center") == 0) align_ = DT_CENTER;
    else if (value.CompareNoCase(L"right") == 0) align_ = DT_RIGHT;
    else if (value.CompareNoCase(L"left") == 0) align_ = DT_LEFT;
    else hr = E_INVALIDARG;
  } else if (name == L"valign") {
    if (value.CompareNoCase(L"middle") == 0 || value.CompareNoCase(L"center") == 0) valign_ = DT_VCENTER;
    else if (value.CompareNoCase(L"bottom") == 0) valign_ = DT_BOTTOM;
    else if (value.CompareNoCase(L"top") == 0) valign_ = DT_TOP;
    else hr = E_INVALIDARG;
  } else if (name == L"dotted") dotted_ = ParseBool(value);
  else if (name == L"multilines") multiLines_ = ParseBool(value), relayout = true;
  else if (name == L"padding" || name == L"inset") hr = rect(padding_), relayout = true;
  else if (name == L"margin") hr = rect(margin_), relayout = true;
  else if (name == L"alpha") hr = ParseInt(value, n) ? (alpha_ = static_cast<BYTE>(std::clamp(n, 0, 255)), S_OK) : E_INVALIDARG;
  else if (name == L"cursor") cursor_ = value, hr = S_FALSE;
  else if (name == L"accel") {
    UINT vk = 0, mods = 0;
    // Rejected before storing anything. An empty value unregisters the accelerator, and because vk
    // stays 0 nothing is registered again.
    if (!value.IsEmpty() && !ParseAccelKey(value, vk, mods)) return E_INVALIDARG;
    accel_ = value;
    if (container_) {
      container_->UnregisterAccel(this);
      if (vk) container_->RegisterAccel(this, vk, mods);
    }
    hr = S_FALSE;
  } else if (name == L"show" || name == L"visible") SetVisible(ParseBool(value), !loading);
  else if (name == L"display") display_ = ParseBool(value), relayout = true;
  else if (name == L"enable") EnableWindow(ParseBool(value), !loading);
  else if (name == L"checked" || name == L"check") SetCheck(ParseBool(value));
  else if (name == L"focusable") focusable_ = ParseBool(value), hr = S_FALSE;
  else if (name == L"msgtransparent") msgTransparent_ = ParseBool(value), hr = S_FALSE;
  else if (name == L"layout") {
    if (value.IsEmpty() || value.CompareNoCase(L"soui") == 0) layoutKind_ = LayoutKind::Soui;
    else if (value.CompareNoCase(L"vbox") == 0 || value.CompareNoCase(L"vert") == 0) layoutKind_ = LayoutKind::Vertical;
    else if (value.CompareNoCase(L"hbox") == 0 || value.CompareNoCase(L"horz") == 0) layoutKind_ = LayoutKind::Horizontal;
    else hr = E_INVALIDARG;
    relayout = true;
  } else if (name == L"gravity") hr = ParseGravity(value, gravity_) ? S_OK : E_INVALIDARG, relayout = true;
  else if (name == L"interval") hr = interval_.Parse(value) ? S_OK : E_INVALIDARG, relayout = true;
  else {
    // The original spelling of the name is passed on, not the lowercased one.
    hr = layoutParam_.SetAttribute(attr, value);
    if (hr == E_FAIL) return E_FAIL;
    relayout = true;
  }
  // A flag set alongside a failed value has no effect, because only successes relayout or repaint.
  if (SUCCEEDED(hr) && !loading) {
    if (relayout) RequestRelayout();
    if (hr == S_OK) Invalidate();
  }
  return hr;
}

// ---- State

DWORD SWindow::ModifyState(DWORD add, DWORD remove, BOOL update) {
  const DWORD old = state_;
  // Remove is applied before add, so a bit in both ends up set: state 0101 with remove 0100 and
  // add 0010 gives 0011.
  state_ = (state_ & ~remove) | add;
  // Events and repaints happen only on a real change; the old state is returned either way.
  if (state_ != old) {
    EventSwndStateChanged evt(this);
    evt.dwOldState = old;
    evt.dwNewState = state_;
    FireEvent(evt);
    if (update) Invalidate();
  }
  return old;
}

BOOL SWindow::IsVisible(BOOL checkParent) const {
  if (state_ & WndState_Invisible) return FALSE;
  // An invisible ancestor hides every descendant when checkParent is set.
  return !checkParent || !parent_ || parent_->IsVisible(TRUE);
}

void SWindow::SetVisible(BOOL visible, BOOL update) {
  // Only the window's own flag is compared, so showing a child of a hidden parent still sets the
  // flag.
  if (!!visible == !!IsVisible(FALSE)) return;
  // Invalidated before the flag is set, because InvalidateRect ignores invisible windows.
  if (!visible) InvalidateRect(rcWindow_);
  ModifyState(visible ? 0 : WndState_Invisible, visible ? WndState_Invisible : 0, FALSE);
  if (!visible && container_) {
    // If focus sits on this window or any descendant, it is cleared.
    for (SWindow* f = container_->GetFocus(); f; f = f->parent_)
      if (f == this) {
        container_->SetFocus(nullptr);
        break;
      }
  }
  OnShowWindow(visible);
  EventSwndVisibleChanged evt(this);
  FireEvent(evt);
  // Needed because TakesLayoutSpace changes unless display_ is set.
  RequestRelayout();
  if (visible && update) Invalidate();
}

BOOL SWindow::IsDisabled(BOOL checkParent) const {
  if (state_ & WndState_Disable) return TRUE;
  return checkParent && parent_ && parent_->IsDisabled(TRUE);
}

void SWindow::EnableWindow(BOOL enable, BOOL update) {
  ModifyState(enable ? 0 : WndState_Disable, enable ? WndState_Disable : 0, update);
}

void SWindow::SetCheck(BOOL checked) { ModifyState(checked ? WndState_Check : 0, checked ? 0 : WndState_Check, TRUE); }

int SWindow::GetSkinState() const {
  // The index order is normal 0, hover 1, push 2, disabled 3. This matches colorText_ slots, and
  // disabled outranks push and hover.
  if (IsDisabled(TRUE)) return 3;
  if (state_ & WndState_PushDown) return 2;
  if (state_ & WndState_Hover) return 1;
  return 0;
}

// ---- Look

void SWindow::SetSkin(SSkinObjBase* skin) {
  skin_ = skin;
  RequestRelayout();
  Invalidate();
}

SFont* SWindow::GetFont() const {
  SApplication* app = SApplication::getSingletonPtr();
  // Fonts are keyed by description and scale; without an application there is no font.
  return app ? app->GetFontPool().GetFont(fontDesc_, GetScale()) : nullptr;
}

COLORREF SWindow::GetTextColor() const {
  const int i = GetSkinState();
  // Falls back to the state's color, then the normal color, then RGBA(0, 0, 0, 255).
  const COLORREF c = colorText_[i] != CR_INVALID ? colorText_[i] : colorText_[0];
  return c != CR_INVALID ? c : RGBA(0, 0, 0, 255);
}

UINT SWindow::GetTextAlign() const {
  // Multi-line text wraps at words, otherwise it stays on one line; dotted adds an end ellipsis.
  return align_ | valign_ | (multiLines_ ? DT_WORDBREAK : DT_SINGLELINE) | (dotted_ ? DT_END_ELLIPSIS : 0);
}

RECT SWindow::GetPadding() const {
  const int s = GetScale();
  // Stored values are unscaled: padding 4 at scale 150 gives 6.
  return RECT{Scaled(padding_.left, s), Scaled(padding_.top, s), Scaled(padding_.right, s), Scaled(padding_.bottom, s)};
}

RECT SWindow::GetMargin() const {
  const int s = GetScale();
  return RECT{Scaled(margin_.left, s), Scaled(margin_.top, s), Scaled(margin_.right, s), Scaled(margin_.bottom, s)};
}

void SWindow::DrawText(SRenderTarget& rt, const SStringW& text, RECT& rc, UINT format) {
  rt.DrawText(text, rc, format, GetFont(), GetTextColor());
}

SIZE SWindow::MeasureText(const SStringW& text, int maxWidth) const {
  return SRenderTarget::MeasureText(text, GetFont(), maxWidth);
}

// ---- Geometry and layout

void SWindow::GetClientRect(RECT* rc) const { *rc = GetClientRect(); }

RECT SWindow::GetClientRect() const {
  const RECT m = GetMargin();
  RECT rc{rcWindow_.left + m.left, rcWindow_.top + m.top, rcWindow_.right - m.right, rcWindow_.bottom - m.bottom};
  // Clipping to the window keeps oversized margins from inverting the rect: window {0,0,10,10}
  // with margin 8 gives {8,8,8,8}, which is empty.
  return Intersect(rc, rcWindow_);
}

RECT SWindow::GetContentRect() const {
  const RECT c = GetClientRect(), p = GetPadding();
  return Intersect(RECT{c.left + p.left, c.top + p.top, c.right - p.right, c.bottom - p.bottom}, c);
}

int SWindow::GetInterval() const { return interval_.ToPixels(GetScale()); }

// A window without a container uses 100, so sizes stay unscaled.
int SWindow::GetScale() const { return container_ ? container_->GetScale() : 100; }

// A hidden window with display set still reserves its layout space.
bool SWindow::TakesLayoutSpace() const { return IsVisible(FALSE) || display_; }

void SWindow::Move(const RECT& rc) {
  const bool resized = rc.right - rc.left != rcWindow_.right - rcWindow_.left ||
                       rc.bottom - rc.top != rcWindow_.bottom - rcWindow_.top;
  const bool moved = rc.left != rcWindow_.left || rc.top != rcWindow_.top;
  // A window that is not moved and not dirty does nothing.
  if (!resized && !moved && !layoutDirty_) return;
  // The old area is repainted here and the new one at the end.
  if (resized || moved) InvalidateRect(rcWindow_);
  rcWindow_ = rc;
  // Children sit in host coordinates, so a moved parent moves them too.
  if (resized || moved || layoutDirty_) LayoutChildren();
  if (resized) {
    // Children are laid out before OnSize and the size event, so handlers see them arranged.
    OnSize(0, SIZE{rc.right - rc.left, rc.bottom - rc.top});
    EventSwndSize evt(this);
    evt.szWnd = SIZE{rc.right - rc.left, rc.bottom - rc.top};
    FireEvent(evt);
  }
  if (resized || moved) Invalidate();
}

SIZE SWindow::GetDesiredSize(int widthHint, int heightHint) {
  const RECT p = GetPadding(), m = GetMargin();
  const int extraW = p.left + p.right + m.left + m.right, extraH = p.top + p.bottom + m.top + m.bottom;
  // Hints are outer sizes, and -1 means unconstrained. With widthHint 100, padding 5+5 and margin
  // 2+2, innerW is 86; content 40 wide returns 54, or 60 if minWidth is 60.
  const int innerW = widthHint < 0 ? -1 : std::max(0, widthHint - extraW);
  const int innerH = heightHint < 0 ? -1 : std::max(0, heightHint - extraH);
  SIZE sz = MeasureContent(innerW, innerH);
  if (!children_.empty()) {
    const SIZE kids = layout::MeasureChildren(this, innerW, innerH);
    sz.cx = std::max(sz.cx, kids.cx);
    sz.cy = std::max(sz.cy, kids.cy);
  }
  sz.cx = std::max<LONG>(sz.cx + extraW, layoutParam_.minWidth.ToPixels(GetScale()));
  sz.cy = std::max<LONG>(sz.cy + extraH, layoutParam_.minHeight.ToPixels(GetScale()));
  return sz;
}

SIZE SWindow::MeasureContent(int widthHint, int heightHint) {
  // Text outranks the skin. Only multi-line text is measured against the width hint; single-line
  // text passes -1.
  if (!text_.IsEmpty()) return MeasureText(text_, multiLines_ ? widthHint : -1);
  if (skin_) return skin_->GetSkinSize();
  return SIZE{0, 0};
}

void SWindow::LayoutChildren() {
  // Cleared before the pass, so a request made during the pass marks the window again instead of
  // being lost.
  layoutDirty_ = false;
  if (!children_.empty()) layout::LayoutChildren(this, GetContentRect());
}

void SWindow::RequestRelayout() {
  // Marks this window and its ancestors, stopping at the first one already marked. The container
  // is notified each time.
  for (SWindow* w = this; w && !w->layoutDirty_; w = w->parent_) w->layoutDirty_ = true;
  if (container_) container_->OnRelayoutRequested();
}

void SWindow::UpdateLayout() {
  // A dirty window lays out its children and stops; a clean one descends to find dirty ones.
  if (layoutDirty_) {
    LayoutChildren();
    return;
  }
  for (SWindow* c : children_) c->UpdateLayout();
}

SWindow* SWindow::SwndFromPoint(POINT pt) {
  if (!IsVisible(FALSE) || !PtIn(rcWindow_, pt)) return nullptr;
  // Children are tested last to first, so the one painted on top wins. Points in the margin belong
  // to this window.
  if (PtIn(GetClientRect(), pt))
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
      if (SWindow* hit = (*it)->SwndFromPoint(pt)) return hit;
  // A transparent window returns null, so the caller's search goes on to earlier siblings and then
  // the parent.
  return msgTransparent_ ? nullptr : this;
}

// ---- Painting

void SWindow::Invalidate() { InvalidateRect(rcWindow_); }

void SWindow::InvalidateRect(const RECT& rc) {
  // Ignored without a container, for empty rects, and while this window or an ancestor is hidden.
  if (container_ && !IsEmpty(rc) && IsVisible(TRUE)) container_->OnInvalidate(rc);
}

void SWindow::PaintTree(SRenderTarget& rt, const RECT& dirty) {
  if (!IsVisible(FALSE)) return;
  const RECT clip = Intersect(rcWindow_, dirty);
  if (IsEmpty(clip)) return;
  rt.PushClipRect(clip);
  // The layer wraps the children too, so alpha applies to the whole subtree.
  if (alpha_ < 255) rt.PushLayer();
  // The render target travels as WPARAM, and HandleMessage casts it back for the three paint
  // messages.
  const auto param = reinterpret_cast<WPARAM>(&rt);
  SSendMessage(WM_ERASEBKGND, param);
  SSendMessage(WM_PAINT, param);
  const RECT childClip = Intersect(clip, GetClientRect());
  if (!IsEmpty(childClip))
    for (SWindow* c : children_) c->PaintTree(rt, childClip);
  // The non-client part is drawn after the children, over the margin.
  SSendMessage(WM_NCPAINT, param);
  if (alpha_ < 255) rt.PopLayer(alpha_);
  rt.PopClip();
}

void SWindow::OnEraseBkgnd(SRenderTarget& rt) {
  const RECT rc = GetClientRect();
  const int s = GetScale();
  // The corner radius is scaled like the padding; the skin draws over the fill.
  if (colorBkgnd_ != CR_INVALID) rt.FillRoundRect(rc, POINT{Scaled(round_.x, s), Scaled(round_.y, s)}, colorBkgnd_);
  if (skin_) skin_->Draw(rt, rc, GetSkinState());
}

void SWindow::OnPaint(SRenderTarget& rt) {
  if (text_.IsEmpty()) return;
  RECT rc = GetContentRect();
  DrawText(rt, text_, rc, GetTextAlign());
}

void SWindow::OnNcPaint(SRenderTarget& rt) {
  const RECT m = GetMargin();
  // Nothing is drawn when the margins sum to zero.
  if (m.left + m.top + m.right + m.bottom == 0) return;
  if (ncSkin_) {
    rt.PushClipRect(rcWindow_);
    ncSkin_->Draw(rt, rcWindow_, GetSkinState());
    rt.PopClip();
  } else if (colorBorder_ != CR_INVALID) {
    const RECT& w = rcWindow_;
    // Top and bottom take the full width, and the sides fill between them so corners are not
    // painted twice. For window {0,0,100,50} with margin 2, the sides are {0,2,2,48} and
    // {98,2,100,48}.
    rt.FillRect(RECT{w.left, w.top, w.right, w.top + m.top}, colorBorder_);
    rt.FillRect(RECT{w.left, w.bottom - m.bottom, w.right, w.bottom}, colorBorder_);
    rt.FillRect(RECT{w.left, w.top + m.top, w.left + m.left, w.bottom - m.bottom}, colorBorder_);
    rt.FillRect(RECT{w.right - m.right, w.top + m.top, w.right, w.bottom - m.bottom}, colorBorder_);
  }
}

// ---- Messages

LRESULT SWindow::SSendMessage(UINT msg, WPARAM wp, LPARAM lp, BOOL* handled) {
  // Keeps the window alive if a handler destroys it.
  SAutoRefPtr<SWindow> keep(this);
  // Restored afterwards, so a nested send does not overwrite the outer handler's flag.
  const BOOL saved = msgHandled_;
  LRESULT result = 0;
  const BOOL took = HandleMessage(msg, wp, lp, result);
  msgHandled_ = saved;
  if (handled) *handled = took;
  return result;
}

BOOL SWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // Preset to TRUE for handled messages; wheel, key and char handlers report through their return
  // value instead.
  msgHandled_ = TRUE;
  auto* rt = reinterpret_cast<SRenderTarget*>(wp);
  const auto flags = static_cast<UINT>(wp);
  switch (msg) {
    case WM_ERASEBKGND: OnEraseBkgnd(*rt); break;
    case WM_PAINT: OnPaint(*rt); break;
    case WM_NCPAINT: OnNcPaint(*rt); break;
    case WM_LBUTTONDOWN: OnLButtonDown(flags, PointOf(lp)); break;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(flags, PointOf(lp)); break;
    case WM_LBUTTONUP: OnLButtonUp(flags, PointOf(lp)); break;
    case WM_RBUTTONDOWN: OnRButtonDown(flags, PointOf(lp)); break;
    case WM_RBUTTONUP: OnRButtonUp(flags, PointOf(lp)); break;
    case WM_MOUSEMOVE: OnMouseMove(flags, PointOf(lp)); break;
    case WM_MOUSEHOVER: OnMouseHover(flags, PointOf(lp)); break;
    case WM_MOUSELEAVE: OnMouseLeave(); break;
    case WM_MOUSEWHEEL:
      msgHandled_ = OnMouseWheel(LOWORD(wp), static_cast<short>(HIWORD(wp)), PointOf(lp));
      break;
    case WM_KEYDOWN: msgHandled_ = OnKeyDown(flags, LOWORD(lp), HIWORD(lp)); break;
    case WM_CHAR: msgHandled_ = OnChar(flags, LOWORD(lp), HIWORD(lp)); break;
    case WM_SETFOCUS: OnSetFocus(); break;
    case WM_KILLFOCUS: OnKillFocus(); break;
    case WM_TIMER: OnTimer(wp); break;
    case UM_SETSCALE: ApplyScale(static_cast<int>(wp)); break;
    // Unlisted messages report not handled.
    default: msgHandled_ = FALSE; break;
  }
  return msgHandled_;
}

void SWindow::OnLButtonDown(UINT flags, POINT pt) {
  if (focusable_) SetFocus();
  // Capture makes the button-up arrive even when released outside the window.
  SetCapture();
  ModifyState(WndState_PushDown, 0, TRUE);
  EventLButtonDown evt(this);
  evt.pt = pt;
  FireEvent(evt);
}

void SWindow::OnLButtonUp(UINT flags, POINT pt) {
  // Read before the state is cleared below.
  const bool pressed = (state_ & WndState_PushDown) != 0;
  ReleaseCapture();
  ModifyState(0, WndState_PushDown, TRUE);
  EventLButtonUp evt(this);
  evt.pt = pt;
  FireEvent(evt);
  // A click needs a press that started here, a release inside the window, and a window that the
  // up-event handlers did not destroy. Dragging out before releasing gives no click.
  if (pressed && PtIn(rcWindow_, pt) && !destroyed_) OnClick();
}

void SWindow::OnRButtonUp(UINT flags, POINT pt) {}

void SWindow::OnClick() { FireCommand(); }

void SWindow::OnMouseHover(UINT flags, POINT pt) {
  ModifyState(WndState_Hover, 0, TRUE);
  EventSwndMouseHover evt(this);
  FireEvent(evt);
}

void SWindow::OnMouseLeave() {
  ModifyState(0, WndState_Hover, TRUE);
  EventSwndMouseLeave evt(this);
  FireEvent(evt);
}

void SWindow::OnSetFocus() {
  Invalidate();
  EventSetFocus evt(this);
  FireEvent(evt);
}

void SWindow::OnKillFocus() {
  Invalidate();
  EventKillFocus evt(this);
  FireEvent(evt);
}

void SWindow::OnDestroy() {
  EventSwndDestroy evt(this);
  FireEvent(evt);
  // Lets the container drop what it holds for this window.
  if (container_) container_->OnWindowDestroyed(this);
}

// ---- Events

BOOL SWindow::FireEvent(EventArgs& evt) {
  SAutoRefPtr<SWindow> keep(this);
  // Only the originator fills in id and name, so bubbled events keep the source's.
  if (evt.sender == this) {
    evt.idFrom = id_;
    evt.nameFrom = name_;
  }
  events_.FireEvent(evt);
  // An owner takes the bubble first, and its own FireEvent continues the chain; otherwise the
  // container receives it.
  if (evt.bubbleUp) {
    if (owner_) owner_->FireEvent(evt);
    else if (container_) container_->OnFireEvent(evt);
  }
  // Reports whether any handler marked the event handled.
  return evt.handled > 0;
}

BOOL SWindow::FireCommand() {
  EventCmd evt(this);
  return FireEvent(evt);
}

// ---- Focus, capture, timers

void SWindow::SetFocus() {
  if (container_) container_->SetFocus(this);
}

void SWindow::KillFocus() {
  // Clears focus only when this window holds it.
  if (container_ && container_->GetFocus() == this) container_->SetFocus(nullptr);
}

BOOL SWindow::IsFocused() const { return container_ && container_->GetFocus() == this; }

void SWindow::SetCapture() {
  if (container_) container_->SetCapture(this);
}

void SWindow::ReleaseCapture() {
  if (container_) container_->ReleaseCapture(this);
}

// Fails without a container.
BOOL SWindow::SetTimer(UINT_PTR id, UINT elapseMs) { return container_ && container_->SetWindowTimer(this, id, elapseMs); }

void SWindow::KillTimer(UINT_PTR id) {
  if (container_) container_->KillWindowTimer(this, id);
}

void SWindow::SetContainer(ISwndContainer* container) {
  // The early return also stops the recursion over a subtree that already has this container.
  if (container_ == container) return;
  // The old container drops its state for this window.
  if (container_) container_->OnWindowDestroyed(this);
  container_ = container;
  UINT vk = 0, mods = 0;
  // The accelerator text is parsed again for the new container.
  if (container_ && !accel_.IsEmpty() && ParseAccelKey(accel_, vk, mods)) container_->RegisterAccel(this, vk, mods);
  // Translates again because the text can depend on the container's context.
  if (container_) UpdateText();
  for (SWindow* c : children_) c->SetContainer(container);
}

// ---- Hooks

BOOL SWindow::QueryTooltip(POINT pt, SStringW& text, RECT& rc) {
  if (tip_.IsEmpty()) return FALSE;
  text = tip_;
  // The whole window rect is the tip area.
  rc = rcWindow_;
  return TRUE;
}

BOOL SWindow::UpdateCursor(POINT pt) {
  // An empty cursor name falls back to "arrow".
  if (container_) container_->SetCursorName(cursor_.IsEmpty() ? SStringW(L"arrow") : cursor_);
  return TRUE;
}

void SWindow::ApplyScale(int scale) {
  // Children first. Sizes are read back through GetScale from the container during the relayout.
  for (SWindow* c : children_) c->ApplyScale(scale);
  RequestRelayout();
  Invalidate();
}

void SWindow::OnAccelerator() {
  // Fires only when the window and all its ancestors are visible and enabled.
  if (IsVisible(TRUE) && !IsDisabled(TRUE)) OnClick();
}

}  // namespace SOUI
