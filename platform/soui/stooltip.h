// Tooltip hooks: each host owns a tooltip object made by the application's tooltip factory;
// the host tells it which tip belongs under the pointer, and the tooltip sees every message of
// the loop first (it is a message filter) so it can hide on clicks and keys.
#pragma once

#include "platform/soui/smsgloop.h"
#include "platform/soui/sstring.h"

namespace SOUI {

// Identifies the object a tip belongs to (a window, or a part of one).
struct TIPID {
  ULONG_PTR owner = 0;
  ULONG_PTR item = 0;
  bool operator==(const TIPID& o) const { return owner == o.owner && item == o.item; }
};

class IToolTip : public IMessageFilter {
 public:
  // The pointer rests over a tip area (host client coordinates).
  virtual void UpdateTip(const TIPID& id, const RECT& rc, const SStringW& text, int scale) = 0;
  // The pointer left every tip area.
  virtual void ClearTip() = 0;
  // A mouse message of the host, for tooltips that time their showing.
  virtual void RelayEvent(const MSG* msg) = 0;
};

class IToolTipFactory {
 public:
  virtual ~IToolTipFactory() = default;
  virtual IToolTip* CreateToolTip(HWND host) = 0;
  virtual void DestroyToolTip(IToolTip* tip) = 0;
};

// The default tooltip: shows nothing by itself and remembers the current tip, so that tests
// (and the real-window backend, which shows it) can read it.
class SToolTipRecorder : public IToolTip {
 public:
  void UpdateTip(const TIPID& id, const RECT& rc, const SStringW& text, int scale) override {
    id_ = id, rc_ = rc, text_ = text;
  }
  void ClearTip() override { id_ = TIPID{}, text_ = SStringW(); }
  void RelayEvent(const MSG*) override {}
  BOOL PreTranslateMessage(MSG*) override { return FALSE; }
  const SStringW& CurrentText() const { return text_; }
  const RECT& CurrentRect() const { return rc_; }

 private:
  TIPID id_;
  RECT rc_{};
  SStringW text_;
};

class SToolTipRecorderFactory : public IToolTipFactory {
 public:
  IToolTip* CreateToolTip(HWND) override { return new SToolTipRecorder(); }
  void DestroyToolTip(IToolTip* tip) override { delete tip; }
};

}  // namespace SOUI
