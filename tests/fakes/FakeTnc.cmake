# FakeTnc: WA8DED host-mode firmware behind a pty, a Unix socket or an
# in-memory transport, for driver and whole-terminal tests.
add_library(vantrelle_faketnc STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FakeTnc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FakeTncEngine.cpp
)
target_include_directories(vantrelle_faketnc PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vantrelle_faketnc PUBLIC vantrelle_driver vantrelle_fakes Threads::Threads util)
