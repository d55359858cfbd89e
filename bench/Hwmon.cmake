# The hwmon backend over a small tree of plain files: one engine tick against
# the file reads it makes, and the helper's setFanTarget through it.
ventiq_add_bench(hwmon_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HwmonBench.cpp
  LIBS ventiq_hwmon ventiq_helper ventiq_testing_engine ventiq_testing_sysfs)
