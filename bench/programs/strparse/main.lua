-- String parsing: "key=v,f" records built, joined and split again, each taken apart with find,
-- sub and tonumber, and a scan of the joined text by character codes.
local total, digits, names = 0, 0, 0
for round = 0, 39 do
  local parts = {}
  for i = 0, 1999 do
    parts[#parts + 1] = "key" .. i .. "=" .. ((i * 7 + round) % 1000) .. "," .. (i % 13)
  end
  local text = table.concat(parts, ";")
  local records = {}
  local start = 1
  while true do
    local at = string.find(text, ";", start, true)
    if not at then
      records[#records + 1] = string.sub(text, start)
      break
    end
    records[#records + 1] = string.sub(text, start, at - 1)
    start = at + 1
  end
  for _, r in ipairs(records) do
    local eq = string.find(r, "=", 1, true)
    local comma = string.find(r, ",", eq, true)
    local name = string.sub(r, 1, eq - 1)
    local v = tonumber(string.sub(r, eq + 1, comma - 1))
    local f = tonumber(string.sub(r, comma + 1))
    total = total + v * f
    names = names + #name
  end
  for j = 1, #text do
    local c = string.byte(text, j)
    if c >= 48 and c <= 57 then digits = digits + c - 48 end
  end
end
print("strparse " .. total .. " " .. digits .. " " .. names)
