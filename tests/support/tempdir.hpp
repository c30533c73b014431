#pragma once

#include <string>

namespace xstest {

// Fresh directory for the files of one test; removed by the destructor.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    std::string file(const std::string& name) const { return path + "/" + name; }
};

}  // namespace xstest
