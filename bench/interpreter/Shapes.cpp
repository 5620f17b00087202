/*
 * Holds the source texts of the interpreter benchmark's programs and hands them out; nothing here
 * runs them. The benchmark walks the rows of shapes(), runs the three versions of each and
 * compares their results, so the versions must compute the same thing and not merely look alike.
 * Growth forms are templates instead: growthForms() lists them and growthText() fills in a size
 * before the text can be parsed. The recursive fib program is one constant with three uses, a row
 * of the table and the two texts of the branch comparison. All data is constant, so calls may come
 * in any order.
 */
#include "bench/interpreter/Shapes.h"

#include <iterator>

namespace InterpreterShapes {

namespace {

// Computes 75025 through 242785 calls of фиб, so nearly all its time goes into calls, a comparison
// and small additions. For example, фиб(2) makes two more calls and returns 1 + 0. The last line
// is also a search key: fibInBranch() looks for exactly „резултат = фиб(25)“ with its newline. If
// that line is edited here alone, the replacement finds nothing, both texts become the same
// program, and their results still agree, so no check would report it. The constant must stand
// before the table, which points to it.
const char fibScript[] = R"(ФУНКЦИЯ фиб(н)
  АКО н < 2
    ВЪРНИ н
  КРАЙ
  ВЪРНИ фиб(н - 1) + фиб(н - 2)
КРАЙ
резултат = фиб(25)
)";

// Fields are filled by position, so a row with a Lua module but no Python one passes "" in
// between. Loops must be matched by hand: ДО and Lua's for include the end, range() does not, and
// Python lists start at 0, so думи[i % 7 + 1] is words[i % 7]. The sorts use (i * 7919) % 100003,
// which gives 100000 different values in scrambled order: 7919 for i = 1, 2944 for i = 13.
// Division keeps the fraction, so the text sort cuts it off: к = 7919 gives 395,95, then 15,95,
// then 15, as k // 20 % 20 does.
const Shape table[] = {
    // The forms methods are made of, as a method writes them.
    {"method: words counted over rows",
     R"(думи = [„Клетка“; „протеин“; „Ген“; „мрежа“; „Модел“; „данни“; „сигнал“]
редове = []
ЗА i ОТ 0 ДО 19999
  редове += [думи[i % 7 + 1] & „ “ & думи[(i * 3) % 7 + 1] & „. “ & думи[(i * 5) % 7 + 1] & „ и “ & думи[(i + 2) % 7 + 1] & „.“]
КРАЙ
брой = {}
ЗА ВСЕКИ ред В редове
  ЗА ВСЕКИ д В РАЗДЕЛИ(ЗАМЕНИ(ДОЛНИ(ред); „.“; „“); „ “)
    АКО д <> „“
      брой[д] = ПОЛЕ_НА(брой; д; 0) + 1
    КРАЙ
  КРАЙ
КРАЙ
резултат = ПОЛЕ_НА(брой; „клетка“; 0) * 100000 + ПОЛЕ_НА(брой; „и“; 0)
)",
     R"(words = ["Клетка", "протеин", "Ген", "мрежа", "Модел", "данни", "сигнал"]
rows = [f"{words[i % 7]} {words[(i * 3) % 7]}. {words[(i * 5) % 7]} и {words[(i + 2) % 7]}." for i in range(20000)]
counts = {}
for row in rows:
    for w in row.lower().replace(".", "").split(" "):
        if w != "":
            counts[w] = counts.get(w, 0) + 1
return counts.get("клетка", 0) * 100000 + counts.get("и", 0)
)",
     R"(local words = {"Клетка", "протеин", "Ген", "мрежа", "Модел", "данни", "сигнал"}
local rows = {}
for i = 0, 19999 do
  rows[#rows + 1] = words[i % 7 + 1] .. " " .. words[(i * 3) % 7 + 1] .. ". " .. words[(i * 5) % 7 + 1] .. " и " .. words[(i + 2) % 7 + 1] .. "."
end
local counts = {}
for _, row in ipairs(rows) do
  local text = lower(row):gsub("%.", "")
  for w in (text .. " "):gmatch("(.-) ") do
    if w ~= "" then
      counts[w] = (counts[w] or 0) + 1
    end
  end
end
return (counts["клетка"] or 0) * 100000 + (counts["и"] or 0)
)",
     "",
     // string.lower leaves Cyrillic as it is: the capitals the rows use, by table.
     R"(local capitals = {["К"] = "к", ["Г"] = "г", ["М"] = "м"}
function lower(s)
  return (s:gsub("[\208\209][\128-\191]", function(c) return capitals[c] or c end):lower())
end
)"},
    {"method: prompts with {list[i].field}",
     R"(примери = []
ЗА i ОТ 1 ДО 200
  примери += [{текст: „пример “ & i; оценка: i % 10}]
КРАЙ
общо = 0
ЗА к ОТ 1 ДО 300
  подкана = „“
  ЗА i ОТ 1 ДО 200
    подкана = подкана & „Пример {i}: {примери[i].текст} (оценка {примери[i].оценка}); “
  КРАЙ
  общо += ДЪЛЖИНА(подкана)
КРАЙ
резултат = общо
)",
     R"(examples = [{"text": f"пример {i}", "score": i % 10} for i in range(1, 201)]
total = 0
for k in range(300):
    parts = []
    for i in range(200):
        parts.append(f"Пример {i + 1}: {examples[i]['text']} (оценка {examples[i]['score']}); ")
    total += len("".join(parts))
return total
)",
     R"(local examples = {}
for i = 1, 200 do
  examples[i] = {text = "пример " .. i, score = i % 10}
end
local total = 0
for k = 1, 300 do
  local parts = {}
  for i = 1, 200 do
    parts[#parts + 1] = "Пример " .. i .. ": " .. examples[i].text .. " (оценка " .. examples[i].score .. "); "
  end
  total = total + utf8.len(table.concat(parts))
end
return total
)"},
    {"method: best of children, f() in ДОБАВИ/МАКС",
     R"(ФУНКЦИЯ построй(д; к)
  ВЪРНИ {дълбочина: д; оценка: (д * 7 + к * 13) % 101}
КРАЙ
ФУНКЦИЯ оцени(в)
  ВЪРНИ в.оценка * 2 - в.дълбочина % 5
КРАЙ
общо = 0
ЗА с ОТ 1 ДО 1000
  деца = []
  ЗА к ОТ 1 ДО 100
    деца = ДОБАВИ(деца; построй(с; к))
  КРАЙ
  най = -1000
  ЗА ВСЕКИ д В деца
    най = МАКС(най; оцени(д))
  КРАЙ
  общо += най
КРАЙ
резултат = общо
)",
     R"(def build(d, k):
    return {"depth": d, "score": (d * 7 + k * 13) % 101}

def rate(n):
    return n["score"] * 2 - n["depth"] % 5

total = 0
for s in range(1, 1001):
    children = []
    for k in range(1, 101):
        children.append(build(s, k))
    best = -1000
    for c in children:
        best = max(best, rate(c))
    total += best
return total
)",
     R"(local total = 0
for s = 1, 1000 do
  local children = {}
  for k = 1, 100 do
    children[#children + 1] = build(s, k)
  end
  local best = -1000
  for _, c in ipairs(children) do
    best = math.max(best, rate(c))
  end
  total = total + best
end
return total
)",
     "",
     R"(function build(d, k)
  return {depth = d, score = (d * 7 + k * 13) % 101}
end
function rate(n)
  return n.score * 2 - n.depth % 5
end
)"},
    {"method: records built with += [{…}], grouped",
     R"(т = []
ЗА i ОТ 1 ДО 100000
  т += [{вид: „в“ & i % 50; стойност: i % 17}]
КРАЙ
групи = {}
ЗА ВСЕКИ р В т
  групи[р.вид] = ПОЛЕ_НА(групи; р.вид; 0) + р.стойност
КРАЙ
резултат = групи.в7 * 1000 + ДЪЛЖИНА(ПОЛЕТА_НА(групи))
)",
     R"(rows = []
for i in range(1, 100001):
    rows.append({"kind": f"в{i % 50}", "value": i % 17})
groups = {}
for r in rows:
    groups[r["kind"]] = groups.get(r["kind"], 0) + r["value"]
return groups["в7"] * 1000 + len(groups)
)",
     R"(local rows = {}
for i = 1, 100000 do
  rows[#rows + 1] = {kind = "в" .. (i % 50), value = i % 17}
end
local groups, count = {}, 0
for _, r in ipairs(rows) do
  if groups[r.kind] == nil then
    count = count + 1
  end
  groups[r.kind] = (groups[r.kind] or 0) + r.value
end
return groups["в7"] * 1000 + count
)"},
    // A tie is broken by the arm's number, so that the language's equality
    // within a tolerance and Python's exact one pick the same arm.
    {"method: UCB ranking over 20 arms",
     R"(ръце = []
ЗА а ОТ 1 ДО 20
  ръце += [{опити: 1; сума: (а % 5) / 5}]
КРАЙ
ЗА t ОТ 1 ДО 20000
  най = 1
  най_стойност = -1
  ЗА а ОТ 1 ДО 20
    р = ръце[а]
    u = р.сума / р.опити + КОРЕН(2 * LN(t + 20) / р.опити) + а / 1000000
    АКО u > най_стойност
      най_стойност = u
      най = а
    КРАЙ
  КРАЙ
  ръце[най].опити += 1
  ръце[най].сума += ((най * 7 + t) % 10) / 10
КРАЙ
резултат = ръце[3].опити * 1000 + ръце[7].опити
)",
     R"(arms = [{"tries": 1, "sum": (a % 5) / 5} for a in range(1, 21)]
for t in range(1, 20001):
    best = 1
    best_value = -1
    for a in range(1, 21):
        r = arms[a - 1]
        u = r["sum"] / r["tries"] + math.sqrt(2 * math.log(t + 20) / r["tries"]) + a / 1000000
        if u > best_value:
            best_value = u
            best = a
    arms[best - 1]["tries"] += 1
    arms[best - 1]["sum"] += ((best * 7 + t) % 10) / 10
return arms[2]["tries"] * 1000 + arms[6]["tries"]
)",
     R"(local arms = {}
for a = 1, 20 do
  arms[a] = {tries = 1, sum = (a % 5) / 5}
end
for t = 1, 20000 do
  local best, bestValue = 1, -1
  for a = 1, 20 do
    local r = arms[a]
    local u = r.sum / r.tries + math.sqrt(2 * math.log(t + 20) / r.tries) + a / 1000000
    if u > bestValue then
      bestValue = u
      best = a
    end
  end
  arms[best].tries = arms[best].tries + 1
  arms[best].sum = arms[best].sum + ((best * 7 + t) % 10) / 10
end
return arms[3].tries * 1000 + arms[7].tries
)",
     "import math\n"},
    {"arithmetic loop, 1M iterations",
     R"(с = 0
ЗА i ОТ 1 ДО 2000
  ЗА j ОТ 1 ДО 500
    с += (i * j) % 7 - j / 4
  КРАЙ
КРАЙ
резултат = с
)",
     R"(s = 0
for i in range(1, 2001):
    for j in range(1, 501):
        s += (i * j) % 7 - j / 4
return s
)",
     R"(local s = 0
for i = 1, 2000 do
  for j = 1, 500 do
    s = s + (i * j) % 7 - j / 4
  end
end
return s
)"},
    {"arithmetic, с = с + x, 1M",
     R"(с = 0
ЗА i ОТ 1 ДО 1000000
  с = с + (i % 13) * 3 - i / 8
КРАЙ
резултат = с
)",
     R"(s = 0
for i in range(1, 1000001):
    s = s + (i % 13) * 3 - i / 8
return s
)",
     R"(local s = 0
for i = 1, 1000000 do
  s = s + (i % 13) * 3 - i / 8
end
return s
)"},
    {"append 300k, then a loop sums",
     R"(л = []
ЗА i ОТ 1 ДО 300000
  л = ДОБАВИ(л; i % 1000)
КРАЙ
с = 0
ЗА ВСЕКИ х В л
  с += х
КРАЙ
резултат = с
)",
     R"(l = []
for i in range(1, 300001):
    l.append(i % 1000)
s = 0
for x in l:
    s += x
return s
)",
     R"(local l = {}
for i = 1, 300000 do
  l[#l + 1] = i % 1000
end
local s = 0
for _, x in ipairs(l) do
  s = s + x
end
return s
)"},
    {"append 300k, then СУМА",
     R"(л = []
ЗА i ОТ 1 ДО 300000
  л += [i % 1000]
КРАЙ
резултат = СУМА(л)
)",
     R"(l = []
for i in range(1, 300001):
    l.append(i % 1000)
return sum(l)
)",
     R"(local l = {}
for i = 1, 300000 do
  l[#l + 1] = i % 1000
end
local s = 0
for i = 1, #l do
  s = s + l[i]
end
return s
)"},
    {"lists made in a function, summed",
     R"(ФУНКЦИЯ остатъци(н)
  л = []
  ЗА i ОТ 1 ДО н
    л = ДОБАВИ(л; i * i % 1000)
  КРАЙ
  ВЪРНИ л
КРАЙ
с = 0
ЗА к ОТ 1 ДО 30
  ЗА ВСЕКИ х В остатъци(10000)
    с = с + х
  КРАЙ
КРАЙ
резултат = с
)",
     R"(s = 0
for k in range(30):
    for x in remainders(10000):
        s = s + x
return s
)",
     R"(local s = 0
for k = 1, 30 do
  for _, x in ipairs(remainders(10000)) do
    s = s + x
  end
end
return s
)",
     R"(def remainders(n):
    l = []
    for i in range(1, n + 1):
        l.append(i * i % 1000)
    return l
)",
     R"(local function remainders(n)
  local l = {}
  for i = 1, n do
    l[#l + 1] = i * i % 1000
  end
  return l
end
)"},
    {"record fields, 500 keys, 300k",
     R"(з = {нула: 0}
ЗА i ОТ 1 ДО 500
  з[„к{i}“] = i
КРАЙ
т = {x: 0; y: 1; оценка: 0}
ЗА i ОТ 1 ДО 300000
  т.x = т.x + т.y
  т.оценка = т.оценка + з[„к{i % 500 + 1}“] * 0,5
КРАЙ
резултат = т.оценка + т.x
)",
     R"(z = {"нула": 0}
for i in range(1, 501):
    z[f"к{i}"] = i
t = {"x": 0, "y": 1, "score": 0}
for i in range(1, 300001):
    t["x"] += t["y"]
    t["score"] += z[f"к{i % 500 + 1}"] * 0.5
return t["score"] + t["x"]
)",
     R"(local z = {["нула"] = 0}
for i = 1, 500 do
  z["к" .. i] = i
end
local t = {x = 0, y = 1, score = 0}
for i = 1, 300000 do
  t.x = t.x + t.y
  t.score = t.score + z["к" .. (i % 500 + 1)] * 0.5
end
return t.score + t.x
)"},
    {"records: counts and a text join",
     R"(думи = РАЗДЕЛИ(„алфа бета гама делта епсилон зета ета тета йота капа ламбда мю ню кси омикрон пи ро сигма тау ипсилон“; „ “)
записи = []
ЗА i ОТ 1 ДО 100000
  записи += [{име: думи[i % 20 + 1]; брой: i % 7}]
КРАЙ
бр = {}
т = „“
ЗА ВСЕКИ р В записи
  бр[р.име] = ПОЛЕ_НА(бр; р.име; 0) + р.брой
  т = т & р.име & „ “
КРАЙ
резултат = ДЪЛЖИНА(т) + бр[„алфа“]
)",
     R"(records = [{"name": words[i % 20], "n": i % 7} for i in range(1, 100001)]
counts = {}
parts = []
for r in records:
    counts[r["name"]] = counts.get(r["name"], 0) + r["n"]
    parts.append(r["name"] + " ")
t = "".join(parts)
return len(t) + counts["алфа"]
)",
     R"(local records = {}
for i = 1, 100000 do
  records[#records + 1] = {name = words[i % 20 + 1], n = i % 7}
end
local counts = {}
local parts = {}
for _, r in ipairs(records) do
  counts[r.name] = (counts[r.name] or 0) + r.n
  parts[#parts + 1] = r.name .. " "
end
local t = table.concat(parts)
return utf8.len(t) + counts["алфа"]
)",
     R"(words = "алфа бета гама делта епсилон зета ета тета йота капа ламбда мю ню кси омикрон пи ро сигма тау ипсилон".split(" ")
)",
     R"(local words = {}
for w in ("алфа бета гама делта епсилон зета ета тета йота капа ламбда мю ню кси омикрон пи ро сигма тау ипсилон"):gmatch("%S+") do
  words[#words + 1] = w
end
)"},
    {"recursion, fib(25)", fibScript, "return fib(25)\n", "return fib(25)\n",
     R"(def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)
)",
     R"(local function fib(n)
  if n < 2 then
    return n
  end
  return fib(n - 1) + fib(n - 2)
end
)"},
    {"text building, 300k pieces",
     R"(т = „“
ЗА i ОТ 1 ДО 300000
  т = т & „ред {i}; “
КРАЙ
резултат = т
)",
     R"(return "".join([f"ред {i}; " for i in range(1, 300001)])
)",
     R"(local parts = {}
for i = 1, 300000 do
  parts[#parts + 1] = "ред " .. i .. "; "
end
return table.concat(parts)
)"},
    {"sort 100k numbers both ways",
     R"(л = []
ЗА i ОТ 1 ДО 100000
  л = ДОБАВИ(л; (i * 7919) % 100003 / 7)
КРАЙ
п = ПОДРЕДИ(л)
н = ПОДРЕДИ(л; НАДОЛУ)
резултат = п[1] + п[50000] + н[1] + н[50000]
)",
     R"(l = [(i * 7919) % 100003 / 7 for i in range(1, 100001)]
p = sorted(l)
n = sorted(l, reverse=True)
return p[0] + p[49999] + n[0] + n[49999]
)",
     R"(local l = {}
for i = 1, 100000 do
  l[i] = (i * 7919) % 100003 / 7
end
local p, n = {}, {}
for i = 1, #l do
  p[i] = l[i]
  n[i] = l[i]
end
table.sort(p)
table.sort(n, function(a, b) return a > b end)
return p[1] + p[50000] + n[1] + n[50000]
)"},
    {"grouping 100k records by key",
     R"(записи = []
ЗА i ОТ 1 ДО 100000
  записи = ДОБАВИ(записи; {клиент: „клиент {i % 100}“; цена: i % 997})
КРАЙ
общо = {}
ЗА ВСЕКИ з В записи
  АКО з.клиент В общо
    общо[з.клиент] = общо[з.клиент] + з.цена
  ИНАЧЕ
    общо[з.клиент] = з.цена
  КРАЙ
КРАЙ
резултат = общо[„клиент 7“] + ДЪЛЖИНА(общо)
)",
     R"(records = [{"client": f"клиент {i % 100}", "price": i % 997} for i in range(1, 100001)]
totals = {}
for r in records:
    totals[r["client"]] = totals.get(r["client"], 0) + r["price"]
return totals["клиент 7"] + len(totals)
)",
     R"(local records = {}
for i = 1, 100000 do
  records[i] = {client = "клиент " .. (i % 100), price = i % 997}
end
local totals, n = {}, 0
for _, r in ipairs(records) do
  local old = totals[r.client]
  if old == nil then
    n = n + 1
  end
  totals[r.client] = (old or 0) + r.price
end
return totals["клиент 7"] + n
)"},
    {"grouping into lists by key",
     R"(записи = []
ЗА i ОТ 1 ДО 100000
  записи = ДОБАВИ(записи; {клиент: „клиент {i % 100}“; цена: i % 997})
КРАЙ
групи = {}
ЗА ВСЕКИ з В записи
  АКО НЕ (з.клиент В групи)
    групи[з.клиент] = []
  КРАЙ
  групи[з.клиент] = ДОБАВИ(групи[з.клиент]; з.цена)
КРАЙ
резултат = ДЪЛЖИНА(групи[„клиент 7“]) + ДЪЛЖИНА(групи)
)",
     R"(records = [{"client": f"клиент {i % 100}", "price": i % 997} for i in range(1, 100001)]
groups = {}
for r in records:
    groups.setdefault(r["client"], []).append(r["price"])
return len(groups["клиент 7"]) + len(groups)
)",
     R"(local records = {}
for i = 1, 100000 do
  records[i] = {client = "клиент " .. (i % 100), price = i % 997}
end
local groups, n = {}, 0
for _, r in ipairs(records) do
  local g = groups[r.client]
  if not g then
    g = {}
    groups[r.client] = g
    n = n + 1
  end
  g[#g + 1] = r.price
end
return #groups["клиент 7"] + n
)"},
    {"lists: build and index",
     R"(л = []
ЗА i ОТ 1 ДО 20000
  л = ДОБАВИ(л; i * 2)
КРАЙ
с = 0
ЗА кръг ОТ 1 ДО 20
  ЗА i ОТ 1 ДО 20000
    с += л[i] - л[-i]
  КРАЙ
КРАЙ
ЗА i ОТ 1 ДО 20000
  л[i] = л[i] + 1
КРАЙ
резултат = с + л[20000]
)",
     R"(l = [i * 2 for i in range(1, 20001)]
s = 0
for r in range(20):
    for i in range(20000):
        s += l[i] - l[-i - 1]
for i in range(20000):
    l[i] += 1
return s + l[19999]
)",
     R"(local l = {}
for i = 1, 20000 do
  l[i] = i * 2
end
local s = 0
for r = 1, 20 do
  for i = 1, 20000 do
    s = s + l[i] - l[#l - i + 1]
  end
end
for i = 1, 20000 do
  l[i] = l[i] + 1
end
return s + l[20000]
)"},
    {"record fields",
     R"(точки = []
ЗА i ОТ 1 ДО 2000
  точки = ДОБАВИ(точки; {x: i; y: i % 10; оценка: 0})
КРАЙ
ЗА кръг ОТ 1 ДО 50
  ЗА ВСЕКИ т В точки
    т.оценка = т.оценка + т.x * 0,5 - т.y
  КРАЙ
КРАЙ
резултат = точки[2000].оценка
)",
     R"(points = [{"x": i, "y": i % 10, "score": 0} for i in range(1, 2001)]
for r in range(50):
    for p in points:
        p["score"] += p["x"] * 0.5 - p["y"]
return points[1999]["score"]
)",
     R"(local points = {}
for i = 1, 2000 do
  points[i] = {x = i, y = i % 10, score = 0}
end
for r = 1, 50 do
  for _, p in ipairs(points) do
    p.score = p.score + p.x * 0.5 - p.y
  end
end
return points[2000].score
)"},
    {"text concatenation",
     R"(т = „“
ЗА i ОТ 1 ДО 30000
  т = т & „ред {i}: {i * 2}; “
КРАЙ
резултат = т
)",
     R"(return "".join([f"ред {i}: {i * 2}; " for i in range(1, 30001)])
)",
     R"(local parts = {}
for i = 1, 30000 do
  parts[#parts + 1] = "ред " .. i .. ": " .. (i * 2) .. "; "
end
return table.concat(parts)
)"},
    {"query, group 100,000 rows",
     R"(т = []
ЗА i ОТ 1 ДО 100000
  т = ДОБАВИ(т; {клиент: „клиент {i % 100}“; цена: i % 997; бр: i % 7})
КРАЙ
г = ВЗЕМИ [клиент]; СУМА [цена] КАТО общо; БРОЙ ОТ т КЪДЕТО [бр] > 0 ГРУПИРАЙ ПО [клиент] ПОДРЕДИ ПО общо НАДОЛУ
резултат = г[1].общо
)",
     R"(t = [{"client": f"клиент {i % 100}", "price": i % 997, "n": i % 7} for i in range(1, 100001)]
groups = {}
for r in t:
    if r["n"] > 0:
        g = groups.setdefault(r["client"].strip().upper(), {"client": r["client"], "total": 0, "count": 0})
        g["total"] += r["price"]
        g["count"] += 1
rows = sorted(groups.values(), key=lambda g: g["total"], reverse=True)
return rows[0]["total"]
)",
     R"(local t = {}
for i = 1, 100000 do
  t[i] = {client = "клиент " .. (i % 100), price = i % 997, n = i % 7}
end
local groups, rows = {}, {}
for _, r in ipairs(t) do
  if r.n > 0 then
    local g = groups[r.client]
    if not g then
      g = {client = r.client, total = 0, count = 0}
      groups[r.client] = g
      rows[#rows + 1] = g
    end
    g.total = g.total + r.price
    g.count = g.count + 1
  end
end
table.sort(rows, function(a, b) return a.total > b.total end)
return rows[1].total
)"},
    {"query, group by a number key",
     R"(т = []
ЗА i ОТ 1 ДО 100000
  т = ДОБАВИ(т; {к: i % 100; ц: i % 997})
КРАЙ
г = ВЗЕМИ [к]; СУМА [ц] КАТО общо ОТ т ГРУПИРАЙ ПО [к] ПОДРЕДИ ПО общо НАДОЛУ
резултат = г[1].общо * 1000 + г[1].к
)",
     R"(t = [{"k": i % 100, "c": i % 997} for i in range(1, 100001)]
groups = {}
for r in t:
    g = groups.setdefault(r["k"], {"k": r["k"], "total": 0})
    g["total"] += r["c"]
rows = sorted(groups.values(), key=lambda g: g["total"], reverse=True)
return rows[0]["total"] * 1000 + rows[0]["k"]
)",
     R"(local t = {}
for i = 1, 100000 do
  t[i] = {k = i % 100, c = i % 997}
end
local groups, rows = {}, {}
for _, r in ipairs(t) do
  local g = groups[r.k]
  if not g then
    g = {k = r.k, total = 0}
    groups[r.k] = g
    rows[#rows + 1] = g
  end
  g.total = g.total + r.c
end
table.sort(rows, function(a, b) return a.total > b.total end)
return rows[1].total * 1000 + rows[1].k
)"},
    {"sort 100,000 numbers",
     R"(л = []
ЗА i ОТ 1 ДО 100000
  л = ДОБАВИ(л; (i * 7919) % 100003 / 7)
КРАЙ
п = ПОДРЕДИ(л)
резултат = п[1] + п[50000] + п[100000]
)",
     R"(l = [(i * 7919) % 100003 / 7 for i in range(1, 100001)]
p = sorted(l)
return p[0] + p[49999] + p[99999]
)",
     R"(local l = {}
for i = 1, 100000 do
  l[i] = (i * 7919) % 100003 / 7
end
table.sort(l)
return l[1] + l[50000] + l[100000]
)"},
    {"sort 100,000 texts",
     R"(срички = [„ба“; „ве“; „ги“; „до“; „жу“; „зъ“; „ки“; „ло“; „ме“; „ню“; „пя“; „ре“; „си“; „ту“; „фа“; „хе“; „ци“; „чо“; „шу“; „щъ“]
л = []
ЗА i ОТ 1 ДО 100000
  к = (i * 7919) % 100003
  л = ДОБАВИ(л; срички[к % 20 + 1] & срички[к / 20 % 20 - (к / 20 % 20) % 1 + 1] & „ “ & к)
КРАЙ
п = ПОДРЕДИ(л)
резултат = п[1] & „|“ & п[100000]
)",
     R"(syllables = ["ба", "ве", "ги", "до", "жу", "зъ", "ки", "ло", "ме", "ню", "пя", "ре", "си", "ту", "фа", "хе", "ци", "чо", "шу", "щъ"]
l = []
for i in range(1, 100001):
    k = (i * 7919) % 100003
    l.append(f"{syllables[k % 20]}{syllables[k // 20 % 20]} {k}")
p = sorted(l, key=str.lower)
return p[0] + "|" + p[99999]
)",
     R"(local syllables = {"ба", "ве", "ги", "до", "жу", "зъ", "ки", "ло", "ме", "ню", "пя", "ре", "си", "ту", "фа", "хе", "ци", "чо", "шу", "щъ"}
local l = {}
for i = 1, 100000 do
  local k = (i * 7919) % 100003
  l[i] = syllables[k % 20 + 1] .. syllables[k // 20 % 20 + 1] .. " " .. k
end
table.sort(l)
return l[1] .. "|" .. l[100000]
)"},
    {"ФОРМАТ 100,000 numbers",
     R"(с = 0
ЗА i ОТ 1 ДО 100000
  с += ДЪЛЖИНА(ФОРМАТ(i * 13,7; „# ##0,00 лв.“))
КРАЙ
резултат = с
)",
     R"(return sum(len(f"{i * 13.7:,.2f}".replace(",", " ").replace(".", ",") + " лв.") for i in range(1, 100001))
)",
     R"(local s = 0
for i = 1, 100000 do
  s = s + utf8.len(money(i * 13.7))
end
return s
)",
     "",
     R"lua(local function money(x)
  local whole, cents = string.format("%.2f", x):match("^(%d+)%.(%d+)$")
  whole = whole:reverse():gsub("(%d%d%d)", "%1 "):reverse():gsub("^ ", "")
  return whole .. "," .. cents .. " лв."
end
)lua"},
};

const Growth growth[] = {
    {"л = ДОБАВИ(л; x)", R"(л = []
ЗА i ОТ 1 ДО %1
  л = ДОБАВИ(л; i)
КРАЙ
резултат = ДЪЛЖИНА(л)
)",
     true},
    {"л = л + [x]", R"(л = []
ЗА i ОТ 1 ДО %1
  л = л + [i]
КРАЙ
резултат = ДЪЛЖИНА(л)
)"},
    {"л += [x]", R"(л = []
ЗА i ОТ 1 ДО %1
  л += [i]
КРАЙ
резултат = ДЪЛЖИНА(л)
)"},
    {"з[к] = ДОБАВИ(з[к]; x)", R"(гр = {а: []}
ЗА i ОТ 1 ДО %1
  гр[„а“] = ДОБАВИ(гр[„а“]; i)
КРАЙ
резултат = ДЪЛЖИНА(гр[„а“])
)",
     true},
    {"з.к = ДОБАВИ(з.к; x)", R"(гр = {а: []}
ЗА i ОТ 1 ДО %1
  гр.а = ДОБАВИ(гр.а; i)
КРАЙ
резултат = ДЪЛЖИНА(гр.а)
)",
     true},
    {"т = т & ТЕКСТ(i)", R"(т = „“
ЗА i ОТ 1 ДО %1
  т = т & ТЕКСТ(i)
КРАЙ
резултат = ДЪЛЖИНА(т)
)"},
    {"т = т & „ab“ & i", R"(т = „“
ЗА i ОТ 1 ДО %1
  т = т & „ab“ & i
КРАЙ
резултат = ДЪЛЖИНА(т)
)"},
    {"УНИКАЛНИ", R"(л = []
ЗА i ОТ 1 ДО %1
  л += [i % %2]
КРАЙ
резултат = ДЪЛЖИНА(УНИКАЛНИ(л))
)",
     true},
    {"СТОЙНОСТИТЕ НА", R"(т = []
ЗА i ОТ 1 ДО %1
  т += [{к: „к{i % %2}“}]
КРАЙ
резултат = ДЪЛЖИНА(СТОЙНОСТИТЕ НА [к] В т)
)",
     true},
    {"ЗА ВСЕКИ over a list, 20 passes", R"(л = []
ЗА i ОТ 1 ДО %1
  л += [i]
КРАЙ
с = 0
ЗА кръг ОТ 1 ДО 20
  ЗА ВСЕКИ х В л
    с += х
  КРАЙ
КРАЙ
резултат = с
)"},
};

} // namespace

// Rows come in table order, which is also the order of the printed lines. The caller picks rows by
// a case-sensitive substring of the name, so „sort“ selects every sorting row at once, and
// renaming a row changes which filters find it. A row added to the table is picked up by the full
// run and by the profiling run without further registration; its three versions must give the same
// result, or the benchmark ends with exit code 1.
std::span<const Shape> shapes()
{
    // The span takes its length from the array type, so no row count has to be kept in step. It
    // copies nothing and owns nothing: callers hold references straight into the table, which
    // stays valid because the array and its string literals have static storage. A local array or
    // a temporary vector here would leave the span dangling.
    return table;
}

// Gives the templates, not runnable programs: the script still contains %1 and, in some rows, %2,
// so it has to go through growthText() before it is parsed. The growth part runs each form at
// 10000, 40000 and 160000 items, and the profiling run uses 40000. Unlike the shapes, these have
// no Python or Lua version, and their results are printed but not compared with anything.
std::span<const Growth> growthForms()
{
    // As with the shapes, this is a view of a static array, so it can be kept and iterated for as
    // long as the program runs, and the length follows the rows by itself.
    return growth;
}

// Turns a template into a program for n items. With n = 10000 the УНИКАЛНИ form loops to 10000 and
// appends i % 5000, so the list holds 5000 different values, each twice, and the result is 5000.
// Because the second number follows n, the count of distinct values grows together with the list;
// a fixed count would hide a cost that depends on how many distinct values have been seen. Where
// %2 is used, n must be at least 2, since n = 1 would produce a modulo by 0.
QString growthText(const Growth& g, int n)
{
    // The replacement is plain text and covers every occurrence, so a form may use a marker more
    // than once, and a form without %2 passes the second step unchanged. The order of the steps
    // does no harm, as the digits put in for %1 contain no percent sign. The half is an integer
    // division, so an odd n rounds down: 5 gives 2. Reading the script as UTF-8 comes first,
    // because its keywords and names are Cyrillic.
    return QString::fromUtf8(g.script)
        .replace(QStringLiteral("%1"), QString::number(n))
        .replace(QStringLiteral("%2"), QString::number(n / 2));
}

// The baseline of the branch comparison: branchCalls() divides the CPU time of the other text by
// the time of this one, turn by turn. It is the same program as the recursion row of the table, so
// a change to the constant moves both figures.
QString fibAtTop()
{
    // Each Cyrillic letter takes two bytes in the literal, so it must be decoded as UTF-8; decoded
    // as Latin-1, every letter would become two wrong characters and the parser would not see its
    // keywords.
    return QString::fromUtf8(fibScript);
}

// Leaves the function фиб at the top level and moves only the call into the branch, so the
// recursion is the same and the ratio shows what running inside a branch adds. The list has a
// single element: е is 25, р gets one result, and р[1] is again 75025, which branchCalls()
// requires to equal the top-level result. Keep it at one element, because runOnce() counts the CPU
// time of the calling thread alone, and work done on other threads would be missing from the
// figure.
QString fibInBranch()
{
    // The searched text must match the last line of the script character for character, newline
    // included. The inserted text also ends in a newline and still assigns the global „резултат“,
    // because runOnce() reads the result from that name. ВЪРНИ here gives the value of the branch,
    // which ends up in the list р; indexes start at 1, so the only result is р[1].
    return QString::fromUtf8(fibScript).replace(
        QStringLiteral("резултат = фиб(25)\n"),
        QStringLiteral("р = ПАРАЛЕЛНО ЗА ВСЕКИ е В [25]\n  ВЪРНИ фиб(е)\nКРАЙ\nрезултат = р[1]\n"));
}

} // namespace InterpreterShapes
