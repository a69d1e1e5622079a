-- The twin of Main.hx: three classes (tables of methods) behind one method name, called at one site in a
-- loop over a list that mixes them; size() (set by the host) may give the number of rounds.
local Circle, Box, Wedge = {}, {}, {}
Circle.__index, Box.__index, Wedge.__index = Circle, Box, Wedge
function Circle.new(r) return setmetatable({r = r}, Circle) end
function Circle:area() return self.r * self.r * 3.0 end
function Box.new(w, h) return setmetatable({w = w, h = h}, Box) end
function Box:area() return self.w * self.h end
function Wedge.new(b, h) return setmetatable({b = b, h = h}, Wedge) end
function Wedge:area() return self.b * self.h * 0.5 end

local rounds = size and size() or 2000
local shapes = {}
for i = 0, 299 do
  local k = i % 3
  if k == 0 then shapes[#shapes + 1] = Circle.new(1 + i % 4)
  elseif k == 1 then shapes[#shapes + 1] = Box.new(1 + i % 5, 2 + i % 3)
  else shapes[#shapes + 1] = Wedge.new(1 + i % 6, 1 + i % 7) end
end
local total = 0.0
for round = 0, rounds - 1 do
  for _, s in ipairs(shapes) do total = total + s:area() end
  if total > 1000000 then total = total - 1000000 end
end
print("iface " .. math.floor(total + 0.5))
