# The history: recording one tick, the memory of a full day, and opening the
# History window over a full day until its first paint.
if(TARGET ventiq_windows)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  ventiq_add_bench(history_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/HistoryBench.cpp
    LIBS ventiq_windows ventiq_history ventiq_testing_engine)
endif()
