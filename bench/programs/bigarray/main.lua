-- A large array: 4,000,000 integers pushed one by one (its storage grows, each old one garbage), then summed.
local a = {}
for i = 0, 3999999 do a[#a + 1] = i end
local sum = 0.0
for _, x in ipairs(a) do sum = sum + x end
print("bigarray " .. #a .. " " .. math.floor(sum / 1000000 + 0.5))
