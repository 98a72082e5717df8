#pragma once
// The one way a unit test gets a folder of its own: a fresh folder under the test's temporary
// directory, removed with everything in it when the ScratchDir goes, whatever permissions the
// test left on what it holds. A test or a fixture holds one as a local or a member; a test that
// runs the code under test in the current directory calls Enter, and the directory it left
// comes back before the folder is removed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (std::filesystem::path(testing::TempDir()) / "scratch-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "no scratch folder";
        }
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!left_.empty()) {
            std::filesystem::current_path(left_, ignored);
        }
        MakeRemovable(path_);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

    // Makes the folder the current directory until the ScratchDir goes.
    void Enter() {
        std::error_code error;
        left_ = std::filesystem::current_path(error);
        std::filesystem::current_path(path_, error);
        if (error) {
            ADD_FAILURE() << "cannot enter " << path_ << ": " << error.message();
        }
    }

  private:
    // Gives the owner every permission on `folder` and on each folder below it, so that all
    // of it can be listed and removed.
    static void MakeRemovable(const std::filesystem::path& folder) {
        std::error_code error;
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            std::error_code ignored;
            if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
                MakeRemovable(entry->path());
            }
        }
    }

    std::filesystem::path path_;
    std::filesystem::path left_;  // the current directory before Enter
};
