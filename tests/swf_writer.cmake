# The SWF writer (tests/tools/swf_writer.cpp) compresses movie bodies and bitmap data with the system zlib.
target_link_libraries(lumo_testtools PUBLIC z)
