// The settings file is edited by hand and may hold anything: reading it, and
// rewriting it after a change, must neither crash nor lose the other keys.
#include "core/ini_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string ScratchFile()
{
    return "/tmp/quellmark-fuzz-ini-" + std::to_string(getpid()) + ".ini";
}

void WriteAll(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = ScratchFile();
    WriteAll(path, data, size);

    TIniFile ini(path);
    StringArray keys;
    ini.ReadSection("settaggi", keys);
    const std::string port = ini.ReadString("settaggi", "comport", "");
    const int english = ini.ReadInteger("settaggi", "english", 0);
    const double lat = ini.ReadFloat("positions", "latitude", 0);
    (void)english;
    (void)lat;
    StringArray favourites;
    ini.ReadSection("favorites", favourites);

    // A write to another key keeps what the first read saw.
    ini.WriteString("positions", "longitude", "9.189982");
    TIniFile again(path);
    if (again.ReadString("settaggi", "comport", "") != port)
        std::abort();
    StringArray favouritesAgain;
    again.ReadSection("favorites", favouritesAgain);
    if (favouritesAgain != favourites)
        std::abort();
    if (again.ReadString("positions", "longitude", "") != "9.189982")
        std::abort();
    std::remove(path.c_str());
    return 0;
}
