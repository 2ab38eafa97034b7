// Receiving dropped files: IFileDropHandler is what every module page and the main window
// implement; CDropTarget is the drop target registered on their windows that forwards a drag of
// files to one. The effect offered to the source is always "link": the program only reads the
// dropped paths, the source keeps its files.
#pragma once

#include <atomic>

#include "platform/shell/drop_target.h"

class IFileDropHandler {
 public:
  virtual ~IFileDropHandler() = default;
  // Files were dropped. drop is the file list, valid during the call only (read it with
  // DragQueryFileW / DragQueryFilePaths, never free it); null when the dropped data carried no
  // file list.
  virtual void OnDropFiles(HDROP drop) = 0;
  virtual void OnDragEnter(IDataObject* data, DWORD keyState, POINTL point) = 0;
  virtual void OnDragLeave() = 0;

  // The cursor in screen coordinates, written just before OnDragEnter and OnDropFiles.
  POINTL lastDropPoint{};
};

class CDropTarget : public IDropTarget {
 public:
  // handler: not owned; may be null (the calls are then answered without forwarding).
  explicit CDropTarget(IFileDropHandler* handler) : handler_(handler) {}
  CDropTarget(const CDropTarget&) = delete;
  CDropTarget& operator=(const CDropTarget&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  // At zero the object deletes itself.
  ULONG Release() override;
  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

 protected:
  virtual ~CDropTarget() = default;
  // IDropTarget for IID_IDropTarget, else E_NOINTERFACE.
  virtual HRESULT OnQueryInterface(REFIID riid, void** object);

 private:
  std::atomic<LONG> refs_{1};
  IFileDropHandler* handler_;
};

namespace SOUI {
class SWindow;
}

// Creates a drop target for the handler, registers it on the window and every window below
// it, and lets the registrations hold it.
void RegisterFileDropHandler(SOUI::SWindow* wnd, IFileDropHandler* handler);
