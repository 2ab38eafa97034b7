/*
 * Turns FFmpeg error codes into the texts shown to users and fills MCErrorInfo records with them.
 * All codes sit in one constant table searched from the top: FindMCErrorText returns the message
 * of the first row whose code matches, and MCErrorTextTable hands out the same rows as a read-only
 * span. MCErrorInfo::Set asks FindMCErrorText first and turns to av_strerror only for codes
 * outside the table, so a table row always overrides FFmpeg's wording. No call changes shared
 * state; every lookup reads the same static array.
 */
#include "media/error_info.h"

#include <cerrno>

#include "media/ffmpeg.h"

namespace {

// The errno rows use the platform's own numbers through AVERROR(), so they match what FFmpeg
// returns on this system.
const MCErrorTextRow kErrorTexts[] = {
    {"BSF_NOT_FOUND", AVERROR_BSF_NOT_FOUND, "未找到相关比特流处理器"},
    {"BUG", AVERROR_BUG, "未知内部错误"},
    {"BUG2", AVERROR_BUG2, "未知内部错误"},
    {"BUFFER_TOO_SMALL", AVERROR_BUFFER_TOO_SMALL, "缓冲区过小"},
    {"DECODER_NOT_FOUND", AVERROR_DECODER_NOT_FOUND, "未找到解码器"},
    {"DEMUXER_NOT_FOUND", AVERROR_DEMUXER_NOT_FOUND, "未找到解封装器"},
    {"ENCODER_NOT_FOUND", AVERROR_ENCODER_NOT_FOUND, "未找到编码器"},
    {"EOF", AVERROR_EOF, "文件读取已结束"},
    {"EXIT", AVERROR_EXIT, "接收到退出请求"},
    {"EXTERNAL", AVERROR_EXTERNAL, "外部库异常(请调低输出参数比特率、分辨率等重试)"},
    {"FILTER_NOT_FOUND", AVERROR_FILTER_NOT_FOUND, "未找到过滤器"},
    {"INPUT_CHANGED", AVERROR_INPUT_CHANGED, "输入内容变更"},
    {"INVALIDDATA", AVERROR_INVALIDDATA, "检测到无效数据输入(检测输入文件)"},
    {"MUXER_NOT_FOUND", AVERROR_MUXER_NOT_FOUND, "未找到封装器"},
    {"OPTION_NOT_FOUND", AVERROR_OPTION_NOT_FOUND, "参数设置不合理"},
    {"OUTPUT_CHANGED", AVERROR_OUTPUT_CHANGED, "输出内容变更"},
    {"PATCHWELCOME", AVERROR_PATCHWELCOME, "未被完美实现，欢迎您到ffmpeg的类库中实现"},
    {"PROTOCOL_NOT_FOUND", AVERROR_PROTOCOL_NOT_FOUND, "未实现的传输控制协议"},
    {"STREAM_NOT_FOUND", AVERROR_STREAM_NOT_FOUND, "未找到对应流"},
    {"UNKNOWN", AVERROR_UNKNOWN, "发生未知错误"},
    {"EXPERIMENTAL", AVERROR_EXPERIMENTAL, "实验性内容出错"},
    {"HTTP_BAD_REQUEST", AVERROR_HTTP_BAD_REQUEST, "Server returned 400 Bad Request"},
    {"HTTP_UNAUTHORIZED", AVERROR_HTTP_UNAUTHORIZED,
     "Server returned 401 Unauthorized (authorization failed)"},
    {"HTTP_FORBIDDEN", AVERROR_HTTP_FORBIDDEN, "Server returned 403 Forbidden (access denied)"},
    {"HTTP_NOT_FOUND", AVERROR_HTTP_NOT_FOUND, "Server returned 404 Not Found"},
    {"HTTP_OTHER_4XX", AVERROR_HTTP_OTHER_4XX,
     "Server returned 4XX Client Error, but not one of 40{0,1,3,4}"},
    {"HTTP_SERVER_ERROR", AVERROR_HTTP_SERVER_ERROR, "Server returned 5XX Server Error reply"},
    {"E2BIG", AVERROR(E2BIG), "参数列表内容过多"},
    {"EACCES", AVERROR(EACCES), "权限不足"},
    {"EAGAIN", AVERROR(EAGAIN), "资源暂时不可用，请重试"},
    {"EBADF", AVERROR(EBADF), "无效文件描述符"},
    {"EBUSY", AVERROR(EBUSY), "硬件资源繁忙"},
    {"ECHILD", AVERROR(ECHILD), "无子进程"},
    {"EDEADLK", AVERROR(EDEADLK), "避免资源死锁"},
    {"EDOM", AVERROR(EDOM), "域外数值参数"},
    {"EEXIST", AVERROR(EEXIST), "文件已存在"},
    {"EFAULT", AVERROR(EFAULT), "无效地址"},
    {"EFBIG", AVERROR(EFBIG), "文件过大"},
    {"EILSEQ", AVERROR(EILSEQ), "无效字节序列"},
    {"EINTR", AVERROR(EINTR), "系统中断"},
    {"EINVAL", AVERROR(EINVAL), "无效参数"},
    {"EIO", AVERROR(EIO), "IO端口异常"},
    {"EISDIR", AVERROR(EISDIR), "是一个文件夹"},
    {"EMFILE", AVERROR(EMFILE), "文件资源耗尽"},
    {"EMLINK", AVERROR(EMLINK), "连接资源耗尽"},
    {"ENAMETOOLONG", AVERROR(ENAMETOOLONG), "文件名过长"},
    {"ENFILE", AVERROR(ENFILE), "系统文件资源耗尽"},
    {"ENODEV", AVERROR(ENODEV), "未找到驱动"},
    {"ENOENT", AVERROR(ENOENT), "未找到对应文件或文件夹"},
    {"ENOEXEC", AVERROR(ENOEXEC), "执行格式错误"},
    {"ENOLCK", AVERROR(ENOLCK), "No locks available"},
    {"ENOMEM", AVERROR(ENOMEM), "内存不足"},
    {"ENOSPC", AVERROR(ENOSPC), "硬件(磁盘)存储空间不足"},
    {"ENOSYS", AVERROR(ENOSYS), "未实现逻辑"},
    {"ENOTDIR", AVERROR(ENOTDIR), "不是一个文件夹"},
    {"ENOTEMPTY", AVERROR(ENOTEMPTY), "文件夹非空"},
    {"ENOTTY", AVERROR(ENOTTY), "输入输出操作不当"},
    {"ENXIO", AVERROR(ENXIO), "不存在对应驱动跟地址"},
    {"EPERM", AVERROR(EPERM), "操作不合法"},
    {"EPIPE", AVERROR(EPIPE), "管道中断"},
    {"ERANGE", AVERROR(ERANGE), "返回数据过多"},
    {"EROFS", AVERROR(EROFS), "只读文件"},
    {"ESPIPE", AVERROR(ESPIPE), "无效文件跳转"},
    {"ESRCH", AVERROR(ESRCH), "不存在对应进程"},
    {"EXDEV", AVERROR(EXDEV), "Cross-device link"},
};

}  // namespace

// The span's length comes from the array type, so a row added to kErrorTexts is seen here and by
// FindMCErrorText without a count to update.
std::span<const MCErrorTextRow> MCErrorTextTable() { return kErrorTexts; }

// A linear scan in table order. If two rows ever held the same code, the earlier one would answer;
// a code with no row gives null.
const char* FindMCErrorText(int code) {
  for (const MCErrorTextRow& row : kErrorTexts) {
    if (row.code == code) return row.message;
  }
  return nullptr;
}

void MCErrorInfo::Set(int errorCode, const std::string& functionName) {
  code = errorCode;
  // A code with a row takes the table text, and FFmpeg is not asked; for example, AVERROR(ENOMEM)
  // yields its row's message.
  if (const char* text = FindMCErrorText(errorCode)) {
    message = text;
  } else {
    // The zero-filled buffer keeps the result terminated. av_strerror is given sizeof buffer, so a
    // longer FFmpeg text is cut to 255 characters.
    char buffer[256] = {};
    av_strerror(errorCode, buffer, sizeof buffer);
    message = buffer;
  }
  // The name is stored last and plays no part in IsSet, which looks only at the message.
  function = functionName;
}
