-- The twin of Main.hx: three tables each hold a hundred string keys at a time while a million pass through;
-- keys() and steps() (set by the host) give the number of distinct texts and of steps, and tables(), when
-- the host sets it and it answers 0, leaves the tables alone (the keys are made all the same).
local texts, steps = keys(), steps()
local touch = tables == nil or tables() ~= 0
local object, map, dictionary = {}, {}, {}
local sum = 0
for i = 0, steps - 1 do
  if i >= 100 then
    local old = "k" .. ((i - 100) % texts)
    if touch then
      sum = (sum + object[old] + map[old] + dictionary[old]) & 0x3fffffff
      object[old] = nil
      map[old] = nil
      dictionary[old] = nil
    else
      sum = (sum + #old) & 0x3fffffff
    end
  end
  local key = "k" .. (i % texts)
  if touch then
    object[key] = i
    map[key] = i & 0xffff
    dictionary[key] = i & 0xff
  else
    sum = (sum + #key) & 0x3fffffff
  end
end
print("keys " .. sum)
