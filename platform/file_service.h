// Files and the user's own programs: the attribute test, the erase, and the
// hand-over of a file to the program the desktop associates with its type.
//
// The program names files with "\" separators; they become "/" here, at the
// boundary to Linux, and nowhere else.
//
// - GetFileAttributesW: stat (links followed). INVALID_FILE_ATTRIBUTES (-1) for
//   a missing path; FILE_ATTRIBUTE_DIRECTORY for a folder; a file without any
//   write permission bit is FILE_ATTRIBUTE_READONLY, any other file
//   FILE_ATTRIBUTE_NORMAL.
// - DeleteFileW: unlink. Fails for a missing path, a folder, and a read-only
//   file: a file without any write permission bit is refused even where the
//   process could unlink it (as root), so a photo the user protected stays.
// - ShellExecuteEx: starts `xdg-open FILE` with an argument vector (the file is
//   one argument; no shell ever sees it) through StartProgram (spawn.h) and
//   returns without waiting for it; its waiter thread reaps the child. Whoever
//   needs to know how xdg-open ended (it exits non-zero, 3, when nothing can
//   open the file) passes `ended`, which the waiter thread calls.
//
// A failed call leaves the operating system's error number for GetLastError
// (per thread); SysErrorMessage turns it into the system's text.
//
// Everything goes through a replaceable FileService; FakeFileService
// (fake_file_service.h) stands in for it in tests.
#pragma once

#include "platform/message_box.h"  // HWND

#include <cstdint>
#include <functional>
#include <string>

using HANDLE = void*;

inline constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;  // -1
inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;

// ShellExecuteEx: fMask and nShow values the program uses.
inline constexpr std::uint32_t SEE_MASK_NOCLOSEPROCESS = 0x40;
inline constexpr int SW_SHOWNORMAL = 1;

// The launch record, with the fields the program fills. Texts are
// NUL-terminated UTF-16; a null verb is the default verb ("open").
struct SHELLEXECUTEINFO {
    std::uint32_t cbSize = 0;  // the record's size on the device, 60; carried, not checked
    std::uint32_t fMask = 0;
    HWND hwnd = nullptr;       // the owner; xdg-open takes none
    const char16_t* lpVerb = nullptr;
    const char16_t* lpFile = nullptr;
    const char16_t* lpParameters = nullptr;  // must be null or empty: xdg-open takes one argument
    const char16_t* lpDirectory = nullptr;   // the started program's working folder, when given
    int nShow = 0;                           // xdg-open leaves the window to the started program
    HANDLE hProcess = nullptr;  // always null: the waiter thread owns the child, nothing to close
};

namespace platform {

// What a launch asked for, as Linux texts.
struct Launch {
    std::string verb;       // "" for the default verb
    std::string file;       // a Linux path (or a link such as "https:...")
    std::string parameters;
    std::string directory;  // "" when none was given
};

class FileService {
public:
    virtual ~FileService() = default;
    // Attribute bits of a Linux path, or INVALID_FILE_ATTRIBUTES with *error set.
    virtual std::uint32_t Attributes(const std::string& path, int& error) = 0;
    // Erases a file; 0 or the error number.
    virtual int Erase(const std::string& path) = 0;
    // Hands a file (or link) to the user's associated program; 0 when xdg-open
    // was started, else the error number. When it was started and `ended` is
    // given, `ended` runs once xdg-open has ended, on whatever thread saw the
    // end, with whether it succeeded.
    virtual int Open(const Launch& launch, std::function<void(bool ok)> ended) = 0;
};

// stat, unlink, and xdg-open through StartProgram.
class LinuxFileService final : public FileService {
public:
    std::uint32_t Attributes(const std::string& path, int& error) override;
    int Erase(const std::string& path) override;
    // An absolute path must name a readable file; anything else (a link) is
    // passed as it stands. Succeeds when xdg-open has been started; `ended`
    // runs on its waiter thread.
    int Open(const Launch& launch, std::function<void(bool ok)> ended) override;
};

FileService& CurrentFileService();
void SetFileService(FileService* service);  // nullptr goes back to the Linux one

// The system's text for an error number ("Permission denied").
std::string SysErrorMessage(int error);

}  // namespace platform

// INVALID_FILE_ATTRIBUTES when the path does not exist, else its attribute bits.
std::uint32_t GetFileAttributesW(const std::u16string& path);
// True when the file was erased.
bool DeleteFileW(const std::u16string& path);
// True when xdg-open was started on the file; fills hProcess (with null).
// False for a null record or a null or empty lpFile, and when xdg-open could
// not be started. `ended`, when given and the call succeeded, runs once
// xdg-open has ended, on its waiter thread (not the caller's), with true when
// it exited with 0: false means the file was not opened after all.
bool ShellExecuteEx(SHELLEXECUTEINFO* info, std::function<void(bool ok)> ended = {});
// The error number of this thread's last failed call above; 0 when none failed.
std::uint32_t GetLastError();
