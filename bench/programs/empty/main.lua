-- The twin of Main.hx: one line, the interpreter's own start-up and close.
print("empty " .. (size and size() or 0))
