-- An integer sieve over an array: the primes below two million, counted three times.
local function count(n)
  local composite = {}
  for i = 0, n - 1 do composite[i] = false end
  local found = 0
  local i = 2
  while i < n do
    if not composite[i] then
      found = found + 1
      local j = i * 2
      while j < n do
        composite[j] = true
        j = j + i
      end
    end
    i = i + 1
  end
  return found
end
local total = 0
for round = 1, 3 do total = total + count(2000000) end
print("primes " .. total)
