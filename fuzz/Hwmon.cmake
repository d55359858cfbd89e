# The hwmon backend over file contents a driver or a hostile tree can return.
ventiq_add_fuzzer(fuzz_hwmon_files
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/HwmonFilesFuzzer.cpp
          ${PROJECT_SOURCE_DIR}/hwmon/SysfsRoot.cpp ${PROJECT_SOURCE_DIR}/hwmon/HwmonDevice.cpp
          ${PROJECT_SOURCE_DIR}/hwmon/HwmonSMC.cpp ${PROJECT_SOURCE_DIR}/hwmon/ForcedFanStore.cpp
          ${PROJECT_SOURCE_DIR}/platform/AtomicFile.cpp
          ${PROJECT_SOURCE_DIR}/smc/SMCConnection.cpp ${PROJECT_SOURCE_DIR}/smc/SMCError.cpp
          ${PROJECT_SOURCE_DIR}/smc/SMCReading.cpp ${PROJECT_SOURCE_DIR}/smc/SMCValue.cpp
          ${PROJECT_SOURCE_DIR}/smc/SMCKeyDataT.cpp ${PROJECT_SOURCE_DIR}/smc/FourCC.cpp
          ${PROJECT_SOURCE_DIR}/smc/Utf8.cpp)
target_include_directories(fuzz_hwmon_files PRIVATE ${PROJECT_SOURCE_DIR})
