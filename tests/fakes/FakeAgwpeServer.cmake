# FakeAgwpeServer: an AGWPE server on loopback for the AGWPE driver tests.
add_library(vantrelle_fakeagwpe STATIC ${CMAKE_CURRENT_LIST_DIR}/FakeAgwpeServer.cpp)
target_include_directories(vantrelle_fakeagwpe PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vantrelle_fakeagwpe PUBLIC vantrelle_fakes Threads::Threads)
