/*
 * Extends MCVideoFilter by describing ordinary filters as text in an MCFilterChain instead of
 * making them one by one: each Add call appends a filter that reads currentLabel and writes a
 * fresh label, which becomes currentLabel, while width and height follow the picture size. Commit
 * turns the description into graph filters, attaching its "in" label to chainStart and its last
 * label to a given filter. Adding subtitles commits any described filters first, because subtitle
 * filters are made directly in the graph at chainStart; Finish commits the rest to the sink and
 * configures the graph.
 */
#include "media/video_filter_plus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/neutral_text.h"
#include "media/filter_chain.h"

extern "C" {
#include <libavfilter/avfilter.h>
}

namespace {

// Clears the lowest bit: 721 gives 720.
int RoundDownToEven(int value) { return value - (value & 1); }

std::string Text(int value) { return std::to_string(value); }
std::string Text(double value) { return NeutralNumberText(value); }

}  // namespace

MCVideoFilterPlus::MCVideoFilterPlus(IVideoFilterInit* filterInit) : MCVideoFilter(filterInit) {}

MCVideoFilterPlus::~MCVideoFilterPlus() = default;

// One counter is shared by all names, so no two calls give the same label: crop0 then scale1.
std::string MCVideoFilterPlus::NextLabel(const std::string& name) {
  return name + std::to_string(labelCounter++);
}

// The new filter reads the current end of the description and becomes it.
void MCVideoFilterPlus::AddFilter(const std::string& name, const MCFilterArgs& args) {
  const std::string label = NextLabel(name);
  chain.Append({currentLabel}, name, args, {label});
  currentLabel = label;
}

int MCVideoFilterPlus::AddYadif() {
  AddFilter("yadif", {});
  return 0;
}

int MCVideoFilterPlus::AddCrop(int cropWidth, int cropHeight, int x, int y) {
  // Crop sizes round down to even, 721x481 to 720x480; the offsets pass as given.
  const int w = RoundDownToEven(cropWidth);
  const int h = RoundDownToEven(cropHeight);
  AddFilter("crop", {{"w", Text(w)}, {"h", Text(h)}, {"x", Text(x)}, {"y", Text(y)}});
  // width and height follow the size after this filter, so later filters and bitmap subtitle
  // canvases fit it.
  width = w;
  height = h;
  return 0;
}

int MCVideoFilterPlus::AddScale(int w, int h) {
  AddFilter("scale", {{"w", Text(w)}, {"h", Text(h)}});
  width = w;
  height = h;
  return 0;
}

int MCVideoFilterPlus::AddPad(int w, int h, int x, int y) {
  AddFilter("pad", {{"w", Text(w)}, {"h", Text(h)}, {"x", Text(x)}, {"y", Text(y)}, {"color", "#000000"}});
  width = w;
  height = h;
  return 0;
}

int MCVideoFilterPlus::AddRotate(double degrees) {
  // Quarter turns are exact: the picture keeps or swaps its sides. Only a real rotation gets
  // the canvas that holds the turned picture, and a turn too small to make leaves it alone.
  if (std::fabs(degrees - 90) < 1 || std::fabs(degrees - 270) < 1) {
    // Within one degree of 90 turns clockwise, otherwise (270) counter-clockwise.
    AddFilter("transpose", {{"dir", std::fabs(degrees - 90) < 1 ? "clock" : "cclock"}});
    std::swap(width, height);
  } else if (std::fabs(degrees - 180) < 1) {
    // A half turn as two flips, which keeps the size.
    AddFilter("hflip", {});
    AddFilter("vflip", {});
  } else if (std::fabs(degrees) > 1) {
    const double a = degrees / 180 * std::numbers::pi;
    // The bounding box of the turned picture, truncated: 1920x1080 at 30 degrees gives 1920*0.866
    // + 1080*0.5 = 2202 by 1080*0.866 + 1920*0.5 = 1895.
    const int w = static_cast<int>(std::fabs(std::cos(a) * width) + std::fabs(std::sin(a) * height));
    const int h = static_cast<int>(std::fabs(std::cos(a) * height) + std::fabs(std::sin(a) * width));
    AddFilter("rotate", {{"angle", NeutralFixedText(degrees) + "*PI/180"},
                         {"out_w", Text(w)},
                         {"out_h", Text(h)}});
    width = w;
    height = h;
  }
  return 0;
}

int MCVideoFilterPlus::AddColorBalance(double red, double green, double blue) {
  const std::string r = Text(red), g = Text(green), b = Text(blue);
  AddFilter("colorbalance", {{"rs", r}, {"rm", r}, {"rh", r}, {"gs", g}, {"gm", g}, {"gh", g},
                             {"bs", b}, {"bm", b}, {"bh", b}});
  return 0;
}

int MCVideoFilterPlus::AddEq(double contrast, double brightness, double saturation) {
  AddFilter("eq", {{"contrast", Text(contrast)}, {"brightness", Text(brightness)},
                   {"saturation", Text(saturation)}});
  return 0;
}

int MCVideoFilterPlus::AddSetPts(double speed) {
  // Timestamps are scaled by the inverse of the speed, so speed 2 halves them.
  AddFilter("setpts", {{"", NeutralFixedText(1.0 / speed) + "*PTS"}});
  return 0;
}

// The position is "x:y"; without a colon both default to 0. The image enters through a movie
// source with no input, scaled to height h with the width following its aspect.
int MCVideoFilterPlus::AddOverlayImage(const std::string& imagePath, int h, const std::string& position) {
  const std::size_t colon = position.find(':');
  const std::string x = colon == std::string::npos ? "0" : position.substr(0, colon);
  const std::string y = colon == std::string::npos ? "0" : position.substr(colon + 1);
  const std::string movie = NextLabel("movie");
  chain.Append({}, "movie", {{"filename", EscapeFilterArg(imagePath)}}, {movie});
  const std::string scaled = NextLabel("scale");
  chain.Append({movie}, "scale", {{"w", "-1"}, {"h", Text(h)}}, {scaled});
  const std::string overlay = NextLabel("overlay");
  chain.Append({currentLabel, scaled}, "overlay", {{"x", x}, {"y", y}}, {overlay});
  currentLabel = overlay;
  return 0;
}

int MCVideoFilterPlus::AddGifPalette(bool fromFile, const std::string& palettePath) {
  if (fromFile) {
    const std::string movie = NextLabel("movie");
    chain.Append({}, "movie", {{"filename", EscapeFilterArg(palettePath)}}, {movie});
    const std::string use = NextLabel("paletteuse");
    // A palette from a file is applied to the stream directly.
    chain.Append({currentLabel, movie}, "paletteuse", {{"diff_mode", "rectangle"}}, {use});
    currentLabel = use;
    return 0;
  }
  const std::string split0 = NextLabel("split");
  const std::string split1 = NextLabel("split");
  // split duplicates the stream: one copy feeds palettegen, the other goes with that palette into
  // paletteuse.
  chain.Append({currentLabel}, "split", {}, {split0, split1});
  const std::string palette = NextLabel("palettegen");
  chain.Append({split0}, "palettegen", {{"stats_mode", "single"}, {"reserve_transparent", "0"}},
               {palette});
  const std::string use = NextLabel("paletteuse");
  chain.Append({split1, palette}, "paletteuse", {{"new", "1"}}, {use});
  currentLabel = use;
  return 0;
}

int MCVideoFilterPlus::Commit(AVFilterContext* end) {
  // An end label other than the start with nothing described was never produced.
  if (chain.labelCounts.empty() && currentLabel != "in") return AVERROR(EINVAL);
  std::string text;
  int ret = chain.Link({"in"}, {currentLabel}, text);
  if (ret < 0) return ret;
  // An empty description leaves nothing to insert, so the chain start is linked straight to the
  // end filter.
  if (text.empty()) return avfilter_link(chainStart, 0, end, 0);
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  if (outputs && inputs) {
    // The open labels of the text are bound here: "in" to chainStart's output and currentLabel to
    // the end filter's input.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = chainStart;
    inputs->name = av_strdup(currentLabel.c_str());
    inputs->filter_ctx = end;
  }
  if (!outputs || !inputs || !outputs->name || !inputs->name) {
    ret = AVERROR(ENOMEM);
  } else {
    const unsigned before = graph->nb_filters;
    // Filters made from the text land at the end of graph->filters, past before.
    ret = avfilter_graph_parse_ptr(graph, text.c_str(), &inputs, &outputs, nullptr);
    // The description's filters go to the front of the graph's list.
    if (ret >= 0) std::rotate(graph->filters, graph->filters + before, graph->filters + graph->nb_filters);
  }
  // The lists may have been consumed or shortened by parsing; what is left is freed on every path.
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  return ret;
}

int MCVideoFilterPlus::AddSubtitles(const std::string& path, int videoWidth, int videoHeight,
                                    AVRational sampleAspect) {
  if (!graph) return 0;
  if (!chain.labelCounts.empty()) {
    // The filters described so far go into the graph first, ending in a joint where the
    // subtitles attach; the description starts again from there.
    AVFilterContext* joint = nullptr;
    // A pass-through null filter serves as the joint.
    int ret = avfilter_graph_create_filter(&joint, avfilter_get_by_name("null"),
                                           ("null" + std::to_string(filterCounter)).c_str(),
                                           nullptr, nullptr, graph);
    if (ret >= 0) ret = Commit(joint);
    if (ret < 0) return ret;
    ++filterCounter;
    chainStart = joint;
    // The description restarts from "in", which the next Commit binds to the joint.
    chain = MCFilterChain{};
    currentLabel = "in";
  }
  return MCVideoFilter::AddSubtitles(path, videoWidth, videoHeight, sampleAspect);
}

AVFilterGraph* MCVideoFilterPlus::Finish() {
  // Null on any failure; the graph is not freed here but by the base destructor.
  if (!graph || !sink || !chainStart) return nullptr;
  int ret = Commit(sink);
  if (ret >= 0) ret = avfilter_graph_config(graph, nullptr);
  if (ret < 0) return nullptr;
  configured = true;
  return graph;
}
