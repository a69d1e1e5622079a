-- The twin of Main.hx: particles in arrays of numbers moved and bounced, put through a 2D transform into a
-- second array, then dot products and unit directions summed; size() (set by the host) may give the
-- number of frames.
local N = 500
local frames = size and size() or 400
local px, py, vx, vy, out, m = {}, {}, {}, {}, {}, {}
for i = 0, N - 1 do
  px[i + 1] = (i * 37) % 640
  py[i + 1] = (i * 91) % 480
  vx[i + 1] = ((i % 7) - 3) * 0.5
  vy[i + 1] = ((i % 5) - 2) * 0.75
end
for i = 1, N * 2 do out[i] = 0.0 end
local sum = 0.0
for f = 0, frames - 1 do
  m[1] = 0.8
  m[2] = -0.6
  m[3] = 0.6
  m[4] = 0.8
  m[5] = f % 50
  m[6] = (f * 3) % 40
  for i = 1, N do
    local x, y = px[i] + vx[i], py[i] + vy[i]
    if x < 0 or x > 640 then
      vx[i] = -vx[i]
      x = px[i] + vx[i]
    end
    if y < 0 or y > 480 then
      vy[i] = -vy[i]
      y = py[i] + vy[i]
    end
    px[i] = x
    py[i] = y
    out[i * 2 - 1] = m[1] * x + m[3] * y + m[5]
    out[i * 2] = m[2] * x + m[4] * y + m[6]
  end
  local dot, unit = 0.0, 0.0
  for i = 1, N - 1 do
    local ax, ay, bx, by = out[i * 2 - 1], out[i * 2], out[i * 2 + 1], out[i * 2 + 2]
    dot = dot + (ax * bx + ay * by)
    local l = math.sqrt(ax * ax + ay * ay)
    if l > 0 then unit = unit + (ax / l * 0.5 + ay / l * 0.25) end
  end
  sum = sum + (dot * 1e-6 + unit)
end
print("vecmath " .. math.floor(sum + 0.5) .. " " .. math.floor(px[1] + py[N] + 0.5))
