# Builds the two probes of the layer table in the build folder BUILD: the
# allowed include must build, the upward one must fail on that include.
function(build_probe probe result_var output_var)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target layer_probe_${probe}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

build_probe(allowed result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "A lines file could not include the folders below it:\n${output}")
endif()
build_probe(upward result output)
if(result EQUAL 0)
  message(FATAL_ERROR "A lines file included commands/transform_file.h: the layer table does not hold")
endif()
if(NOT output MATCHES "commands/transform_file\\.h")
  message(FATAL_ERROR "The upward include failed, but not on the include itself:\n${output}")
endif()
message(STATUS "An include from lines up to commands does not build, as the layer table says")
