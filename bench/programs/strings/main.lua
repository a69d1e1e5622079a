-- String building: lines of numbers and words built piece by piece, their lengths summed.
local total = 0
local words = {"alpha", "beta", "gamma", "delta"}
for round = 0, 19999 do
  local s = ""
  for i = 0, 39 do
    s = s .. i
    s = s .. words[i % 4 + 1]
    s = s .. ","
  end
  total = total + #s
end
print("strings " .. total)
