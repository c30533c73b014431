/*
 * Makes a new directory under the root named by XSECT_TEST_TMP, or under the system's temporary
 * directory when that is unset or empty, and deletes it with its contents on destruction.
 */
#include "tempdir.hpp"

#include <cstdlib>
#include <filesystem>
#include <random>

namespace xstest {

TempDir::TempDir() {
    namespace fs = std::filesystem;
    const char* base = std::getenv("XSECT_TEST_TMP");
    fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path() / "xsect-tests";
    fs::create_directories(root);
    std::random_device rd;
    for (;;) {
        fs::path p = root / ("t" + std::to_string(rd()));
        // create_directory returns false when the name already exists, so the loop draws another
        // number instead of sharing a directory.
        if (fs::create_directory(p)) {
            path = p.string();
            return;
        }
    }
}

TempDir::~TempDir() {
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

}  // namespace xstest
