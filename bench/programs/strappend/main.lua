-- The anchor of appending by +=: the same pieces joined by table.concat, 200,000 of 10 units, then
-- 2,000,000 of 8 units.
local function run(n, width)
  local pieces = {}
  for k = 0, 15 do
    local p = {}
    for u = 0, width - 1 do p[#p + 1] = string.char(97 + (k + u) % 26) end
    pieces[k + 1] = table.concat(p)
  end
  print("strappend start")
  local start = os.clock()
  local t = {}
  for i = 0, n - 1 do t[i + 1] = pieces[(i & 15) + 1] end
  local s = table.concat(t)
  local ms = math.floor((os.clock() - start) * 1000 + 0.5)
  print("strappend " .. n .. " " .. ms .. " " .. #s .. " " .. s:byte(#s))
end
run(200000, 10)
run(2000000, 8)
