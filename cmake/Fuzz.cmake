# The clang/libFuzzer build of the engine's state loading.
