# CTest registration of the state fuzzer run.
