-- Method calls on small objects: 2-D vectors whose add, scale and dot make new vectors, and entities
-- whose update moves them through those methods and keeps them inside a box.
local Vec2 = {}
Vec2.__index = Vec2
local function vec2(x, y) return setmetatable({x = x, y = y}, Vec2) end
function Vec2:add(o) return vec2(self.x + o.x, self.y + o.y) end
function Vec2:scale(k) return vec2(self.x * k, self.y * k) end
function Vec2:dot(o) return self.x * o.x + self.y * o.y end

local Entity = {}
Entity.__index = Entity
local function entity(i)
  return setmetatable({pos = vec2(i % 17 + 0.0, i % 23 + 0.0), vel = vec2((i % 5) - 2.0, (i % 7) - 3.0), hits = 0}, Entity)
end
function Entity:update(dt, gravity)
  self.vel = self.vel:add(gravity:scale(dt))
  self.pos = self.pos:add(self.vel:scale(dt))
  if self.pos.x < 0 or self.pos.x > 100 then
    self.vel = vec2(-self.vel.x, self.vel.y)
    self.hits = self.hits + 1
  end
  if self.pos.y < 0 or self.pos.y > 100 then
    self.vel = vec2(self.vel.x, -self.vel.y * 0.9)
    self.hits = self.hits + 1
  end
end
function Entity:energy() return self.vel:dot(self.vel) * 0.5 end

local entities = {}
for i = 0, 199 do entities[#entities + 1] = entity(i) end
local gravity = vec2(0.0, 9.8)
local energy = 0.0
for step = 0, 1499 do
  for _, e in ipairs(entities) do e:update(0.01, gravity) end
  if step % 100 == 0 then for _, e in ipairs(entities) do energy = energy + e:energy() end end
end
local hits, sx = 0, 0.0
for _, e in ipairs(entities) do
  hits = hits + e.hits
  sx = sx + e.pos.x + e.pos.y
end
print("methods " .. hits .. " " .. math.floor(sx * 1000 + 0.5) .. " " .. math.floor(energy * 1000 + 0.5))
