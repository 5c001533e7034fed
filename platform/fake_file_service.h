// A file service for tests: files from a map (or a real temporary folder),
// erases that can be told to fail, and launches that are recorded, never run.
#pragma once

#include "platform/file_service.h"

#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class FakeFileService final : public FileService {
public:
    enum class Entry { File, ReadOnlyFile, Folder };
    enum class Files { FromMap, Real };

    // FromMap: the paths in `entries` are all that exist. Real: attributes and
    // erases go to the real file system (a test's temporary folder); only the
    // erase errors below and the launches are faked.
    explicit FakeFileService(Files files = Files::FromMap) : files_(files) {}

    std::uint32_t Attributes(const std::string& path, int& error) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        tested_.push_back(path);
        if (files_ == Files::Real)
            return real_.Attributes(path, error);
        auto it = entries.find(path);
        if (it == entries.end()) {
            error = ENOENT;
            return INVALID_FILE_ATTRIBUTES;
        }
        switch (it->second) {
        case Entry::Folder: return FILE_ATTRIBUTE_DIRECTORY;
        case Entry::ReadOnlyFile: return FILE_ATTRIBUTE_READONLY;
        case Entry::File: break;
        }
        return 0x80;  // a plain file
    }

    int Erase(const std::string& path) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        eraseAttempts_.push_back(path);
        if (auto failing = eraseErrors.find(path); failing != eraseErrors.end())
            return failing->second;
        int error = 0;
        if (files_ == Files::Real) {
            error = real_.Erase(path);
        } else {
            auto it = entries.find(path);
            if (it == entries.end())
                error = ENOENT;
            else if (it->second == Entry::Folder)
                error = EISDIR;
            else if (it->second == Entry::ReadOnlyFile)
                error = EACCES;
            else
                entries.erase(it);
        }
        if (error == 0)
            erased_.push_back(path);
        return error;
    }

    // A launch that was "started" ends at once, on the caller's thread, with
    // launchesSucceed.
    int Open(const Launch& launch, std::function<void(bool ok)> ended) override
    {
        bool succeed = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            launches_.push_back(launch);
            if (openError != 0)
                return openError;
            succeed = launchesSucceed;
        }
        if (ended)
            ended(succeed);
        return 0;
    }

    void AddFile(const std::string& path) { Set(path, Entry::File); }
    void AddReadOnlyFile(const std::string& path) { Set(path, Entry::ReadOnlyFile); }
    void AddFolder(const std::string& path) { Set(path, Entry::Folder); }

    std::vector<Launch> Launches() const { return Copy(launches_); }
    std::vector<std::string> Tested() const { return Copy(tested_); }          // attribute queries
    std::vector<std::string> EraseAttempts() const { return Copy(eraseAttempts_); }
    std::vector<std::string> Erased() const { return Copy(erased_); }          // successful erases

    std::map<std::string, Entry> entries;    // FromMap: the existing paths (Linux paths)
    std::map<std::string, int> eraseErrors;  // path -> error number its erase fails with
    int openError = 0;                       // what every launch answers (0: xdg-open started)
    bool launchesSucceed = true;             // how every started launch ends

private:
    void Set(const std::string& path, Entry entry)
    {
        std::lock_guard<std::mutex> guard(lock_);
        entries[path] = entry;
    }
    template <typename T>
    std::vector<T> Copy(const std::vector<T>& list) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return list;
    }

    Files files_;
    LinuxFileService real_;
    mutable std::mutex lock_;
    std::vector<Launch> launches_;
    std::vector<std::string> tested_;
    std::vector<std::string> eraseAttempts_;
    std::vector<std::string> erased_;
};

// Installs a fake file service for the lifetime of a scope.
class ScopedFakeFileService {
public:
    explicit ScopedFakeFileService(FakeFileService::Files files = FakeFileService::Files::FromMap)
        : service(files)
    {
        SetFileService(&service);
    }
    ~ScopedFakeFileService() { SetFileService(nullptr); }
    ScopedFakeFileService(const ScopedFakeFileService&) = delete;
    ScopedFakeFileService& operator=(const ScopedFakeFileService&) = delete;
    FakeFileService service;
};

}  // namespace platform
