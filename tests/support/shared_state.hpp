#pragma once

#include <string>
#include <vector>

namespace xstest {

// Names of the on-demand shared arrays (internaldata) that are allocated
// now; every entry must leave this empty.
std::vector<std::string> allocated_shared_arrays();

}  // namespace xstest
