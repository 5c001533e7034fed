// Photo files: a target's photos are plain image files in "shoots\" inside
// the program folder, named after the target's two coordinate texts. There is
// no index: every answer comes from the file system at the moment of the call.
//
// A photo belongs to the texts, not to a name: two targets whose texts give the
// same keys share their photos.
//
// Names that cannot stay inside the photo folder: a key that holds "/", "\" or
// a control character (codes 0 to 31 and 127) would reach another folder or
// make a name no one can type, so such a target has no photo at all. Its base
// name is empty, and nothing is tested, opened or erased for it.
//
// Extensions are tested and erased exactly in lower case; "X.JPG" is not a photo.
//
// No window here: the windows' PHOTO button, preview and commands call these.
#pragma once

#include "platform/message_box.h"  // HWND

#include <array>
#include <functional>
#include <stdexcept>
#include <string>

// A photo file that could not be erased; the text is the system's error.
class EInOutError : public std::runtime_error {
public:
    EInOutError(int errorCode, const std::string& message) : std::runtime_error(message), ErrorCode(errorCode) {}
    int ErrorCode;  // the operating system's error number
};

// Every photo of a target is one of these, always tested in this order.
inline constexpr std::array<const char*, 5> PhotoExtensions = {".jpg", ".jpeg", ".bmp", ".gif", ".png"};

// The key of one coordinate text: trimmed (codes 0 to 32 at both ends), every
// "," and "." removed, then the first 8 characters. "45.464203" and "45,464203"
// both give "45464203"; "-33.856785" gives "-3385678".
std::string PhotoKey(const std::string& text);

// False when the key holds a path separator ("/" or "\") or a control
// character: a name made from it could leave the photo folder.
bool PhotoKeyUsable(const std::string& key);

// The program folder followed by "shoots\".
std::string PhotoFolder();

// PhotoFolder() + PhotoKey(latitude text) + PhotoKey(longitude text), latitude
// first; "" when either key is not usable (no photo for that target). With
// both texts empty the base name is the photo folder itself.
std::string PhotoBaseName(const std::string& latText, const std::string& lonText);

// True when path is the photo folder followed by a file name without "/", "\"
// or control characters: the only paths this unit tests, opens or erases.
// Callers that write a photo check their path with it too.
bool IsPhotoPath(const std::string& path);

// True when path (a photo path, see IsPhotoPath) names an existing file; a
// folder never counts, and nothing outside the photo folder is even tested.
bool PhotoFileExists(const std::string& path);

// For the target with these texts: extension "*" (exactly) is true when any of
// the five photo files exists; any other text e is whether base + "." + e
// exists (e without its dot, in the case it is written: "jpg").
bool PhotoExistsFor(const std::string& latText, const std::string& lonText, const std::string& extension);

// The photo to hand to the system for these texts: of the five files, the last
// existing one in extension order (a ".png" beats a ".jpg"); "" when none.
std::string PhotoToLaunch(const std::string& latText, const std::string& lonText);

// Hands the photo file to the program the system associates with its type,
// owned by `owner`, without waiting for it. True when xdg-open was started;
// false when it could not be, and for a path that is not a photo path
// (nothing is started then). After a true, `ended` (when given) runs once
// xdg-open has ended, on its waiter thread and not the caller's, with false
// when nothing could open the file: that failure too is the user's to hear.
bool LaunchPhotoFile(HWND owner, const std::string& path, std::function<void(bool ok)> ended = {});

// Erases each existing photo file of the base name, in extension order. A
// failed erase raises EInOutError at once: the files before it are gone, the
// ones after it are not tried. Missing files are skipped silently; an empty or
// unusable base name erases nothing.
void DeletePhotoFiles(const std::string& base);
