#include "platform/soui/sfont_warmup.h"

#include <pango/pangocairo.h>

#include <string>
#include <thread>
#include <utility>

namespace SOUI {

namespace {

struct WarmUp {
  std::thread thread;
  std::thread::id owner;
  PangoFontMap* map = nullptr;
  // A program that leaves before adopting the fonts (a later instance) still waits for the
  // thread: the fonts' libraries must not be torn down under it.
  ~WarmUp() {
    if (thread.joinable()) thread.join();
    if (map) g_object_unref(map);
  }
};

WarmUp& State() {
  static WarmUp state;
  return state;
}

// Measures a line in every font the way the windows measure text: through a context made for
// an ARGB32 image surface, so that the font options, and with them the cached fonts, match.
PangoFontMap* LoadFonts(const std::vector<SFontDesc>& fonts) {
  PangoFontMap* map = pango_cairo_font_map_new();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoContext* context = pango_font_map_create_context(map);
  pango_cairo_update_context(cr, context);
  PangoLayout* layout = pango_layout_new(context);
  // Every printable ASCII character: their glyphs' extents are then known too.
  std::string ascii;
  for (char c = ' '; c <= '~'; ++c) ascii += c;
  pango_layout_set_text(layout, ascii.c_str(), -1);
  for (const SFontDesc& desc : fonts) {
    SFont* font = SFont::Create(desc, 100);
    pango_layout_set_font_description(layout, font->Pango());
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    font->Release();
  }
  g_object_unref(layout);
  g_object_unref(context);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return map;
}

}  // namespace

void StartFontWarmUp(std::vector<SFontDesc> fonts) {
  WarmUp& state = State();
  if (state.thread.joinable()) return;
  state.owner = std::this_thread::get_id();
  state.thread = std::thread([&state, fonts = std::move(fonts)] { state.map = LoadFonts(fonts); });
}

void AdoptWarmFonts() {
  WarmUp& state = State();
  if (!state.thread.joinable() || state.owner != std::this_thread::get_id()) return;
  state.thread.join();
  pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(state.map));  // takes its own reference
  g_object_unref(state.map);
  state.map = nullptr;
}

}  // namespace SOUI
