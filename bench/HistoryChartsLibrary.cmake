# The History window's charts drawn with Qt Charts instead of its own chart
# view, over the same full day, to weigh the library against drawing them
# ourselves. Built only where Qt Charts is installed (qt6-charts-dev and
# libqt6opengl6-dev, which its CMake package needs); the
# application does not use it.
if(TARGET ventiq_windows)
  find_package(Qt6 QUIET COMPONENTS Charts)
  if(TARGET Qt6::Charts)
    ventiq_add_bench(history_qtcharts_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/HistoryChartsLibraryBench.cpp
      LIBS ventiq_history Qt6::Charts Qt6::Widgets)
  else()
    message(STATUS "history_qtcharts_bench skipped: Qt Charts (qt6-charts-dev, libqt6opengl6-dev) is not installed")
  endif()
endif()
