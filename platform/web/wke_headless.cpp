/*
 * Keeps every view of the headless engine in one process-wide list and gives each view a record of
 * what the program asked, plus methods through which a test acts as the page. A view joins the
 * list when the engine makes it and leaves it in its destructor. A load starts in StartLoad, which
 * remembers its address as pending, and FinishLoad or FailLoad ends it through the base view's
 * reports. The picture is a Cairo surface, remade when the view's size has changed and filled with
 * one colour on each request.
 */
#include "platform/web/wke_headless.h"

#include <cairo.h>

#include <algorithm>

namespace {

// Shared by the engine and all its views and read by static methods, so tests can reach it without
// an engine instance. While refuse is set, CreateView returns null; highDpi records EnableHighDpi.
struct HeadlessState {
  std::vector<CWkeHeadlessView*> views;
  bool refuse = false;
  bool highDpi = false;
};

// A function-local static, made on first use and kept to the end of the process, so it outlives
// any engine.
HeadlessState& State() {
  static HeadlessState state;
  return state;
}

}  // namespace

// ---- View

CWkeHeadlessView::~CWkeHeadlessView() {
  auto& views = State().views;
  // Erase-remove, so a deleted view never stays in the list.
  views.erase(std::remove(views.begin(), views.end(), this), views.end());
  if (picture_) cairo_surface_destroy(picture_);
}

void CWkeHeadlessView::StartLoad(const std::wstring& url) {
  // The value functions are called now, at the start of the load, and only for a bridge page; any
  // other page gets an empty list.
  loads.push_back(Load{url, wkeIsBridgePage(url.c_str()) ? ReadyValues() : decltype(Load::readyValues){}});
  // FinishLoad and FailLoad report this address; a newer StartLoad overwrites it, so only the
  // latest load is ended.
  pending_ = url;
  loading = true;
}

void CWkeHeadlessView::StopLoading() {
  // FailLoad reports canceled whenever any stop has been counted so far.
  ++stops;
  // As with a real engine, the end of a stopped load is reported later: by FailLoad.
}

void CWkeHeadlessView::FinishLoad(int contentsWidth, int contentsHeight) {
  loading = false;
  const std::wstring url = pending_;
  // The change is reported before the success report, so the address is already the new one when
  // the loading-finished callback runs.
  if (Url() != url) ReportUrlChanged(url);
  ReportLoadSucceeded(url, contentsWidth, contentsHeight);
}

void CWkeHeadlessView::FailLoad(const std::wstring& reason) {
  loading = false;
  ReportLoadFailed(pending_, reason, stops ? WKE_LOADING_CANCELED : WKE_LOADING_FAILED);
}

void CWkeHeadlessView::Repaint(unsigned int argb, int x, int y, int cx, int cy) {
  pictureColor = argb;
  ReportPaint(x, y, cx, cy);
}

bool CWkeHeadlessView::OpenWindow(const std::wstring& url) {
  // Nothing loads when the report declines; otherwise the address goes through the public load
  // call, like a load the program asks for.
  if (!ReportNewWindow(url)) return false;
  wkeLoadURLW(this, url.c_str());
  return true;
}

cairo_surface_t* CWkeHeadlessView::Picture() {
  // Null while either side is zero, as wke.h promises.
  if (Width() <= 0 || Height() <= 0) return nullptr;
  if (!picture_ || cairo_image_surface_get_width(picture_) != Width() ||
      cairo_image_surface_get_height(picture_) != Height()) {
    if (picture_) cairo_surface_destroy(picture_);
    picture_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width(), Height());
  }
  cairo_t* cr = cairo_create(picture_);
  // SOURCE replaces every pixel, alpha included, instead of blending over the old colour, so a
  // transparent colour clears the picture.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // Example: 0x80FF0000 gives red 1.0, green and blue 0, and alpha 128/255, about 0.502.
  cairo_set_source_rgba(cr, ((pictureColor >> 16) & 0xFF) / 255.0, ((pictureColor >> 8) & 0xFF) / 255.0,
                        (pictureColor & 0xFF) / 255.0, (pictureColor >> 24) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Flushed so that pixels read directly from the surface's data include this paint.
  cairo_surface_flush(picture_);
  return picture_;
}

bool CWkeHeadlessView::MouseInput(UINT message, int x, int y, UINT flags) {
  input.push_back(Input{message, x, y, flags, 0, false});
  return takesInput;
}

bool CWkeHeadlessView::WheelInput(int x, int y, int delta, UINT flags) {
  input.push_back(Input{WM_MOUSEWHEEL, x, y, flags, delta, false});
  return takesInput;
}

bool CWkeHeadlessView::KeyInput(UINT message, UINT code, UINT flags, bool systemKey) {
  input.push_back(Input{message, 0, 0, flags, static_cast<int>(code), systemKey});
  return takesInput;
}

// ---- Engine

std::vector<CWkeHeadlessView*> CWkeHeadlessEngine::Views() {
  std::vector<CWkeHeadlessView*> live;
  for (CWkeHeadlessView* v : State().views)
    if (!v->IsDestroying()) live.push_back(v);
  return live;
}

CWkeHeadlessView* CWkeHeadlessEngine::LastView() {
  const auto views = Views();
  return views.empty() ? nullptr : views.back();
}

void CWkeHeadlessEngine::RefuseViews(bool refuse) { State().refuse = refuse; }

bool CWkeHeadlessEngine::HighDpi() { return State().highDpi; }

// Resets the shared state, which outlives any earlier engine.
CWkeHeadlessEngine::CWkeHeadlessEngine() {
  State().refuse = false;
  State().highDpi = false;
}

CWkeView* CWkeHeadlessEngine::CreateView() {
  if (State().refuse) return nullptr;
  auto* view = new CWkeHeadlessView();
  State().views.push_back(view);
  return view;
}

void CWkeHeadlessEngine::EnableHighDpi() { State().highDpi = true; }
