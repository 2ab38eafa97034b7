// The video converter's filter object: one operation per picture effect, each appending its
// filters to a description after the current label and following the picture's size; Finish
// links the description between the chain start and the sink and configures the graph.
#pragma once

#include <string>

#include "media/convert_param.h"
#include "media/video_filter.h"

class MCVideoFilterPlus : public MCVideoFilter {
 public:
  explicit MCVideoFilterPlus(IVideoFilterInit* filterInit);
  virtual ~MCVideoFilterPlus();

  int AddYadif();
  // Width and height are rounded down to even numbers.
  int AddCrop(int width, int height, int x, int y);
  int AddScale(int width, int height);
  int AddPad(int width, int height, int x, int y);
  // Quarter turns by transposing or flipping, other angles (above one degree) by "rotate" on
  // a canvas that holds the turned picture.
  int AddRotate(double degrees);
  int AddColorBalance(double red, double green, double blue);
  int AddEq(double contrast, double brightness, double saturation);
  int AddSetPts(double speed);
  // The image scaled to the height, overlaid at "x:y" (expressions of the overlay filter).
  int AddOverlayImage(const std::string& imagePath, int height, const std::string& position);
  // The picture reduced to a palette: the one of an image file, or one made per frame.
  int AddGifPalette(bool fromFile, const std::string& palettePath);
  // Subtitles burnt in here show above every filter added so far and below the later ones.
  int AddSubtitles(const std::string& path, int videoWidth, int videoHeight, AVRational sampleAspect);
  // The configured graph, or null when the description cannot be linked or configured.
  AVFilterGraph* Finish();

  MCFilterChain chain;
  std::string currentLabel = "in";
  int labelCounter = 0;

 private:
  std::string NextLabel(const std::string& name);
  // Appends one filter after the current label, which its output replaces.
  void AddFilter(const std::string& name, const MCFilterArgs& args);
  // Parses the description built so far into the graph, from the chain start to `end`.
  int Commit(AVFilterContext* end);
};
