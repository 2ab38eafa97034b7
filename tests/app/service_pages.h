// The user service's pages as the tests serve them on 127.0.0.1: each page is a coloured box of
// a known size (the dialog takes it as the content size) with buttons that call the program's
// script functions as the service's pages do. Buttons sit below the page's top band of 40
// pixels, where a press would move the dialog instead.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "tests/support/http_server.h"

namespace servicepages {

struct Button {
  const char* label;
  int x, y;  // in the page, 120 x 36
  const char* onclick;
};

inline std::string Page(const char* title, int width, int height, const char* colour,
                        const std::vector<Button>& buttons = {}, const char* script = "") {
  std::string html = std::string("<!doctype html><html><head><meta charset=\"utf-8\"><style>") +
                     "html, body { margin: 0; overflow: hidden; font: 15px sans-serif; color: white; }" +
                     "#box { width: " + std::to_string(width) + "px; height: " + std::to_string(height) +
                     "px; background: " + colour + "; position: relative; }" +
                     "h3 { margin: 0; padding: 50px 24px 0 24px; }" +
                     "button { position: absolute; width: 120px; height: 36px; font-size: 15px; }" +
                     "#info { position: absolute; left: 24px; top: 240px; }" +
                     "</style></head><body><div id=\"box\"><h3>" + title + "</h3>";
  for (const Button& b : buttons) {
    html += "<button style=\"left:" + std::to_string(b.x) + "px;top:" + std::to_string(b.y) + "px\" onclick=\"" +
            b.onclick + "\">" + b.label + "</button>";
  }
  return html + "<p id=\"info\"></p></div><script>" + script + "</script></body></html>";
}

// What a page reads of the program, posted to the server as "/seen": its host, the kind of a
// notice function, and the system information (or its kind when the page has none).
inline constexpr char kReportScript[] =
    "fetch('/seen', {method: 'POST', body: location.hostname + '|' + typeof jsLoginDlgNotify + '|' +"
    " (typeof jsGetSystemInfo === 'function' ? jsGetSystemInfo() : typeof jsGetSystemInfo)});";

// Where the buttons are.
inline constexpr int kButtonLeft = 24, kButtonRight = 200, kButtonTop = 120, kButtonLow = 180;

// The routes of the service. The sign-in page answers with loginStatus (200, or an error).
class Service {
 public:
  std::atomic<int> loginStatus{200};

  qxtest::HttpResponse operator()(const qxtest::HttpRequest& r) const {
    const std::vector<std::pair<std::string, std::string>> html{{"Content-Type", "text/html; charset=utf-8"}};
    const std::string path = r.target.substr(0, r.target.find('?'));
    auto ok = [&](std::string body) { return qxtest::HttpResponse(200, std::move(body), html); };
    if (path == "/Index/UserLogin/DoMergeLogin") {
      if (loginStatus != 200) return qxtest::HttpResponse(loginStatus, "<p>not here</p>", html);
      return ok(Page("登录 Sign in", 380, 460, "rgb(30, 111, 217)",
                     {{"注册 Register", kButtonLeft, kButtonTop, "jsLoginDlgNotify(12, '')"},
                      {"登录 Sign in", kButtonRight, kButtonTop, "jsLoginDlgNotify(0, '')"},
                      {"关闭 Close", kButtonLeft, kButtonLow, "jsCommonTipDlg(0)"}},
                     "document.getElementById('info').textContent = jsGetSystemInfo();"));
    }
    if (path == "/Index/UserLogin/DoRegister")
      return ok(Page("注册 Register", 400, 520, "rgb(40, 150, 90)",
                     {{"返回 Back", kButtonLeft, kButtonTop, "jsLoginDlgNotify(14, '')"}}));
    if (path == "/Index/UserLogin/UserCenterNew")
      return ok(Page("个人中心 Account", 440, 500, "rgb(220, 120, 30)",
                     {{"退出 Sign out", kButtonLeft, kButtonTop, "UserinfoDlgNotify(-2, '')"}}));
    if (path == "/Index/UserLogin/About")
      return ok(Page("关于我们 About", 720, 430, "rgb(120, 60, 170)",
                     {{"关闭 Close", kButtonLeft, kButtonTop, "jsAboutDlgNotify(-1, '')"}}));
    if (path == "/QuestionAdvice/questionAdvice")
      return ok(Page("问题反馈 Feedback", 540, 600, "rgb(20, 140, 150)",
                     {{"关闭 Close", kButtonLeft, kButtonTop, "fb_close(0)"}}));
    if (path == "/Index/Ad/newClientAd") {
      // The advert strip clicks once when shown; the status the program hands back is sent to
      // the server with the number of arguments it came with.
      return ok("<!doctype html><html><head><meta charset=\"utf-8\"><style>html, body { margin: 0; "
                "font: 13px sans-serif; color: rgb(200, 60, 30); background: rgb(255, 244, 214); }</style></head>"
                "<body><div>广告 Advert: 限时优惠 offer of the day</div><script>"
                "function adStatus(t) { fetch('/status?n=' + arguments.length + '&t=' + encodeURIComponent(t)); }"
                "adClick('start', 'strip', '1');"
                "</script></body></html>");
    }
    if (path == "/status") return qxtest::HttpResponse(204, "", html);
    if (path == "/slow") return qxtest::HttpResponse(200, Page("late", 300, 300, "gray"), html, 60000);
    if (path == "/other") {
      // A page of another host name reading and calling the program as soon as it can.
      return ok(Page("other", 300, 300, "black", {},
                     (std::string(kReportScript) + "try { jsLoginDlgNotify(0, ''); } catch (e) {}"
                                                   "try { jsCommonTipDlg(0); } catch (e) {}"
                                                   "try { jsCopyTextData('stolen'); } catch (e) {}")
                         .c_str()));
    }
    if (path == "/peek") return ok(Page("peek", 300, 300, "gray", {}, kReportScript));
    return qxtest::HttpResponse(404, "<p>not here</p>", html);
  }
};

}  // namespace servicepages
