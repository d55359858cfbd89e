# The sensor list of a real Mac, on the emulated kernel drivers.
ventiq_add_bench(machine_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MachineBench.cpp
  LIBS ventiq_machine ventiq_testing_sim)
target_compile_definitions(machine_bench PRIVATE VENTIQ_SMCSIM_PATH="$<TARGET_FILE:ventiq-smcsim>")
add_dependencies(machine_bench ventiq-smcsim)
