-- Sorting records: 20,000 records shuffled and sorted by the built-in sort with a comparator on two keys
-- (group ascending, then score descending, the id breaking ties), a few times over.
local function less(a, b)
  if a.group ~= b.group then return a.group < b.group end
  if a.score ~= b.score then return a.score > b.score end
  return a.id < b.id
end

local seed = 1
local recs = {}
for i = 0, 19999 do
  seed = (seed * 75 + 74) % 65537
  recs[#recs + 1] = {id = i, group = seed % 40, score = (seed >> 3) % 500}
end
local check = 0
for round = 0, 5 do
  local i = #recs - 1
  while i > 0 do
    seed = (seed * 75 + 74) % 65537
    local j = seed % (i + 1)
    recs[i + 1], recs[j + 1] = recs[j + 1], recs[i + 1]
    i = i - 1
  end
  table.sort(recs, less)
  for k = 0, #recs - 1 do check = (check + recs[k + 1].id * (k % 97)) % 1000000007 end
end
print("sort " .. check .. " " .. recs[1].id .. " " .. recs[#recs].id)
