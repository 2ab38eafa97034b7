/*
 * Keeps three registry roots as text files in one folder and serves CRegKey on top of them. A
 * handle (HKEY__) holds only a root index and a list of key names, never a tree node. Every
 * operation first resolves those names. WithRoot then takes the folder lock, parses the root's
 * file into a Node tree and runs the operation on that tree; for a write that changed something,
 * it saves the whole tree back. Nothing is cached between calls, so each call sees what other
 * processes last saved, and a key deleted elsewhere shows up as ERROR_KEY_DELETED.
 */
#include "platform/shell/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/win32/codepage.h"

// An open key: root indexes kRootFiles (0 to 2), and path lists the names from the root down, one
// entry per level.
struct HKEY__ {
  int root = 0;
  std::vector<std::wstring> path;
};

namespace {

constexpr int kRootCount = 3;
const char* const kRootFiles[kRootCount] = {"HKCR.reg", "HKCU.reg", "HKLM.reg"};

// Orders names by their upper-cased characters, so "Software" and "SOFTWARE" are one map key. When
// one name is a prefix of the other, the shorter sorts first, e.g. "App" before "app2".
struct CaseLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      const auto ca = std::towupper(static_cast<wint_t>(a[i]));
      const auto cb = std::towupper(static_cast<wint_t>(b[i]));
      if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
  }
};

// One key. An empty defaultValue means no default was set, which differs from a default set to an
// empty string. Because lookups go through CaseLess, assigning under another casing updates the
// existing entry and keeps the case it was created with. children owns the whole subtree below.
struct Node {
  std::optional<std::wstring> defaultValue;
  std::map<std::wstring, std::wstring, CaseLess> values;
  std::map<std::wstring, std::unique_ptr<Node>, CaseLess> children;
};

// Maps a predefined root to its kRootFiles index; any other handle gives -1 and is treated as an
// open key.
int RootIndex(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return 0;
  if (key == HKEY_CURRENT_USER) return 1;
  if (key == HKEY_LOCAL_MACHINE) return 2;
  return -1;
}

// Resolves parent + subKey into a root and a list of names; false for an unusable name.
bool ResolvePath(HKEY parent, const std::wstring& subKey, int* root,
                 std::vector<std::wstring>* path) {
  if (!parent) return false;
  const int predefined = RootIndex(parent);
  // A predefined root starts an empty path; an open key starts from a copy of its own path, so the
  // parent handle may be freed afterwards.
  if (predefined >= 0) {
    *root = predefined;
    path->clear();
  } else {
    *root = parent->root;
    *path = parent->path;
  }
  // An empty subKey names the parent itself.
  if (subKey.empty()) return true;
  size_t start = 0;
  while (true) {
    const size_t end = subKey.find(L'\\', start);
    // Splits at backslashes: "A\B" gives A then B. A doubled, leading or trailing backslash yields
    // an empty name and fails the whole path.
    std::wstring name = subKey.substr(start, end == std::wstring::npos ? end : end - start);
    if (name.empty()) return false;
    // Line breaks and NUL are refused because a key name is written unescaped on one "[path]" line
    // of the file.
    for (wchar_t c : name) {
      if (c == L'\n' || c == L'\r' || c == L'\0') return false;
    }
    path->push_back(std::move(name));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return true;
}

// Walks count names down from root and returns null as soon as one level is missing;
// RecurseDeleteKey passes one less than the full length to reach the parent.
Node* Find(Node& root, const std::vector<std::wstring>& path, size_t count) {
  Node* node = &root;
  for (size_t i = 0; i < count; ++i) {
    auto it = node->children.find(path[i]);
    if (it == node->children.end()) return nullptr;
    node = it->second.get();
  }
  return node;
}

Node* Find(Node& root, const std::vector<std::wstring>& path) { return Find(root, path, path.size()); }

// --- The text form -------------------------------------------------------------------------

void AppendQuoted(std::wstring& out, const std::wstring& text) {
  // Escapes backslash, quote and the two line breaks so a name or value fits on one line and
  // ReadQuoted restores it exactly; other characters pass through.
  out += L'"';
  for (wchar_t c : text) {
    switch (c) {
      case L'\\': out += L"\\\\"; break;
      case L'"': out += L"\\\""; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      default: out += c;
    }
  }
  out += L'"';
}

// Writes a key's header, its values, then its children in CaseLess order, depth first. Every
// non-root key gets a header even without values, so empty keys survive a save; the root gets "[]"
// only when it holds values. Example: root, Software, App with value v = 1 writes [Software], then
// [Software\App], then "v"="1", each on its own line.
void WriteNode(const Node& node, const std::wstring& path, bool isRoot, std::wstring& out) {
  const bool hasValues = node.defaultValue.has_value() || !node.values.empty();
  if (!isRoot || hasValues) out += L"[" + path + L"]\n";
  if (node.defaultValue) {
    out += L"@=";
    AppendQuoted(out, *node.defaultValue);
    out += L'\n';
  }
  for (const auto& [name, value] : node.values) {
    AppendQuoted(out, name);
    out += L'=';
    AppendQuoted(out, value);
    out += L'\n';
  }
  for (const auto& [name, child] : node.children) {
    // Children of the root use their bare name; deeper ones join with a backslash, the form
    // ResolvePath splits again.
    WriteNode(*child, isRoot ? name : path + L"\\" + name, false, out);
  }
}

std::wstring ToText(const Node& root) {
  std::wstring out;
  WriteNode(root, L"", true, out);
  return out;
}

// Reads a quoted string at pos; moves pos past it.
bool ReadQuoted(const std::wstring& line, size_t& pos, std::wstring* text) {
  // Example: at pos 0 of "a\"b"="x" it stores a"b and leaves pos on the '='. An unknown escape or
  // a missing closing quote fails.
  if (pos >= line.size() || line[pos] != L'"') return false;
  ++pos;
  text->clear();
  while (pos < line.size()) {
    const wchar_t c = line[pos++];
    if (c == L'"') return true;
    if (c != L'\\') {
      *text += c;
      continue;
    }
    if (pos >= line.size()) return false;
    const wchar_t e = line[pos++];
    switch (e) {
      case L'\\': *text += L'\\'; break;
      case L'"': *text += L'"'; break;
      case L'n': *text += L'\n'; break;
      case L'r': *text += L'\r'; break;
      default: return false;
    }
  }
  return false;
}

// Parses file text into root. A "[path]" header restarts at the root and creates every missing
// level, so headers may come in any order and repeat, and "[]" goes back to the root. Value lines
// belong to the last header, or to the root before any header. Blank lines are skipped, any other
// malformed line fails the whole parse, and a repeated value name keeps its last value.
bool FromText(const std::wstring& text, Node* root) {
  Node* current = root;
  std::wistringstream in(text);
  std::wstring line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line.front() == L'[') {
      if (line.back() != L']') return false;
      std::vector<std::wstring> path;
      int unused = 0;
      const std::wstring inner = line.substr(1, line.size() - 2);
      current = root;
      if (inner.empty()) continue;
      // ResolvePath only splits and checks the names here; the root it reports is ignored.
      if (!ResolvePath(HKEY_CLASSES_ROOT, inner, &unused, &path)) return false;
      for (const auto& name : path) {
        auto& child = current->children[name];
        if (!child) child = std::make_unique<Node>();
        current = child.get();
      }
      continue;
    }
    size_t pos = 0;
    std::wstring name;
    bool isDefault = false;
    if (line.front() == L'@') {
      isDefault = true;
      pos = 1;
    } else if (!ReadQuoted(line, pos, &name)) {
      return false;
    }
    if (pos >= line.size() || line[pos] != L'=') return false;
    ++pos;
    std::wstring value;
    if (!ReadQuoted(line, pos, &value) || pos != line.size()) return false;
    if (isDefault) {
      current->defaultValue = value;
    } else {
      current->values[name] = value;
    }
  }
  return true;
}

// --- Files and locking ---------------------------------------------------------------------

class FolderLock {
 public:
  // Locks the folder through its .lock file, created if missing: shared for readers, exclusive for
  // writers, waiting until granted. On any failure fd_ stays -1 and held() is false.
  FolderLock(const std::filesystem::path& folder, bool exclusive) {
    fd_ = ::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  // Closing the descriptor also releases the flock lock.
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Reads the file as UTF-8. A missing file is an empty root and counts as success. A file that
// exists but can't be opened or read gives ERROR_CANTREAD, and text that doesn't parse gives
// ERROR_BADDB.
LSTATUS LoadRoot(const std::filesystem::path& file, Node* root) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code ec;
    return std::filesystem::exists(file, ec) ? ERROR_CANTREAD : ERROR_SUCCESS;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return ERROR_CANTREAD;
  return FromText(DecodeCodePage(CP_UTF8, bytes), root) ? ERROR_SUCCESS : ERROR_BADDB;
}

// Writes the whole text to a temporary file beside the target, flushes it to disk and renames it
// over the target, so the file holds either the old tree or the new one. Any failure removes the
// temporary file and leaves the target untouched.
LSTATUS SaveRoot(const std::filesystem::path& file, const Node& root) {
  const std::string bytes = EncodeCodePage(CP_UTF8, ToText(root));
  std::filesystem::path temp = file;
  temp += ".tmp" + std::to_string(::getpid());
  // O_NOFOLLOW makes the open fail when the temporary name is a symbolic link.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return ERROR_CANTWRITE;
  size_t done = 0;
  bool ok = true;
  // write may take fewer bytes than asked; the loop continues from where it stopped.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // fsync and close run even after a failed write so the descriptor is always closed, and a
  // failure in any of the three blocks the rename.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    return ERROR_CANTWRITE;
  }
  return ERROR_SUCCESS;
}

// Runs one operation on a root: loads it under the folder lock, lets the operation work on
// the tree and writes the tree back when the operation reports a change.
LSTATUS WithRoot(int root, bool write, const std::function<LSTATUS(Node&, bool&)>& operation) {
  const std::filesystem::path folder = GetRegistryFolder();
  // An empty folder means GetRegistryFolder knew no place for the files.
  if (folder.empty()) return ERROR_PATH_NOT_FOUND;
  std::error_code ec;
  // A write creates a missing folder, which must then be a directory.
  if (write) {
    if (!std::filesystem::exists(folder, ec)) {
      // The folder holds per-user settings: only its owner may look inside.
      std::filesystem::create_directories(folder, ec);
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    }
    if (!std::filesystem::is_directory(folder, ec)) return ERROR_PATH_NOT_FOUND;
  } else if (!std::filesystem::is_directory(folder, ec)) {
    // A reader with no folder sees an empty tree without locking or creating anything, so Open of
    // any subkey reports ERROR_FILE_NOT_FOUND.
    Node empty;
    bool changed = false;
    return operation(empty, changed);
  }
  FolderLock lock(folder, write);
  if (!lock.held()) return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
  const std::filesystem::path file = folder / kRootFiles[root];
  Node tree;
  // A root that fails to load stops here, before the operation runs, so a write never replaces an
  // unreadable or unparsable file.
  if (const LSTATUS status = LoadRoot(file, &tree); status != ERROR_SUCCESS) return status;
  bool changed = false;
  const LSTATUS status = operation(tree, changed);
  // Only a successful write that set changed saves; changes made during reads are discarded. The
  // lock is held until the save finishes.
  if (status == ERROR_SUCCESS && changed && write) return SaveRoot(file, tree);
  return status;
}

HKEY NewHandle(int root, std::vector<std::wstring> path) {
  // The handle is owned by the CRegKey that stores it; Close deletes it.
  auto* key = new HKEY__;
  key->root = root;
  key->path = std::move(path);
  return key;
}

// The root and path of an open key or a predefined root.
bool KeyPath(HKEY key, int* root, std::vector<std::wstring>* path) {
  return key && ResolvePath(key, L"", root, path);
}

// Runs an operation on the node of an open key; ERROR_KEY_DELETED when the key is gone.
LSTATUS WithKey(HKEY key, bool write, const std::function<LSTATUS(Node&, bool&)>& operation) {
  int root = 0;
  std::vector<std::wstring> path;
  if (!KeyPath(key, &root, &path)) return ERROR_INVALID_HANDLE;
  // The path is resolved before locking; the node is looked up again in the freshly loaded tree on
  // every call.
  return WithRoot(root, write, [&](Node& tree, bool& changed) -> LSTATUS {
    Node* node = Find(tree, path);
    return node ? operation(*node, changed) : ERROR_KEY_DELETED;
  });
}

}  // namespace

std::filesystem::path GetRegistryFolder() {
  // A non-empty QXPDF_REGISTRY_DIR is used even when relative; XDG_CONFIG_HOME and HOME count only
  // when they start with '/'.
  if (const char* dir = std::getenv("QXPDF_REGISTRY_DIR"); dir && *dir) return dir;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    return std::filesystem::path(config) / "QXPDFCompressor" / "registry";
  }
  if (const char* home = std::getenv("HOME"); home && *home == '/') {
    return std::filesystem::path(home) / ".config" / "QXPDFCompressor" / "registry";
  }
  return {};
}

CRegKey::~CRegKey() { Close(); }

CRegKey::CRegKey(CRegKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }

CRegKey& CRegKey::operator=(CRegKey&& other) noexcept {
  if (this != &other) {
    Close();
    key_ = other.key_;
    other.key_ = nullptr;
  }
  return *this;
}

void CRegKey::Close() {
  // Predefined roots are fixed values, not allocations, so only other handles are deleted.
  if (key_ && RootIndex(key_) < 0) delete key_;
  key_ = nullptr;
}

// Creates the missing levels under an exclusive lock, and only then replaces the held handle, so
// on failure the old handle stays open. Because the path is copied during resolution, this key's
// own handle can be passed as parent.
LSTATUS CRegKey::Create(HKEY parent, const std::wstring& subKey) {
  int root = 0;
  std::vector<std::wstring> path;
  if (!ResolvePath(parent, subKey, &root, &path)) return ERROR_INVALID_PARAMETER;
  const LSTATUS status = WithRoot(root, true, [&](Node& tree, bool& changed) -> LSTATUS {
    Node* node = &tree;
    for (const auto& name : path) {
      auto& child = node->children[name];
      if (!child) {
        child = std::make_unique<Node>();
        // changed is set only for a new level, so creating an existing key rewrites nothing.
        changed = true;
      }
      node = child.get();
    }
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  Close();
  key_ = NewHandle(root, std::move(path));
  return ERROR_SUCCESS;
}

LSTATUS CRegKey::Open(HKEY parent, const std::wstring& subKey) {
  int root = 0;
  std::vector<std::wstring> path;
  if (!ResolvePath(parent, subKey, &root, &path)) return ERROR_INVALID_PARAMETER;
  // A read: the key must already exist, and nothing is created.
  const LSTATUS status = WithRoot(root, false, [&](Node& tree, bool&) -> LSTATUS {
    return Find(tree, path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  if (status != ERROR_SUCCESS) return status;
  Close();
  key_ = NewHandle(root, std::move(path));
  return ERROR_SUCCESS;
}

LSTATUS CRegKey::SetStringValue(const std::wstring& valueName, const std::wstring& value) {
  // Always marks the tree changed and saves, even when the stored value was already the same.
  return WithKey(key_, true, [&](Node& node, bool& changed) -> LSTATUS {
    if (valueName.empty()) {
      node.defaultValue = value;
    } else {
      node.values[valueName] = value;
    }
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS CRegKey::QueryStringValue(const std::wstring& valueName, std::wstring* value) const {
  // *value is written only when the value exists.
  return WithKey(key_, false, [&](Node& node, bool&) -> LSTATUS {
    if (valueName.empty()) {
      if (!node.defaultValue) return ERROR_FILE_NOT_FOUND;
      *value = *node.defaultValue;
      return ERROR_SUCCESS;
    }
    auto it = node.values.find(valueName);
    if (it == node.values.end()) return ERROR_FILE_NOT_FOUND;
    *value = it->second;
    return ERROR_SUCCESS;
  });
}

LSTATUS CRegKey::DeleteValue(const std::wstring& valueName) {
  return WithKey(key_, true, [&](Node& node, bool& changed) -> LSTATUS {
    if (valueName.empty()) {
      if (!node.defaultValue) return ERROR_FILE_NOT_FOUND;
      node.defaultValue.reset();
    } else if (node.values.erase(valueName) == 0) {
      return ERROR_FILE_NOT_FOUND;
    }
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS CRegKey::DeleteSubKey(const std::wstring& name) {
  // Only one level: a path is refused here, unlike RecurseDeleteKey.
  if (name.empty() || name.find(L'\\') != std::wstring::npos) return ERROR_INVALID_PARAMETER;
  return WithKey(key_, true, [&](Node& node, bool& changed) -> LSTATUS {
    auto it = node.children.find(name);
    if (it == node.children.end()) return ERROR_FILE_NOT_FOUND;
    // Values of the subkey don't stop the delete; only subkeys do.
    if (!it->second->children.empty()) return ERROR_ACCESS_DENIED;
    node.children.erase(it);
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS CRegKey::RecurseDeleteKey(const std::wstring& name) {
  int root = 0;
  std::vector<std::wstring> path;
  // Because name is non-empty, path holds at least one name beyond the key's own, so path.size() -
  // 1 can't underflow. Example: a key at A with name B\C gives the path A, B, C; the parent A\B is
  // found and C is erased with its subtree. If this key itself is gone, the result is
  // ERROR_FILE_NOT_FOUND, not ERROR_KEY_DELETED.
  if (name.empty() || !ResolvePath(key_, name, &root, &path)) return ERROR_INVALID_PARAMETER;
  return WithRoot(root, true, [&](Node& tree, bool& changed) -> LSTATUS {
    Node* parent = Find(tree, path, path.size() - 1);
    if (!parent) return ERROR_FILE_NOT_FOUND;
    if (parent->children.erase(path.back()) == 0) return ERROR_FILE_NOT_FOUND;
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS CRegKey::EnumKey(DWORD index, std::wstring* name) const {
  return WithKey(key_, false, [&](Node& node, bool&) -> LSTATUS {
    // Indexes follow CaseLess order, and each call reloads the file, so an index refers to the
    // tree as saved at that call.
    if (index >= node.children.size()) return ERROR_NO_MORE_ITEMS;
    *name = std::next(node.children.begin(), index)->first;
    return ERROR_SUCCESS;
  });
}

LSTATUS CRegKey::QuerySubKeyCount(DWORD* count) const {
  return WithKey(key_, false, [&](Node& node, bool&) -> LSTATUS {
    *count = static_cast<DWORD>(node.children.size());
    return ERROR_SUCCESS;
  });
}

std::wstring RegExportHive(HKEY root) {
  const int index = RootIndex(root);
  // Any other handle gives empty text. So does a root that can't be read, since the status of
  // WithRoot is dropped.
  if (index < 0) return {};
  std::wstring text;
  WithRoot(index, false, [&](Node& tree, bool&) -> LSTATUS {
    text = ToText(tree);
    return ERROR_SUCCESS;
  });
  return text;
}
