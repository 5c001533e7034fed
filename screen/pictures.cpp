/*
 * Registers the compiled-in pictures and forgets which compass picture is shown.
 */
#include "screen/pictures.h"

#include "core/shared_state.h"

void RegisterPictures()
{
    // Emptied so that ShowCompass loads its next picture instead of skipping it.
    CurrentPicture.clear();
    RegisterPictureResources();
}
