// A scratch folder that is the current directory for the length of one test
// and is removed, with everything in it, afterwards.
#pragma once
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

class ScratchDir {
public:
    ScratchDir()
    {
        namespace fs = std::filesystem;
        old_ = fs::current_path();
        std::random_device random;
        for (;;) {
            path_ = fs::temp_directory_path() / ("qhour-test-" + std::to_string(random()));
            std::error_code ec;
            if (fs::create_directory(path_, ec))
                break;
        }
        fs::current_path(path_);
    }
    ~ScratchDir()
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::current_path(old_, ec);
        // A read-only file must not keep its folder alive.
        for (auto &entry : fs::directory_iterator(path_, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path old_;
    std::filesystem::path path_;
};
