-- Particle physics over arrays of numbers: 2,000 particles joined in chains by springs (a square root
-- each), with gravity, drag and bounces off the walls of a box.
local sqrt = math.sqrt
local n = 2000
local px, py, vx, vy = {}, {}, {}, {}
for i = 0, n - 1 do
  px[i + 1] = (i % 50) * 2.0
  py[i + 1] = (i // 50) * 2.0
  vx[i + 1] = ((i % 7) - 3) * 0.5
  vy[i + 1] = ((i % 5) - 2) * 0.5
end
local dt, k, rest, drag, bounces = 0.01, 40.0, 2.0, 0.999, 0
for step = 0, 799 do
  for i = 1, n - 1 do
    if (i - 1) % 50 ~= 49 then
      local dx, dy = px[i + 1] - px[i], py[i + 1] - py[i]
      local d = sqrt(dx * dx + dy * dy)
      if d > 0 then
        local f = k * (d - rest) / d * dt
        vx[i] = vx[i] + dx * f
        vy[i] = vy[i] + dy * f
        vx[i + 1] = vx[i + 1] - dx * f
        vy[i + 1] = vy[i + 1] - dy * f
      end
    end
  end
  for i = 1, n do
    local x, y = px[i], py[i]
    local u, v = vx[i] * drag, (vy[i] + 9.8 * dt) * drag
    x = x + u * dt
    y = y + v * dt
    if x < 0 then x = -x; u = -u; bounces = bounces + 1 end
    if x > 100 then x = 200 - x; u = -u; bounces = bounces + 1 end
    if y > 100 then y = 200 - y; v = -v * 0.8; bounces = bounces + 1 end
    px[i], py[i], vx[i], vy[i] = x, y, u, v
  end
end
local sx, sy = 0.0, 0.0
for i = 1, n do
  sx = sx + px[i]
  sy = sy + py[i]
end
print("physics " .. bounces .. " " .. math.floor(sx * 1000 + 0.5) .. " " .. math.floor(sy * 1000 + 0.5))
