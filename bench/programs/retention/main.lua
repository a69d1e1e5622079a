-- Retention: a linked list of nodes, each with a small array, keeps L MB live (L = 1, 4, 16, 64) while
-- short-lived objects and small arrays are made; every 64th array replaces the array of a node. Prints the
-- milliseconds per million allocations for each L (from os.clock) and a checksum.
local NODES_PER_MB, ALLOCATIONS = 5000, 2000000
for _, mb in ipairs({1, 4, 16, 64}) do
  local count = mb * NODES_PER_MB
  local nodes, head = {}, nil
  for i = 0, count - 1 do
    head = {next = head, value = i, data = {i, i + 1}}
    nodes[i + 1] = head
  end
  local start = os.clock()
  local sum, seed = 0, 12345
  for i = 0, (ALLOCATIONS >> 1) - 1 do
    local p = {x = i & 1023, y = i & 511}
    local a = {p.x, p.y, 3}
    sum = (sum + a[1] + a[2] + #a) & 0xFFFFFF
    if i & 63 == 0 then
      seed = (seed * 75 + 74) % 65537
      nodes[seed % count + 1].data = a
    end
  end
  local ms = (os.clock() - start) * 1000
  local n, walked = head, 0
  while n do
    walked = walked + (n.data[2] & 1)
    n = n.next
  end
  print("retention " .. mb .. " " .. ms * 1000000 / ALLOCATIONS .. " " .. sum .. " " .. walked)
end
