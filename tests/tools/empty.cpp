// Keeps the test-tool library non-empty.
