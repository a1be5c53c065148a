#include "host/windows/tree_deletion.h"

#include <windows.h>

#include <winternl.h>

#include <utility>
#include <vector>

namespace orv::host::win {

namespace {

constexpr int kMaxDepth = 64;
constexpr ACCESS_MASK kEntryAccess =
    DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  ~Handle() {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle& operator=(Handle&& other) noexcept {
    std::swap(h_, other.h_);
    return *this;
  }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

// `name` inside the folder `parent`, the entry itself even when it is a reparse point.
HANDLE OpenRelative(HANDLE parent, std::wstring_view name, ACCESS_MASK access) {
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.data());
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK status{};
  HANDLE handle = nullptr;
  const NTSTATUS result = NtCreateFile(
      &handle, access, &attributes, &status, nullptr, 0,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
      FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr,
      0);
  return result >= 0 ? handle : nullptr;
}

DWORD AttributesOf(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof(info))) {
    return INVALID_FILE_ATTRIBUTES;
  }
  return info.FileAttributes;
}

bool IsRealFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

std::vector<std::wstring> EntriesOf(HANDLE folder) {
  std::vector<std::wstring> names;
  alignas(8) unsigned char buffer[16384];
  FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(folder, kind, buffer, sizeof(buffer))) {
    kind = FileFullDirectoryInfo;
    for (auto* entry = reinterpret_cast<FILE_FULL_DIR_INFO*>(buffer);;
         entry = reinterpret_cast<FILE_FULL_DIR_INFO*>(reinterpret_cast<unsigned char*>(entry) +
                                                       entry->NextEntryOffset)) {
      const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.emplace_back(name);
      if (entry->NextEntryOffset == 0) break;
    }
  }
  return names;
}

bool DeleteByHandle(HANDLE handle, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = (attributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof(basic));
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof(disposition)) != 0;
}

bool DeleteEntry(HANDLE parent, const std::wstring& name, int depth);

bool DeleteContents(HANDLE folder, int depth) {
  bool all = true;
  for (const std::wstring& name : EntriesOf(folder)) all = DeleteEntry(folder, name, depth) && all;
  return all;
}

bool DeleteEntry(HANDLE parent, const std::wstring& name, int depth) {
  Handle entry(OpenRelative(parent, name, kEntryAccess));
  if (!entry) return false;
  const DWORD attributes = AttributesOf(entry.get());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  bool contents = true;
  if (IsRealFolder(attributes)) {
    if (depth >= kMaxDepth) return false;
    contents = DeleteContents(entry.get(), depth + 1);
  }
  return DeleteByHandle(entry.get(), attributes) && contents;
}

}  // namespace

bool DeleteTreeBelow(const std::wstring& base, std::initializer_list<std::wstring_view> chain) {
  if (chain.size() == 0) return false;
  Handle folder(CreateFileW(base.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder || !IsRealFolder(AttributesOf(folder.get()))) return false;
  const std::wstring_view* last = chain.end() - 1;
  for (const std::wstring_view* step = chain.begin(); step != last; ++step) {
    Handle next(OpenRelative(folder.get(), *step, FILE_LIST_DIRECTORY | SYNCHRONIZE));
    if (!next || !IsRealFolder(AttributesOf(next.get()))) return false;
    folder = std::move(next);
  }
  return DeleteEntry(folder.get(), std::wstring(*last), 0);
}

}  // namespace orv::host::win
