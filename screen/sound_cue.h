// The program folder, and the short sounds that mark START, STOP and a
// recorded target.
#pragma once

#include <string>

// The folder that holds the program's executable: absolute, ending with "/".
std::string ProgramFolder();

// Plays the wave file `name` (relative to the program folder, "\" separated,
// e.g. "sounds\start.WAV") and returns when it has ended. A missing or
// unplayable file plays nothing and is not reported.
void PlaySoundCue(const std::string& name);
