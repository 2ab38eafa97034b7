/*
 * Puts up MessageBoxW as a GTK message dialog and the file-open dialog as a GtkFileChooserNative,
 * both hooked in by Install. The two follow one pattern: build the GTK dialog over the owner's GTK
 * window, disable the owner with OwnerDisabler, and connect a "response" handler that stores the
 * answer in a stack-local state, sets its done flag and posts WM_NULL. RunUntil then pumps the
 * thread's message queue until that flag is set or WM_QUIT arrives, so hosts keep painting
 * meanwhile. A message box asked for on any thread but the one that called Install goes to stderr.
 * The file presenter keeps the innermost showing chooser in current_, chained through a local
 * outer pointer, so Dismiss can cancel it.
 */
#include "platform/soui/gtk/sgtk_dialogs.h"

#include <gtk/gtk.h>

#include <cwctype>
#include <string>
#include <vector>

#include "platform/shell/file_dialog.h"
#include "platform/soui/gtk/sgtk_backend.h"
#include "platform/win32/codepage.h"
#include "platform/win32/message.h"
#include "platform/win32/message_box.h"
#include "platform/win32/window.h"

namespace SOUI::gtkdialogs {

namespace {

// The thread that called Install; ShowMessageBox compares the caller's thread id with it, and
// until Install runs it is 0.
DWORD g_uiThread = 0;

std::string Utf8(const std::wstring& text) { return EncodeCodePage(CP_UTF8, text); }

// Null when no backend exists, no owner is given, or the owner has no GTK window; the dialogs then
// open without a parent.
GtkWindow* OwnerWindow(HWND owner) {
  SGtkBackend* backend = SGtkBackend::Instance();
  return backend && owner ? backend->GetGtkWindow(owner) : nullptr;
}

// Runs the thread's message loop until done is set (the setter posts a message to wake it) or
// WM_QUIT arrives (which stays queued for the loops around). Returns false on WM_QUIT.
bool RunUntil(const bool& done) {
  while (!done) {
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // GetMessageW returns 0 for WM_QUIT; posting it again with the same exit code leaves it for
    // the enclosing loops to end on.
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    // A negative result is GetMessageW's error return; the loop gives up without the flag being
    // set.
    if (got < 0) return false;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

// Posts WM_NULL to this thread so that the GetMessageW in RunUntil returns and the loop tests its
// done flag again.
void WakeLoop() { PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0); }

// Disables the owner for the life of a modal dialog, as a modal dialog does.
class OwnerDisabler {
 public:
  // Takes the owner only if it exists and is enabled now, so an owner that was already disabled is
  // not enabled again by the destructor.
  explicit OwnerDisabler(HWND owner) : owner_(owner && ::IsWindow(owner) && ::IsWindowEnabled(owner) ? owner : nullptr) {
    if (owner_) ::EnableWindow(owner_, FALSE);
  }
  ~OwnerDisabler() {
    // The owner may have been destroyed while the dialog ran, so it is checked before being
    // enabled.
    if (owner_ && ::IsWindow(owner_)) ::EnableWindow(owner_, TRUE);
  }

 private:
  HWND owner_;
};

// ---- MessageBoxW

struct BoxButton {
  const char* label;
  int id;
};

// The labels carry GTK mnemonics (the underscore), and the ids become the dialog's response ids;
// each case yields at least one button, and MB_OK or any unknown type gives just OK.
std::vector<BoxButton> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{"_OK", IDOK}, {"_Cancel", IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{"_Abort", IDABORT}, {"_Retry", IDRETRY}, {"_Ignore", IDIGNORE}};
    case MB_YESNOCANCEL: return {{"_Yes", IDYES}, {"_No", IDNO}, {"_Cancel", IDCANCEL}};
    case MB_YESNO: return {{"_Yes", IDYES}, {"_No", IDNO}};
    case MB_RETRYCANCEL: return {{"_Retry", IDRETRY}, {"_Cancel", IDCANCEL}};
    default: return {{"_OK", IDOK}};
  }
}

// Only the icon bits choose the GTK message type; a box with no icon gets GTK_MESSAGE_OTHER.
GtkMessageType MessageTypeOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return GTK_MESSAGE_ERROR;
    case MB_ICONQUESTION: return GTK_MESSAGE_QUESTION;
    case MB_ICONWARNING: return GTK_MESSAGE_WARNING;
    case MB_ICONINFORMATION: return GTK_MESSAGE_INFO;
    default: return GTK_MESSAGE_OTHER;
  }
}

int ShowMessageBox(const MessageBoxRequest& request) {
  // GTK is used only from the thread recorded by Install; every other thread gets the stderr form.
  if (GetCurrentThreadId() != g_uiThread) return ShowMessageBoxOnStderr(request);
  GtkWindow* parent = OwnerWindow(request.owner);
  // The text goes through "%s" so that a '%' in it is printed, not read as a format directive.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, MessageTypeOf(request.type),
                                             GTK_BUTTONS_NONE, "%s", Utf8(request.text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), Utf8(request.caption).c_str());
  const auto buttons = ButtonsOf(request.type);
  for (const BoxButton& b : buttons) gtk_dialog_add_button(GTK_DIALOG(dialog), b.label, b.id);
  // The first button (OK, Abort, Yes or Retry) answers Enter; the list is never empty, so front()
  // is valid.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons.front().id);
  if (request.type & (MB_SYSTEMMODAL | MB_TOPMOST)) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);

  // Lives on this stack frame; the response handler gets its address, and the handler is
  // disconnected before the frame ends.
  struct State {
    bool done = false;
    int response = 0;
  } state;
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer p) {
                     auto* s = static_cast<State*>(p);
                     s->response = response;
                     s->done = true;
                     WakeLoop();
                   }),
                   &state);
  // Closing the box answers it (GtkDialog reports that as a response); the window stays ours.
  g_signal_connect(dialog, "delete-event", G_CALLBACK(gtk_true), nullptr);
  // Created after the dialog is built and destroyed when the function returns, so the owner is
  // enabled again only after the dialog has been destroyed.
  OwnerDisabler disabler(request.owner);
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
  // On WM_QUIT this returns with done still false and response still 0, which the return below
  // turns into the default answer.
  RunUntil(state.done);
  // Disconnecting first keeps a late response signal during destruction from writing into the
  // finished state.
  g_signal_handlers_disconnect_by_data(dialog, &state);
  gtk_widget_destroy(dialog);
  // Closed without a button: the choice that changes nothing.
  return state.response > 0 ? state.response : DefaultMessageBoxAnswer(request.type);
}

// ---- The file chooser

// Windows file types match without regard to case: "*.pdf" becomes "*.[pP][dD][fF]".
std::string CaseInsensitiveGlob(const std::wstring& pattern) {
  // Example: "*.Pdf" keeps '*' and '.', since they have no case, and turns each letter into a
  // bracket pair, giving "*.[pP][dD][fF]".
  std::wstring glob;
  for (wchar_t c : pattern) {
    const wchar_t lower = static_cast<wchar_t>(std::towlower(c)), upper = static_cast<wchar_t>(std::towupper(c));
    if (lower != upper) glob += std::wstring(L"[") + lower + upper + L"]";
    else glob += c;
  }
  return Utf8(glob);
}

// Strips spaces and tabs at both ends; a string made only of them becomes empty.
std::wstring Trim(const std::wstring& s) {
  const size_t b = s.find_first_not_of(L" \t");
  if (b == std::wstring::npos) return L"";
  return s.substr(b, s.find_last_not_of(L" \t") - b + 1);
}

class GtkFileChooserPresenter : public IFileDialogPresenter {
 public:
  // Builds and runs a modal chooser, either open-file or select-folder, with or without multiple
  // selection, and returns the chosen paths only when the user accepted.
  FileDialogAnswer Present(const FileDialogRequest& request) override {
    const bool folders = request.options & FOS_PICKFOLDERS;
    const bool multi = request.options & FOS_ALLOWMULTISELECT;
    // The title follows the two option bits, e.g. FOS_PICKFOLDERS together with
    // FOS_ALLOWMULTISELECT gives "Select Folders".
    const char* title = folders ? (multi ? "Select Folders" : "Select Folder") : (multi ? "Open Files" : "Open File");
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        title, OwnerWindow(request.owner),
        folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, folders ? "_Select" : "_Open",
        "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, multi);
    // Only file-system paths are ever returned.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // The start folder is used only when it names an existing directory; otherwise GTK's own
    // choice stands.
    if (!request.folder.empty()) {
      const std::string folder = Utf8(request.folder);
      if (g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    }
    // Each file type becomes one filter; its pattern text is split at ';', e.g. "*.txt; *.md"
    // yields "*.txt" and "*.md".
    for (const auto& [name, patterns] : request.fileTypes) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, Utf8(name).c_str());
      size_t start = 0;
      // The test uses <= so the segment after the last ';' is read too; an empty segment (from
      // ";;" or a trailing ';') is skipped, and start = size + 1 ends the loop.
      while (start <= patterns.size()) {
        const size_t end = std::min(patterns.find(L';', start), patterns.size());
        const std::wstring pattern = Trim(patterns.substr(start, end - start));
        if (!pattern.empty()) gtk_file_filter_add_pattern(filter, CaseInsensitiveGlob(pattern).c_str());
        start = end + 1;
      }
      gtk_file_chooser_add_filter(chooser, filter);
    }

    // Registered as current_ for Dismiss while this chooser shows; a chooser already showing stays
    // in outer and is restored afterwards.
    Showing showing;
    showing.native = native;
    Showing* outer = current_;
    current_ = &showing;
    g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog*, gint response, gpointer p) {
                       auto* s = static_cast<Showing*>(p);
                       s->response = response;
                       s->done = true;
                       WakeLoop();
                     }),
                     &showing);
    FileDialogAnswer answer;
    {
      OwnerDisabler disabler(request.owner);
      gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
      // Returns once the response handler or Dismiss sets done, or on WM_QUIT.
      RunUntil(showing.done);
      // Only the WM_QUIT exit leaves done false, and the chooser is then still on screen, so it is
      // hidden here.
      if (!showing.done) gtk_native_dialog_hide(GTK_NATIVE_DIALOG(native));
    }
    // Any other response, including Dismiss's cancel and closing the window, leaves
    // answer.accepted false and the path list empty.
    if (showing.done && showing.response == GTK_RESPONSE_ACCEPT) {
      answer.accepted = true;
      // The returned list and its strings belong to the caller, so each string and then the list
      // are freed.
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      for (GSList* n = names; n; n = n->next) {
        answer.paths.push_back(DecodeCodePage(CP_UTF8, static_cast<const char*>(n->data)));
        g_free(n->data);
      }
      g_slist_free(names);
    }
    // Disconnected before the Showing on this frame goes away; the object is unreferenced only
    // after current_ points back to the outer chooser.
    g_signal_handlers_disconnect_by_data(native, &showing);
    current_ = outer;
    g_object_unref(native);
    return answer;
  }

  // Cancels the innermost showing chooser as if Cancel were pressed; it does nothing when no
  // chooser shows or the one showing has already answered.
  void Dismiss() override {
    if (!current_ || current_->done) return;
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(current_->native));
    current_->response = GTK_RESPONSE_CANCEL;
    current_->done = true;
    WakeLoop();
  }

 private:
  struct Showing {
    GtkFileChooserNative* native = nullptr;
    bool done = false;
    gint response = GTK_RESPONSE_NONE;
  };
  Showing* current_ = nullptr;
};

}  // namespace

// Must run on the UI thread, since it records that thread for ShowMessageBox; the presenter is
// static so the pointer handed over stays valid for the life of the process.
void Install() {
  g_uiThread = GetCurrentThreadId();
  SetMessageBoxHandler(ShowMessageBox);
  static GtkFileChooserPresenter presenter;
  SetFileDialogPresenter(&presenter);
}

}  // namespace SOUI::gtkdialogs
