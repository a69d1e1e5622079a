-- The twin of Main.hx: widgets and events are tables read, set and added to by name, listeners are
-- functions kept per event type, and each event goes to the listeners of its type in turn until one
-- stops it; size() (set by the host) may give the number of events.
local count = size and size() or 100000
local types = {"click", "over", "out", "change", "tick"}
local widgets = {}
for i = 0, 23 do
  widgets[#widgets + 1] = {name = "w" .. i, x = (i % 6) * 100, y = (i // 6) * 60, w = 90, h = 50, hits = 0, value = 0}
end
local state = {clicks = 0, hovered = 0, changes = 0, ticks = 0, stopped = 0}
local listeners = {}
local function on(type, f)
  local list = listeners[type]
  if list == nil then
    list = {}
    listeners[type] = list
  end
  list[#list + 1] = f
end
on("click", function(e)
  local t = e.target
  if e.x >= t.x and e.x < t.x + t.w and e.y >= t.y and e.y < t.y + t.h then
    t.hits = t.hits + 1
    state.clicks = state.clicks + 1
  end
end)
on("click", function(e)
  if e.target.hits % 5 == 4 then
    e.stopped = true
    state.stopped = state.stopped + 1
  end
end)
on("click", function(e) state.clicks = state.clicks + 2 end)
on("over", function(e)
  e.target.hovered = true
  state.hovered = state.hovered + 1
end)
on("out", function(e) e.target.hovered = false end)
on("change", function(e)
  e.target.value = e.target.value + e.delta
  state.changes = state.changes + e.delta
end)
on("tick", function(e) state.ticks = state.ticks + 1 end)
for i = 0, count - 1 do
  local e = {type = types[i % 5 + 1], target = widgets[(i * 7) % 24 + 1], x = (i * 13) % 600, y = (i * 29) % 240,
             delta = i % 3 - 1}
  local list = listeners[e.type]
  for _, f in ipairs(list) do
    f(e)
    if e.stopped then break end
  end
end
local sum = 0
for _, w in ipairs(widgets) do sum = sum + w.hits * 3 + w.value end
print("events " .. state.clicks .. " " .. state.hovered .. " " .. state.changes .. " " .. state.ticks .. " " ..
      state.stopped .. " " .. sum)
