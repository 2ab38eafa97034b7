/*
 * Checks the error-text table and MCErrorInfo. The leading rows must carry FFmpeg's tagged codes
 * and messages in a fixed order, and the errno rows must resolve through FindMCErrorText by this
 * platform's AVERROR values. Set must fill code, message and function, and fall back to
 * av_strerror text for a code the table lacks.
 */
#include "media/error_info.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "media/ffmpeg.h"

namespace {

// FFmpeg's tagged codes are the same numbers on every platform.
TEST(MCErrorTextTableTest, TaggedRowsCarryFfmpegCodesInOrder) {
  // Mirrors one table row as tag, code and message, so each field is compared on its own.
  struct Row {
    const char* tag;
    int code;
    const char* message;
  };
  const Row expected[] = {
      {"BSF_NOT_FOUND", -1179861752, "未找到相关比特流处理器"},
      {"BUG", -558323010, "未知内部错误"},
      {"BUG2", -541545794, "未知内部错误"},
      {"BUFFER_TOO_SMALL", -1397118274, "缓冲区过小"},
      {"DECODER_NOT_FOUND", -1128613112, "未找到解码器"},
      {"DEMUXER_NOT_FOUND", -1296385272, "未找到解封装器"},
      {"ENCODER_NOT_FOUND", -1129203192, "未找到编码器"},
      {"EOF", -541478725, "文件读取已结束"},
      {"EXIT", -1414092869, "接收到退出请求"},
      {"EXTERNAL", -542398533, "外部库异常(请调低输出参数比特率、分辨率等重试)"},
      {"FILTER_NOT_FOUND", -1279870712, "未找到过滤器"},
      {"INPUT_CHANGED", -1668179713, "输入内容变更"},
      {"INVALIDDATA", -1094995529, "检测到无效数据输入(检测输入文件)"},
      {"MUXER_NOT_FOUND", -1481985528, "未找到封装器"},
      {"OPTION_NOT_FOUND", -1414549496, "参数设置不合理"},
      {"OUTPUT_CHANGED", -1668179714, "输出内容变更"},
      {"PATCHWELCOME", -1163346256, "未被完美实现，欢迎您到ffmpeg的类库中实现"},
      {"PROTOCOL_NOT_FOUND", -1330794744, "未实现的传输控制协议"},
      {"STREAM_NOT_FOUND", -1381258232, "未找到对应流"},
      {"UNKNOWN", -1313558101, "发生未知错误"},
      {"EXPERIMENTAL", -733130664, "实验性内容出错"},
      {"HTTP_BAD_REQUEST", -808465656, "Server returned 400 Bad Request"},
      {"HTTP_UNAUTHORIZED", -825242872, "Server returned 401 Unauthorized (authorization failed)"},
      {"HTTP_FORBIDDEN", -858797304, "Server returned 403 Forbidden (access denied)"},
      {"HTTP_NOT_FOUND", -875574520, "Server returned 404 Not Found"},
      {"HTTP_OTHER_4XX", -1482175736, "Server returned 4XX Client Error, but not one of 40{0,1,3,4}"},
      {"HTTP_SERVER_ERROR", -1482175992, "Server returned 5XX Server Error reply"},
  };
  const auto table = MCErrorTextTable();
  // The table holds 65 rows, but only the leading rows in expected are checked by position, so
  // inserting a row ahead of them breaks this loop.
  ASSERT_EQ(table.size(), 65u);
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].tag);
    EXPECT_STREQ(table[i].tag, expected[i].tag);
    EXPECT_EQ(table[i].code, expected[i].code);
    EXPECT_STREQ(table[i].message, expected[i].message);
  }
}

// The errno rows follow this platform's numbering, the way FFmpeg returns them here.
TEST(MCErrorTextTableTest, ErrnoRowsUseThePlatformNumbers) {
  struct Row {
    const char* tag;
    int err;
    const char* message;
  };
  const Row rows[] = {
      {"E2BIG", E2BIG, "参数列表内容过多"},    {"EAGAIN", EAGAIN, "资源暂时不可用，请重试"},
      {"EDEADLK", EDEADLK, "避免资源死锁"},    {"EILSEQ", EILSEQ, "无效字节序列"},
      {"ENAMETOOLONG", ENAMETOOLONG, "文件名过长"}, {"ENOLCK", ENOLCK, "No locks available"},
      {"ENOMEM", ENOMEM, "内存不足"},           {"ENOSPC", ENOSPC, "硬件(磁盘)存储空间不足"},
      {"ENOSYS", ENOSYS, "未实现逻辑"},         {"ENOTEMPTY", ENOTEMPTY, "文件夹非空"},
      {"EINVAL", EINVAL, "无效参数"},           {"EXDEV", EXDEV, "Cross-device link"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag);
    // The lookup goes by code, not by position, because errno numbers differ between platforms and
    // so do these rows' codes.
    EXPECT_STREQ(FindMCErrorText(AVERROR(row.err)), row.message);
  }
  std::set<std::string> tags;
  for (const auto& row : MCErrorTextTable()) tags.insert(row.tag);
  // A std::set keeps one copy of each tag, so equal sizes mean no tag repeats.
  EXPECT_EQ(tags.size(), MCErrorTextTable().size()) << "every tag once";
  EXPECT_STREQ(MCErrorTextTable().back().tag, "EXDEV");
}

TEST(MCErrorInfoTest, SetFillsCodeMessageAndFunction) {
  MCErrorInfo info;
  // A default-constructed info reports itself as not set.
  EXPECT_FALSE(info.IsSet());
  info.Set(-1179861752, "MCMuxerBase::WritePacket");
  EXPECT_EQ(info.code, -1179861752);
  EXPECT_EQ(info.message, "未找到相关比特流处理器");
  EXPECT_EQ(info.function, "MCMuxerBase::WritePacket");
  EXPECT_TRUE(info.IsSet());

  // Input-changed combined with output-changed is the input-changed code.
  info.Set(AVERROR_INPUT_CHANGED | AVERROR_OUTPUT_CHANGED, "A::B");
  EXPECT_EQ(info.message, "输入内容变更");
  // A second Set replaces the function name as well as the message.
  EXPECT_EQ(info.function, "A::B");

  // A code outside the table takes FFmpeg's own, never empty, text.
  info.Set(-99, "MCDeMuxerBase::InitDeMuxer");
  char expected[256] = {};
  // Produces the fallback text the same way, into a zero-filled 256-byte buffer.
  av_strerror(-99, expected, sizeof expected);
  EXPECT_EQ(info.message, expected);
  EXPECT_FALSE(info.message.empty());
  // The code is kept as passed even when its message comes from the fallback.
  EXPECT_EQ(info.code, -99);
}

}  // namespace
