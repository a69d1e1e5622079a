-- String building: one string grown by .. to 200,000 units; every step leaves the previous string garbage.
local s = ""
for i = 0, 199999 do s = s .. string.char(97 + i % 26) end
print("strbuild " .. #s .. " " .. s:byte(200000))
