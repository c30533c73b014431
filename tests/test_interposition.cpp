// A host that defines routines under the names of the library's own
// renumbering routines (as a Fortran "subroutine label" does) must not
// replace them: the library's calls stay inside the library.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "entry_call.hpp"
#include "meshes.hpp"

// The host's own routines of the same names; calling them is the fault.
extern "C" void label_() {
    std::fputs("the host's label_ was called by the library\n", stderr);
    std::abort();
}
extern "C" void number_() {
    std::fputs("the host's number_ was called by the library\n", stderr);
    std::abort();
}

TEST(Interposition, HostRoutinesOfTheSameNameDoNotReplaceTheLibrarys) {
    xstest::TempDir dir;
    xstest::EntryCall c;
    xstest::set_mesh(c, xstest::rectangle(2.0, 1.0, 4, 3, xstest::Elem::Q8));
    c.add_isotropic(70.0e9, 0.3, 2700.0);
    c.input_name = dir.file("sec");
    EXPECT_EQ(c.run(), "");
    EXPECT_NEAR(c.A(1, 1), 70.0e9 * 2.0, 1e-12 * 70.0e9 * 2.0);
}

// ... while every name stays exported from the library.
TEST(Interposition, TheLibraryStillExportsEveryName) {
    void* lib = dlopen(XSECT_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"label_", "number_", "rootls_", "diamtr_", "profil_", "isorti_",
                             "constitutivemodeling_",
                             // finiteelement::factorization and globaldatafun::damping_flag
                             "_ZN13finiteelement13factorizationEiN2xs4ViewIKiLi1EEENS1_IKlLi1EEENS1_"
                             "IdLi1EEENS1_IiLi1EEENS0_4TextE",
                             "_ZN13globaldatafun12damping_flagE"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    EXPECT_NE(dlsym(lib, "label_"), reinterpret_cast<void*>(&label_));
    dlclose(lib);
}
