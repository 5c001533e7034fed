// A picture the user already has becomes a target's photo: copied into the
// photo folder under the target's base name, whole or not at all.
//
// No window here: the save-favourite window picks the file and asks before a
// photo is replaced; this only names and copies.
#pragma once

#include <string>

// The photo extension of a picked file's name in lower case (".jpg", ".jpeg",
// ".bmp", ".gif" or ".png"), whatever the letter case it is written in; ""
// when the name ends in none of them.
std::string PickedPhotoExtension(const std::string& fileName);

// The largest picture taken as a photo: 64 MiB, the most the photo window's
// JPEG loader reads. Phones and cameras write photos of a few MB, and even a
// 100-megapixel JPEG stays well under it; a file over it is no photo but a
// mistaken pick (a video, a disk image), whose copy would hold the window for
// seconds and fill the photo folder.
inline constexpr long long kMaxPhotoBytes = 64LL * 1024 * 1024;

enum class PhotoCopyFault {
    None,
    CannotRead,   // the picked file is missing, unreadable or not a plain file
    CannotWrite,  // the photo folder or the photo could not be written
    TooLarge,     // the picked file is over kMaxPhotoBytes (or grew past it meanwhile)
};

struct PhotoCopyResult {
    PhotoCopyFault fault = PhotoCopyFault::None;
    int error = 0;  // the system's error number of the failure
};

// Copies source (a Linux path) to destination (a photo path in the program's
// form, see IsPhotoPath) through a temporary file in the photo folder and a
// rename; the photo folder is made when missing (its parent must exist). An
// existing destination is replaced only by the complete copy: on any failure
// it stays as it was and no part of the copy is left behind.
//
// The temporary file is named ".<photo file name>.part-XXXXXX" (six letters or
// digits) and is locked while the copy runs. A copy killed part way leaves it
// unlocked; every copy first removes such leftovers of any photo from the photo
// folder (names of exactly that form, regular files, not locked by a copy under
// way) and nothing else.
PhotoCopyResult CopyPhotoFile(const std::string& source, const std::string& destination);

// True when name (without folder) has the form of a photo copy's temporary file.
bool IsPhotoCopyTemporaryName(const std::string& name);

// Erases every photo file of the base name other than `keep` (a photo path of
// that base name), in extension order; 0, or the error number of the first
// erase that failed (the others are still tried).
int RemoveOtherPhotos(const std::string& base, const std::string& keep);
