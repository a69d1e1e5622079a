-- Closures: map, filter and fold over an array through function values, adders made by a function,
-- composition of two functions, and a counter whose captured variable its closures change; size() (set by
-- the host) may give the number of rounds.
local function map(a, f)
  local out = {}
  for _, x in ipairs(a) do out[#out + 1] = f(x) end
  return out
end

local function filter(a, keep)
  local out = {}
  for _, x in ipairs(a) do if keep(x) then out[#out + 1] = x end end
  return out
end

local function fold(a, f, start)
  local acc = start
  for _, x in ipairs(a) do acc = f(acc, x) end
  return acc
end

local function adder(n) return function(x) return x + n end end
local function compose(f, g) return function(x) return f(g(x)) end end

local function counter()
  local count = 0
  return {next = function() count = count + 1 return count end, add = function(n) count = count + n end}
end

local data = {}
for i = 0, 999 do data[#data + 1] = i end
local total = 0
for round = 0, (size and size() or 2000) - 1 do
  local add = adder(round % 10)
  local twice = compose(add, add)
  local mapped = map(data, twice)
  local odd = filter(mapped, function(x) return x % 2 == 1 end)
  total = total + fold(odd, function(a, b) return (a + b) % 1000003 end, 0)
  local c = counter()
  for _, x in ipairs(odd) do if x % 7 == 0 then c.add(x % 5) end end
  total = total + c.next()
end
print("closures " .. total)
