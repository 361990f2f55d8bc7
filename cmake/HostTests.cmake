# Host-level tests: filled in with the VST3 hosting test target.
