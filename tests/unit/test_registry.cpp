#include "platform/program_folder.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>

namespace {

const std::string kDriverKey = "\\System\\CurrentControlSet\\GPS Intermediate Driver";

// A program folder of its own for each test, with or without a registry file.
class RegistryFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qm-registry-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        platform::SetProgramFolderForTesting(folder_);
    }
    void TearDown() override
    {
        platform::SetProgramFolderForTesting("");
        std::filesystem::remove_all(folder_);
    }
    void Write(const std::string& text)
    {
        std::ofstream(folder_ + "/registry.txt", std::ios::binary) << text;
    }
    // What the GPS source control does when the driver will not open: the
    // integer IsEnabled under the driver's key, or nothing when that raises.
    static std::optional<std::int32_t> ProbeIsEnabled()
    {
        TRegistry reg;
        reg.RootKey = HKEY_LOCAL_MACHINE;
        reg.OpenKey(kDriverKey, false);
        try {
            return reg.ReadInteger("IsEnabled");
        } catch (const ERegistryException&) {
            return std::nullopt;
        }
    }
    std::string folder_;
};

TEST_F(RegistryFile, IsEnabledAsTheSourceControlReadsIt)
{
    struct Case {
        const char* file;
        std::optional<std::int32_t> expected;
    };
    const Case cases[] = {
        {"[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\GPS Intermediate Driver]\nIsEnabled = 0\n", 0},
        {"[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\GPS Intermediate Driver]\nIsEnabled = 1\n", 1},
        {"[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\GPS Intermediate Driver]\nOther = 0\n", std::nullopt},
        {"[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\GPS Intermediate Driver]\nIsEnabled = \"0\"\n", std::nullopt},
        // The key is missing: the read falls on the root key, which lacks the value.
        {"[HKEY_LOCAL_MACHINE\\System\\Other]\nIsEnabled = 0\n", std::nullopt},
        // ...unless the root key itself holds it.
        {"[HKEY_LOCAL_MACHINE]\nIsEnabled = 0\n", 0},
        // Names and paths in any case; CRLF line ends; a byte-order mark.
        {"\xEF\xBB\xBF[hkey_local_machine\\SYSTEM\\currentcontrolset\\gps intermediate driver]\r\nisenabled=0\r\n", 0},
        // The same path under the other root does not count.
        {"[HKEY_CURRENT_USER\\System\\CurrentControlSet\\GPS Intermediate Driver]\nIsEnabled = 0\n", std::nullopt},
    };
    for (const Case& c : cases) {
        Write(c.file);
        EXPECT_EQ(ProbeIsEnabled(), c.expected) << c.file;
    }
}

TEST_F(RegistryFile, NoFileMeansNoKeys)
{
    TRegistry reg;
    reg.RootKey = HKEY_LOCAL_MACHINE;
    EXPECT_FALSE(reg.OpenKey(kDriverKey, false));
    EXPECT_FALSE(reg.OpenKey(kDriverKey, true));  // nothing is ever created
    EXPECT_FALSE(reg.OpenKeyReadOnly("\\System"));
    EXPECT_FALSE(reg.ValueExists("IsEnabled"));
    EXPECT_THROW(reg.ReadInteger("IsEnabled"), ERegistryException);
    EXPECT_EQ(ProbeIsEnabled(), std::nullopt);
}

TEST_F(RegistryFile, MalformedLinesAreIgnoredAndTheRestIsRead)
{
    Write("Stray = 5\n"                                 // a value before any key
          "[HKEY_LOCAL_MACHINE\\A\n"                    // no closing bracket
          "Lost = 1\n"
          "[HKEY_NOWHERE\\A]\n"                         // unknown root
          "Lost = 2\n"
          "[HKEY_LOCAL_MACHINE\\A]\n"
          "; comment = 3\n"
          "# comment = 4\n"
          "no equals sign\n"
          "= 7\n"                                       // no name
          "Empty =\n"
          "Big = 2147483648\n"                          // beyond 32 bits
          "Small = -2147483648\n"
          "Hex = 0x10\n"
          "Float = 1.5\n"
          "Half = \"open\n"
          "Quoted = \"a = \"b\"\"\n"
          "Twice = 1\n"
          "Twice = 2\n"
          "\x01\xff\n"
          "[HKEY_LOCAL_MACHINE\\A\\\\B\\]\n"           // doubled and trailing separators
          "Deep = 9\n");
    TRegistry reg;
    reg.RootKey = HKEY_LOCAL_MACHINE;
    EXPECT_FALSE(reg.ValueExists("Stray"));
    ASSERT_TRUE(reg.OpenKey("\\A", false));
    for (const char* absent : {"Lost", "comment", "no equals sign", "Empty", "Big", "Hex", "Float", "Half"})
        EXPECT_FALSE(reg.ValueExists(absent)) << absent;
    EXPECT_EQ(reg.ReadInteger("Small"), INT32_MIN);
    EXPECT_EQ(reg.ReadString("Quoted"), "a = \"b\"");
    EXPECT_EQ(reg.ReadInteger("Twice"), 2);
    ASSERT_TRUE(reg.OpenKey("B", false));  // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "A\\B");
    EXPECT_EQ(reg.ReadInteger("Deep"), 9);
}

TEST_F(RegistryFile, KeysOpenCloseAndTypes)
{
    Write("[HKEY_LOCAL_MACHINE\\Software\\Quellmark\\gpsd]\n"
          "Host = \"gps.local\"\n"
          "Port = 2948\n");
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("\\Software\\Quellmark\\gpsd", false)) << "the default root is the current user";
    reg.RootKey = HKEY_LOCAL_MACHINE;
    EXPECT_TRUE(reg.OpenKey("\\Software", false)) << "a key's parents exist";
    EXPECT_FALSE(reg.OpenKey("Missing", false));
    EXPECT_EQ(reg.CurrentPath(), "Software") << "a failed open keeps the key that was open";
    ASSERT_TRUE(reg.OpenKey("Quellmark\\gpsd", false));
    EXPECT_EQ(reg.ReadString("host"), "gps.local");
    EXPECT_EQ(reg.ReadInteger("PORT"), 2948);
    EXPECT_THROW(reg.ReadInteger("Host"), ERegistryException);
    EXPECT_THROW(reg.ReadString("Port"), ERegistryException);
    EXPECT_EQ(reg.ReadString("Missing"), "");
    reg.CloseKey();
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_FALSE(reg.ValueExists("Port"));
}

// "[HKEY_LOCAL_MACHINE\a\a...\a]" with the given number of parts, each part
// the given text.
std::string DeepKeyLine(std::size_t parts, const std::string& part = "a")
{
    std::string line = "[HKEY_LOCAL_MACHINE";
    for (std::size_t i = 0; i < parts; ++i)
        line += "\\" + part;
    return line + "]\n";
}

std::string DeepPath(std::size_t parts, const std::string& part = "a")
{
    std::string path;
    for (std::size_t i = 0; i < parts; ++i)
        path += "\\" + part;
    return path;
}

TEST_F(RegistryFile, KeyPathsBeyondTheLimitsCountAsNoKeys)
{
    using platform::MaxKeyDepth;
    using platform::MaxKeyPathLength;
    // A path below the root of that many characters in 64 parts.
    const auto longPath = [](std::size_t length) {
        std::string path;
        for (int i = 0; i < 63; ++i)
            path += "\\" + std::string(15, 'p');
        return path + "\\" + std::string(length - path.size(), 'p');
    };
    const std::string longPart(15, 'p');
    struct Case {
        const char* what;
        std::string keyLine;
        std::string path;
        bool found;
    };
    const Case cases[] = {
        {"as deep as allowed", DeepKeyLine(MaxKeyDepth), DeepPath(MaxKeyDepth), true},
        {"one part deeper", DeepKeyLine(MaxKeyDepth + 1), DeepPath(MaxKeyDepth + 1), false},
        {"as long as allowed", "[HKEY_LOCAL_MACHINE" + longPath(MaxKeyPathLength) + "]\n", longPath(MaxKeyPathLength), true},
        {"one character longer", "[HKEY_LOCAL_MACHINE" + longPath(MaxKeyPathLength + 1) + "]\n",
         longPath(MaxKeyPathLength + 1), false},
        {"doubled separators count in the length", "[HKEY_LOCAL_MACHINE\\" + std::string(MaxKeyPathLength, '\\') + "a]\n",
         "\\a", false},
        {"tens of thousands of parts", DeepKeyLine(20000), DeepPath(20000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("[HKEY_LOCAL_MACHINE\\Before]\nA = 1\n" + c.keyLine + "Deep = 2\n[HKEY_LOCAL_MACHINE\\After]\nB = 3\n");
        TRegistry reg;
        reg.RootKey = HKEY_LOCAL_MACHINE;
        EXPECT_EQ(reg.OpenKey(c.path, false), c.found);
        if (c.found) {
            EXPECT_EQ(reg.ReadInteger("Deep"), 2);
        } else {
            // Neither the key nor its parents, and its value went nowhere.
            EXPECT_FALSE(reg.OpenKey("\\a", false));
            EXPECT_FALSE(reg.OpenKey("\\" + longPart, false));
            EXPECT_FALSE(reg.ValueExists("Deep"));
        }
        // The lines around it read as always.
        ASSERT_TRUE(reg.OpenKey("\\Before", false));
        EXPECT_EQ(reg.ReadInteger("A"), 1);
        ASSERT_TRUE(reg.OpenKey("\\After", false));
        EXPECT_EQ(reg.ReadInteger("B"), 3);
        EXPECT_FALSE(reg.ValueExists("Deep"));
    }
}

// Every key is made once, however often and however deep the file names it.
TEST_F(RegistryFile, EachKeyIsHeldOnce)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += DeepKeyLine(platform::MaxKeyDepth) + "V = " + std::to_string(i) + "\n";
    const platform::RegistryData data = platform::RegistryData::Parse(text);
    EXPECT_EQ(data.KeyCount(), 2 + platform::MaxKeyDepth);
    const auto* values = data.Find(HKEY_LOCAL_MACHINE, DeepPath(platform::MaxKeyDepth));
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(std::get<std::int32_t>(values->at("v")), 99);
}

TEST_F(RegistryFile, AFileLargerThanTheLimitGivesNoKeys)
{
    const std::string head = "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\GPS Intermediate Driver]\nIsEnabled = 0\n";
    for (const std::size_t size : {platform::MaxFileSize, platform::MaxFileSize + 1}) {
        SCOPED_TRACE(size);
        // Padding: comment lines up to the size.
        std::string text = head;
        while (text.size() < size)
            text += std::string(std::min<std::size_t>(size - text.size(), 80) - 1, ';') + "\n";
        ASSERT_EQ(text.size(), size);
        Write(text);
        EXPECT_EQ(ProbeIsEnabled(), size <= platform::MaxFileSize ? std::optional<std::int32_t>(0) : std::nullopt);
        EXPECT_EQ(platform::RegistryData::Parse(text).Find(HKEY_LOCAL_MACHINE, kDriverKey) != nullptr,
                  size <= platform::MaxFileSize);
    }
}

}  // namespace

namespace {

TEST_F(RegistryFile, APipeCountsAsNoFileAndIsNeverWaitedOn)
{
    ASSERT_EQ(::mkfifo((folder_ + "/registry.txt").c_str(), 0644), 0);
    // In a child, so that a read that waits for a writer fails the test
    // instead of hanging it.
    const pid_t child = ::fork();
    if (child == 0)
        std::_Exit(ProbeIsEnabled() == std::nullopt ? 0 : 1);
    int status = -1;
    for (int waited = 0; waited < 3000 && ::waitpid(child, &status, WNOHANG) != child; ++waited)
        ::usleep(10000);
    if (!WIFEXITED(status)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        FAIL() << "the registry read waited on the pipe";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
