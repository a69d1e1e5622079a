-- The twin of Main.hx: three tables each hold a hundred string keys at a time while a million pass through;
-- keys() and steps() (set by the host) give the number of distinct texts and of steps.
local texts, steps = keys(), steps()
local object, map, dictionary = {}, {}, {}
local sum = 0
for i = 0, steps - 1 do
  if i >= 100 then
    local old = "k" .. ((i - 100) % texts)
    sum = (sum + object[old] + map[old] + dictionary[old]) & 0x3fffffff
    object[old] = nil
    map[old] = nil
    dictionary[old] = nil
  end
  local key = "k" .. (i % texts)
  object[key] = i
  map[key] = i & 0xffff
  dictionary[key] = i & 0xff
end
print("keys " .. sum)
