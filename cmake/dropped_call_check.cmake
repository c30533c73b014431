# Decides whether the C++ compiler, with this build's flags, needs
# -fno-ipa-pure-const -fno-ipa-modref to keep the call in
# dropped_call_check.cpp, and adds both flags only then.
include(CheckCXXSourceRuns)

function(xsect_dropped_call_check)
  set(flags -fno-ipa-pure-const -fno-ipa-modref)
  string(JOIN " " text ${flags})
  set(what "Dropped-call check (GCC 12 pure-const/modref)")
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      message(STATUS "${what}: cannot run when cross-compiling, no workaround for this compiler")
      return()
    endif()
    set(why "cannot run when cross-compiling, so the build adds ${text} to be safe")
  else()
    # The flags of the configuration being built, not those of Debug; run
    # again on every configure, as the flags may have changed.
    set(CMAKE_TRY_COMPILE_CONFIGURATION ${CMAKE_BUILD_TYPE})
    set(CMAKE_REQUIRED_QUIET ON)
    file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/dropped_call_check.cpp source)
    unset(XSECT_CALL_KEPT CACHE)
    check_cxx_source_runs("${source}" XSECT_CALL_KEPT)
    if(XSECT_CALL_KEPT)
      message(STATUS "${what}: passed, no workaround needed")
      return()
    endif()
    set(CMAKE_REQUIRED_FLAGS ${text})
    unset(XSECT_CALL_KEPT_WORKAROUND CACHE)
    check_cxx_source_runs("${source}" XSECT_CALL_KEPT_WORKAROUND)
    if(NOT XSECT_CALL_KEPT_WORKAROUND)
      message(FATAL_ERROR "${what}: ${CMAKE_CXX_COMPILER} drops a call it must keep "
                          "(cmake/dropped_call_check.cpp), also with ${text}; "
                          "use other optimisation flags or another compiler")
    endif()
    string(CONCAT why "this compiler drops the call with the build's flags, so the build adds "
                      "${text}; with them it keeps the call and the build is sound")
  endif()
  message(STATUS "${what}: ${why}")
  foreach(f ${flags})
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${f}>)
  endforeach()
endfunction()

xsect_dropped_call_check()
