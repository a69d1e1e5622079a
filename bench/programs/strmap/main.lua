-- A string-keyed map: a table counting keys built on the fly, with deletes, lookups of absent keys and a
-- sum over its entries.
local sum, found, removed = 0, 0, 0
for round = 0, 39 do
  local counts = {}
  for i = 0, 39999 do
    local key = "item" .. ((i * 31 + round) % 1500)
    local c = counts[key]
    counts[key] = c == nil and 1 or c + 1
  end
  for i = 0, 1499 do
    if i % 3 == 0 then
      local key = "item" .. i
      if counts[key] ~= nil then
        counts[key] = nil
        removed = removed + 1
      end
    end
  end
  for i = 0, 2999 do
    if counts["item" .. i] ~= nil then found = found + 1 end
  end
  local keys = {}
  for k in pairs(counts) do keys[#keys + 1] = k end
  for _, k in ipairs(keys) do sum = sum + counts[k] end
end
print("strmap " .. sum .. " " .. found .. " " .. removed)
