-- Object allocation with method calls: short-lived vectors made and combined through methods.
local Vec = {}
Vec.__index = Vec

function Vec.new(x, y)
  return setmetatable({x = x, y = y}, Vec)
end

function Vec:add(o)
  return Vec.new(self.x + o.x, self.y + o.y)
end

function Vec:scale(k)
  return Vec.new(self.x * k, self.y * k)
end

function Vec:dot(o)
  return self.x * o.x + self.y * o.y
end

local acc = Vec.new(0, 0)
local checksum = 0.0
for i = 0, 999999 do
  local v = Vec.new(i % 7, i % 11)
  acc = acc:add(v:scale(0.5))
  checksum = checksum + v:dot(acc) * 1e-9
end
print("objects " .. math.floor(acc.x + 0.5) .. " " .. math.floor(acc.y + 0.5) .. " " .. math.floor(checksum + 0.5))
