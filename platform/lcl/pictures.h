// The pictures compiled into the program, looked up by their exact names.
//
// Every picture is a complete Windows BMP file drawn at build time (tools/artgen)
// and compiled in with the Qt resource system. RegisterPictureResources builds
// the name table once at start-up; after that a picture is found by its exact name only
// ("radar_88_88 1" with a blank, "bussola_good_0" .. "bussola_good_31", ...).
#pragma once

#include <QByteArray>
#include <QImage>

#include <stdexcept>
#include <string>

// Raised when a picture is asked for by a name that is not registered.
class EResNotFound : public std::runtime_error {
public:
    explicit EResNotFound(const std::string& name);
    const std::string& Name() const noexcept { return name_; }

private:
    std::string name_;
};

// Run once at program start, before any window exists: fills the name table
// with the 86 registered pictures.
void RegisterPictureResources();

// The registered BMP file bytes of a picture; throws EResNotFound for an unknown name.
QByteArray PictureBytes(const std::string& name);

// The picture decoded from its BMP bytes; throws EResNotFound for an unknown name.
QImage PictureByName(const std::string& name);

// The two pictures that belong to the main window's layout only and have no name:
// the PHOTO button's face (102 x 50) and the window icon (32 x 32).
QImage PhotoButtonPicture();
QImage WindowIconPicture();

// The pictures of the secondary windows' layouts, also without names: the
// save-favourite window's Rec button (102 x 50; its Photo button is the PHOTO
// button's face), and the favourites window's choose and delete tiles (70 x 70)
// and delete-photo icon (35 x 35).
QImage RecButtonPicture();
QImage ChooseTilePicture();
QImage DeleteTilePicture();
QImage DeletePhotoTilePicture();
