-- The twin of Main.hx: names counted in a table, names built on the fly read back, removals and a sum
-- over the keys; size() (set by the host) may give the number of rounds.
local rounds = size and size() or 200
local names = {}
for i = 0, 399 do names[i + 1] = "item" .. i end
local total, found, removed = 0, 0, 0
for round = 0, rounds - 1 do
  local counts = {}
  for i = 0, 1999 do
    local name = names[(i * 37 + round) % 400 + 1]
    if counts[name] ~= nil then counts[name] = counts[name] + 1
    else counts[name] = 1 end
  end
  for i = 0, 499 do
    local c = counts["item" .. (i * 3 + round % 7)]
    if c ~= nil then found = found + c end
  end
  for i = 0, 99 do
    local name = names[i * 4 + 1]
    if counts[name] ~= nil then
      counts[name] = nil
      removed = removed + 1
    end
  end
  for k in pairs(counts) do total = total + counts[k] end
end
print("hashmap " .. total .. " " .. found .. " " .. removed)
