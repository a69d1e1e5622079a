-- A user-interface tree of 1,406 nodes: a recursive layout that stacks children, then a walk that counts
-- the visible nodes inside a moving viewport and hit tests that find the deepest node under a point; size()
-- (set by the host) may give the number of frames.
local next_id = 0
local fans = {5, 5, 5, 10}

local function build(depth)
  local node = {id = next_id, visible = next_id % 13 ~= 5, x = 0.0, y = 0.0, w = 0.0, h = 0.0, children = {}}
  next_id = next_id + 1
  if depth < #fans then
    for i = 1, fans[depth + 1] do node.children[#node.children + 1] = build(depth + 1) end
  end
  return node
end

local function layout(node, x, y, frame)
  node.x = x
  node.y = y
  if #node.children == 0 then
    node.w = 10 + (node.id + frame) % 5
    node.h = 8
    return
  end
  local cy, widest = y + 2, 0.0
  for _, c in ipairs(node.children) do
    layout(c, x + 4, cy, frame)
    cy = cy + c.h + 1
    if c.w > widest then widest = c.w end
  end
  node.w = widest + 8
  node.h = cy - y + 1
end

local function count_visible(node, vx, vy, vw, vh)
  if not node.visible then return 0 end
  if node.x > vx + vw or node.x + node.w < vx or node.y > vy + vh or node.y + node.h < vy then return 0 end
  local n = 1
  for _, c in ipairs(node.children) do n = n + count_visible(c, vx, vy, vw, vh) end
  return n
end

local function hit(node, px, py)
  if not node.visible or px < node.x or px >= node.x + node.w or py < node.y or py >= node.y + node.h then return -1 end
  local i = #node.children
  while i >= 1 do
    local found = hit(node.children[i], px, py)
    if found >= 0 then return found end
    i = i - 1
  end
  return node.id
end

local root = build(0)
local seen, hits = 0, 0
for frame = 0, (size and size() or 800) - 1 do
  layout(root, 0, 0, frame)
  seen = seen + count_visible(root, 0, (frame * 90) % 12000, 200, 1200)
  for p = 0, 99 do hits = hits + hit(root, (p * 7) % 40, (p * 331 + frame * 97) % 12000) + 1 end
end
print("tree " .. next_id .. " " .. seen .. " " .. hits .. " " .. math.floor(root.h + 0.5))
