/*
 * Checks how filter-graph descriptions are built. Video filters added to a fresh MCVideoFilterPlus
 * on a 1920x1080 picture must write exact text and leave the expected picture size, also under a
 * decimal-comma locale. MCFilterChain::Link must reject labels that do not balance.
 * RenameFilterLabels must splice a linked chain under new labels, and EscapeFilterArg must escape
 * text for two levels of parsing.
 */
#include "media/filter_chain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "media/video_filter_plus.h"
#include "tests/media/comma_locale.h"

namespace {

// The descriptions the video filters write, from a fresh object on a 1920x1080 picture.
struct TextCase {
  const char* name;
  // The calls made on the fresh filter for this case.
  std::function<void(MCVideoFilterPlus&)> add;
  const char* text;  // the description without its last ';'
  int width;         // the picture size afterwards
  int height;
};

const std::vector<TextCase>& TextCases() {
  // Built once and shared by both description tests. Labels are the filter name plus its position
  // in the chain (yadif0, scale1). Crop turns 1279x719 into 1278x718 and keeps x=3, y=5. Setpts
  // writes the reciprocal of the speed, so 2.0 gives 0.500000. The 45-degree case expects
  // 2121x2121, which matches (1920+1080)×0.7071 truncated. A 0.5-degree rotation adds nothing. A
  // position with no ':' yields x=0:y=0.
  static const std::vector<TextCase> cases = {
      {"nothing", [](MCVideoFilterPlus&) {}, "", 1920, 1080},
      {"yadif, scale",
       [](MCVideoFilterPlus& f) {
         // Yadif comes first, so scale reads its output label.
         f.AddYadif();
         f.AddScale(1280, 720);
       },
       "[in]yadif[yadif0];[yadif0]scale=w=1280:h=720[scale1]", 1280, 720},
      {"crop keeps the parity of x and y", [](MCVideoFilterPlus& f) { f.AddCrop(1279, 719, 3, 5); },
       "[in]crop=w=1278:h=718:x=3:y=5[crop0]", 1278, 718},
      {"pad", [](MCVideoFilterPlus& f) { f.AddPad(2000, 1200, 40, 60); },
       "[in]pad=w=2000:h=1200:x=40:y=60:color=#000000[pad0]", 2000, 1200},
      {"setpts 2", [](MCVideoFilterPlus& f) { f.AddSetPts(2.0); }, "[in]setpts=0.500000*PTS[setpts0]",
       1920, 1080},
      {"setpts 0.5", [](MCVideoFilterPlus& f) { f.AddSetPts(0.5); }, "[in]setpts=2.000000*PTS[setpts0]",
       1920, 1080},
      {"eq", [](MCVideoFilterPlus& f) { f.AddEq(1.2, 0, 1); },
       "[in]eq=contrast=1.2:brightness=0:saturation=1[eq0]", 1920, 1080},
      {"colorbalance", [](MCVideoFilterPlus& f) { f.AddColorBalance(0.1, 0, -0.2); },
       "[in]colorbalance=rs=0.1:rm=0.1:rh=0.1:gs=0:gm=0:gh=0:bs=-0.2:bm=-0.2:bh=-0.2[colorbalance0]",
       1920, 1080},
      {"rotate 90", [](MCVideoFilterPlus& f) { f.AddRotate(90); }, "[in]transpose=dir=clock[transpose0]",
       1080, 1920},
      {"rotate 180", [](MCVideoFilterPlus& f) { f.AddRotate(180); },
       "[in]hflip[hflip0];[hflip0]vflip[vflip1]", 1920, 1080},
      {"rotate 270", [](MCVideoFilterPlus& f) { f.AddRotate(270); },
       "[in]transpose=dir=cclock[transpose0]", 1080, 1920},
      {"rotate 45", [](MCVideoFilterPlus& f) { f.AddRotate(45); },
       "[in]rotate=angle=45.000000*PI/180:out_w=2121:out_h=2121[rotate0]", 2121, 2121},
      {"rotate 0.5 does nothing", [](MCVideoFilterPlus& f) { f.AddRotate(0.5); }, "", 1920, 1080},
      {"overlay without position",
       [](MCVideoFilterPlus& f) { f.AddOverlayImage("/img/logo.png", 72, "main_w"); },
       "movie=filename=/img/logo.png[movie0];[movie0]scale=w=-1:h=72[scale1];"
       "[in][scale1]overlay=x=0:y=0[overlay2]",
       1920, 1080},
      {"overlay at a position",
       [](MCVideoFilterPlus& f) { f.AddOverlayImage("/img/logo.png", 72, "overlay_h/10:overlay_h/10"); },
       "movie=filename=/img/logo.png[movie0];[movie0]scale=w=-1:h=72[scale1];"
       "[in][scale1]overlay=x=overlay_h/10:y=overlay_h/10[overlay2]",
       1920, 1080},
      {"palette from a file", [](MCVideoFilterPlus& f) { f.AddGifPalette(true, "/p/palette.png"); },
       "movie=filename=/p/palette.png[movie0];[in][movie0]paletteuse=diff_mode=rectangle[paletteuse1]",
       1920, 1080},
      {"palette made per frame", [](MCVideoFilterPlus& f) { f.AddGifPalette(false, ""); },
       "[in]split[split0][split1];[split0]palettegen=stats_mode=single:reserve_transparent=0[palettegen2];"
       "[split1][palettegen2]paletteuse=new=1[paletteuse3]",
       1920, 1080},
  };
  return cases;
}

void CheckTexts() {
  for (const TextCase& c : TextCases()) {
    SCOPED_TRACE(c.name);
    // Each case starts from its own filter at 1920x1080, so no case sees labels or sizes left by
    // another.
    MCVideoFilterPlus filter(nullptr);
    filter.width = 1920;
    filter.height = 1080;
    c.add(filter);
    std::string text;
    // The last filter's output label is the chain's open end that Link is asked to close.
    const std::string last = filter.currentLabel;
    // ASSERT returns from CheckTexts, so a failed Link also skips every case after it.
    ASSERT_EQ(filter.chain.Link({"in"}, {last}, text), 0);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(filter.width, c.width);
    EXPECT_EQ(filter.height, c.height);
  }
}

TEST(MCVideoFilterPlusTest, FiltersWriteTheirDescriptions) { CheckTexts(); }

// The user's locale may write numbers with a decimal comma; the descriptions never do.
TEST(MCVideoFilterPlusTest, DescriptionsIgnoreADecimalCommaLocale) {
  qxtest::CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "localedef could not make de_DE.UTF-8 (package 'locales')";
  // Confirms the locale really writes a decimal comma; otherwise the rerun below would prove
  // nothing.
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 1.5);
  ASSERT_STREQ(text, "1,5");
  CheckTexts();
}

// Labels balance: each produced once and consumed once.
TEST(MCFilterChainTest, LinkChecksThatLabelsBalance) {
  // Split produces "a" once, but hflip and vflip both consume it, so Link returns AVERROR(EINVAL).
  MCFilterChain twice;
  twice.Append({"in"}, "split", {}, {"a"});
  twice.Append({"a"}, "hflip", {}, {"b"});
  twice.Append({"a"}, "vflip", {}, {"c"});
  std::string text;
  EXPECT_EQ(twice.Link({"in"}, {"b", "c"}, text), AVERROR(EINVAL));

  // A chain with no filters links to empty text and also clears the inputLabels set beforehand.
  MCFilterChain empty;
  empty.inputLabels = {"x"};
  EXPECT_EQ(empty.Link({"in"}, {"out"}, text), 0);
  EXPECT_EQ(text, "");
  EXPECT_TRUE(empty.inputLabels.empty());

  MCFilterChain good;
  good.Append({"in"}, "hflip", {}, {"out"});
  ASSERT_EQ(good.Link({"in"}, {"out"}, text), 0);
  EXPECT_EQ(text, "[in]hflip[out]");
  // After linking, the chain records the labels Link was given as its inputs and outputs.
  EXPECT_EQ(good.inputLabels, std::vector<std::string>{"in"});
  EXPECT_EQ(good.outputLabels, std::vector<std::string>{"out"});
}

// A caller's chain joins under new labels, replaced as plain text in one pass.
TEST(MCFilterChainTest, RenameFilterLabelsSplicesUnderNewLabels) {
  struct Case {
    const char* name;
    std::vector<std::string> labels;  // the caller's input and output label
    std::vector<std::string> newLabels;
    const char* text;
  };
  // Labels with regex characters give the same text as plain ones, so the replacement is literal.
  // Renaming "a" to "b" while "b" is the old output does not turn the new "b" into makerout,
  // because the text is replaced in one pass.
  const Case cases[] = {
      {"plain", {"a", "b"}, {"eq3", "makerout"}, "[eq3]hflip[mid];[mid]vflip[makerout];"},
      {"pattern characters", {"a+(1)", "b.*"}, {"eq3", "makerout"}, "[eq3]hflip[mid];[mid]vflip[makerout];"},
      {"a new name that is an old one", {"a", "b"}, {"b", "makerout"}, "[b]hflip[mid];[mid]vflip[makerout];"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MCFilterChain caller;
    caller.Append({c.labels[0]}, "hflip", {}, {"mid"});
    caller.Append({"mid"}, "vflip", {}, {c.labels[1]});
    std::string text;
    ASSERT_EQ(caller.Link({c.labels[0]}, {c.labels[1]}, text), 0);
    MCFilterChain target;
    ASSERT_TRUE(RenameFilterLabels(target, {c.newLabels[0]}, caller, {c.newLabels[1]}));
    EXPECT_EQ(target.description, c.text);
    // The target counts the new input label as 1 and the new output label as -1.
    EXPECT_EQ(target.labelCounts[c.newLabels[0]], 1);
    EXPECT_EQ(target.labelCounts[c.newLabels[1]], -1);
  }

  MCFilterChain twoOutputs;
  twoOutputs.Append({"a"}, "split", {}, {"b", "c"});
  std::string text;
  ASSERT_EQ(twoOutputs.Link({"a"}, {"b", "c"}, text), 0);
  MCFilterChain target;
  // A chain with two outputs cannot join under a single output label: the call fails and leaves
  // the target's description empty.
  EXPECT_FALSE(RenameFilterLabels(target, {"eq3"}, twoOutputs, {"makerout"}));
  EXPECT_TRUE(target.description.empty());
  // An empty chain fails as well.
  EXPECT_FALSE(RenameFilterLabels(target, {"eq3"}, MCFilterChain{}, {"makerout"}));
}

TEST(MCFilterChainTest, EscapeFilterArgSurvivesBothParsers) {
  // Here '\' becomes four backslashes, ':' and '=' get two, the quote and the space get three, and
  // ',', ';', '[' and ']' get one. Non-ASCII bytes and '/' pass unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"/media/logo.png", "/media/logo.png"},
      {"C:\\media\\logo.png", "C\\\\:\\\\\\\\media\\\\\\\\logo.png"},
      {"Tom's clip.mkv", "Tom\\\\\\'s\\\\\\ clip.mkv"},
      {"a=b,c;d[e]", "a\\\\=b\\,c\\;d\\[e\\]"},
      {"中文.png", "中文.png"},
  };
  for (const auto& [path, escaped] : cases) EXPECT_EQ(EscapeFilterArg(path), escaped) << path;
}

}  // namespace
