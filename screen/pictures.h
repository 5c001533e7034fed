// The main screen's side of the compiled-in pictures: registering them at start-up
// also forgets which compass picture was on show.
#pragma once

#include "platform/lcl/pictures.h"

// Run once at program start, before any window exists: empties CurrentPicture
// and fills the name table with the 86 registered pictures.
void RegisterPictures();
