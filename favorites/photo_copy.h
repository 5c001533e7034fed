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

enum class PhotoCopyFault {
    None,
    CannotRead,   // the picked file is missing, unreadable or not a plain file
    CannotWrite,  // the photo folder or the photo could not be written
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
PhotoCopyResult CopyPhotoFile(const std::string& source, const std::string& destination);
