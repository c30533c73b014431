# Runs the example from a folder of its own with a results folder as its
# argument: every file goes there, none into the folder it runs from.
# Variables: EXAMPLE (the program), WORK.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/cwd)
execute_process(COMMAND ${EXAMPLE} ${WORK}/results WORKING_DIRECTORY ${WORK}/cwd
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the example failed (${rc}):\n${out}\n${err}")
endif()
foreach(f box.opt box.v0 box.v1S box.v22)
  if(NOT EXISTS ${WORK}/results/${f})
    message(FATAL_ERROR "the example wrote no ${f} into its results folder")
  endif()
endforeach()
file(GLOB left ${WORK}/cwd/*)
if(left)
  message(FATAL_ERROR "the example wrote into the folder it ran from: ${left}")
endif()
