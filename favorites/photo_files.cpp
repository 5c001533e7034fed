/*
 * Derives a target's photo paths from its coordinate texts and asks the file system at each call:
 * the base joins the photo folder and two keys, and each candidate adds one of the five
 * extensions. Tests, launches and erases pass through IsPhotoPath first; an unusable key gives an
 * empty base.
 */
#include "favorites/photo_files.h"

#include "core/text_helpers.h"
#include "platform/utf16.h"
#include "platform/file_service.h"
#include "platform/program_folder.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::size_t kPhotoKeyLength = 8;
// The backslash belongs to the program's path form; IsPhotoPath compares a path's start against
// this whole text, separator included.
constexpr char kPhotoFolderName[] = "shoots\\";

// The record's size on the device, which the launch record carries.
constexpr std::uint32_t kShellExecuteInfoSize = 60;

bool IsControl(unsigned char c) { return c < 32 || c == 127; }

bool NameCharacterUsable(char c) { return c != '/' && c != '\\' && !IsControl(static_cast<unsigned char>(c)); }

}  // namespace

std::string PhotoKey(const std::string& text)
{
    // Trim first, then drop separators, then cut: "-33.856785" becomes "-33856785" (9 characters)
    // and is cut to "-3385678"; a text of only dots and commas gives an empty key, which is still
    // usable.
    std::string key = ReplaceChar(ReplaceChar(Trim(text), ',', ""), '.', "");
    if (key.size() > kPhotoKeyLength)
        key.resize(kPhotoKeyLength);
    return key;
}

bool PhotoKeyUsable(const std::string& key) { return std::all_of(key.begin(), key.end(), NameCharacterUsable); }

std::string PhotoFolder() { return platform::ExecutableFolder() + kPhotoFolderName; }

std::string PhotoBaseName(const std::string& latText, const std::string& lonText)
{
    const std::string latKey = PhotoKey(latText);
    const std::string lonKey = PhotoKey(lonText);
    // Either key unusable leaves the whole target without photos: the empty base is what every
    // caller here tests for.
    if (!PhotoKeyUsable(latKey) || !PhotoKeyUsable(lonKey))
        return {};
    return PhotoFolder() + latKey + lonKey;
}

bool IsPhotoPath(const std::string& path)
{
    const std::string folder = PhotoFolder();
    // The path must be strictly longer than the folder, so the folder itself (the base of two
    // empty texts) never passes.
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    // Only the part after the folder is checked, so the folder's own separators are allowed while
    // the file name may hold none.
    return std::all_of(path.begin() + static_cast<std::ptrdiff_t>(folder.size()), path.end(), NameCharacterUsable);
}

bool PhotoFileExists(const std::string& path)
{
    if (!IsPhotoPath(path))
        return false;
    const std::uint32_t attributes = GetFileAttributesW(platform::Widen(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool PhotoExistsFor(const std::string& latText, const std::string& lonText, const std::string& extension)
{
    const std::string base = PhotoBaseName(latText, lonText);
    if (base.empty())
        return false;
    // Only the exact text "*" means all; otherwise the dot is added here, so "jpg" tests base +
    // ".jpg" while ".jpg" would test base + "..jpg".
    if (extension == "*")
        return std::any_of(PhotoExtensions.begin(), PhotoExtensions.end(),
                           [&](const char* ext) { return PhotoFileExists(base + ext); });
    return PhotoFileExists(base + "." + extension);
}

std::string PhotoToLaunch(const std::string& latText, const std::string& lonText)
{
    const std::string base = PhotoBaseName(latText, lonText);
    if (base.empty())
        return {};
    // Every extension is tested and the last one found is taken, so a ".png"
    // is opened even when a ".jpg" of the same target exists.
    std::string chosen;
    for (const char* ext : PhotoExtensions) {
        if (PhotoFileExists(base + ext))
            chosen = base + ext;
    }
    return chosen;
}

bool LaunchPhotoFile(HWND owner, const std::string& path, std::function<void(bool ok)> ended)
{
    if (!IsPhotoPath(path))
        return false;
    const std::u16string file = platform::Widen(path);
    const std::u16string noParameters;
    SHELLEXECUTEINFO info;
    info.cbSize = kShellExecuteInfoSize;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = owner;
    info.lpVerb = nullptr;
    info.lpFile = file.c_str();
    info.lpParameters = noParameters.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    // The caller is not held: xdg-open is watched by the service's waiter
    // thread, which reports its end through `ended`. The service hands out no
    // process handle, so there is nothing to close.
    return ShellExecuteEx(&info, std::move(ended));
}

void DeletePhotoFiles(const std::string& base)
{
    if (base.empty())
        return;
    for (const char* ext : PhotoExtensions) {
        const std::string path = base + ext;
        if (!PhotoFileExists(path))
            continue;
        // The first failed erase stops the loop by throwing, with the system's error number kept
        // in the exception and its message in the text.
        if (!DeleteFileW(platform::Widen(path))) {
            const int error = static_cast<int>(GetLastError());
            throw EInOutError(error, "Cannot erase \"" + platform::ToLinuxPath(path) + "\": " +
                                         platform::SysErrorMessage(error));
        }
    }
}
