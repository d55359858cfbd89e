# File reads from the emulated kernel driver's sysfs tree, served in-process through FUSE.
ventiq_add_bench(sim_hwmon_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SimHwmonBench.cpp
  LIBS ventiq_simhwmon)
