#include "screen/sound_cue.h"

#include "platform/program_folder.h"
#include "platform/sound.h"
#include "platform/utf16.h"

#include <filesystem>
#include <system_error>

std::string ProgramFolder()
{
    return platform::ExecutableFolder();
}

void PlaySoundCue(const std::string& name)
{
    // The expanded path: absolute, with "." and ".." resolved, as a Linux path.
    const std::filesystem::path given(platform::ToLinuxPath(ProgramFolder() + name));
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(given, ec);
    if (ec)
        full = given;
    PlaySoundW(platform::Widen(full.lexically_normal().string()), 0, 0);  // the result does not matter
}
